// The Windows bridge's ANSI code page path, run under Wine with a Japanese system locale
// (code page 932).
#include <gtest/gtest.h>

#include "text_conversion.h"

namespace {

using zqx_conv::AnsiText;

TEST(JapaneseSystem, ConvertsThroughTheAnsiCodePage) {
    ASSERT_TRUE(zqx_conv::systemLanguageIsCJK());
    struct Case {
        std::u16string units;
        AnsiText::Status status;
        std::string bytes;
    } cases[] = {
        {u"\u65e5\u672c", AnsiText::Converted, "\x93\xfa\x96\x7b"},
        {u"abc", AnsiText::Converted, "abc"},
        {u"", AnsiText::Empty, ""},
        {u"caf\u00e9", AnsiText::NotRepresentable, ""},  // the tag then gets modified UTF-8
    };
    for (const Case& c : cases) {
        AnsiText text = zqx_conv::unitsToAnsi(c.units);
        EXPECT_EQ(c.status, text.status);
        EXPECT_EQ(c.bytes, text.bytes);
    }
    std::u16string units;
    ASSERT_TRUE(zqx_conv::ansiToUnits("\x93\xfa\x96\x7b!", units));
    EXPECT_EQ(u"\u65e5\u672c!", units);
}

}  // namespace
