// How the bridge and the helpers read a tag library's C texts.
#include <gtest/gtest.h>

#include "zqx_text.h"

namespace {

// The form decides how a text may reach Java: throwWithMessage hands only ModifiedUtf8 to ThrowNew
// as it stands. Four-byte sequences are valid UTF-8 but not modified UTF-8, hence the separate
// Utf8 form. Anything malformed falls back to Latin-1, one unit per byte.
TEST(TagText, ReadsUtf8WhenValidElseLatin1) {
    using zqx_text::Form;
    // The NUL row builds its string by count, since a u"\0" literal would convert to an empty
    // string. Both spellings of U+1F600 must give the same surrogate pair, D83D DE00.
    struct Case {
        const char* bytes;
        Form form;
        std::u16string units;
    } cases[] = {
        {"plain", Form::ModifiedUtf8, u"plain"},
        {"", Form::ModifiedUtf8, u""},
        {"caf\xc3\xa9", Form::ModifiedUtf8, u"caf\u00e9"},
        {"\xe2\x82\xac", Form::ModifiedUtf8, u"\u20ac"},
        {"\xc0\x80", Form::ModifiedUtf8, std::u16string(1, u'\0')},
        {"\xed\xa0\xbd\xed\xb8\x80", Form::ModifiedUtf8, u"\U0001F600"},  // surrogates, as modified UTF-8 writes them
        {"\xf0\x9f\x98\x80", Form::Utf8, u"\U0001F600"},
        {"caf\xe9", Form::Latin1, u"caf\u00e9"},
        {"\xc3", Form::Latin1, u"\u00c3"},
        {"\xc1\xbf", Form::Latin1, u"\u00c1\u00bf"},           // overlong
        {"\xe0\x80\xaf", Form::Latin1, u"\u00e0\u0080\u00af"},  // overlong
        {"\xf4\x90\x80\x80", Form::Latin1, u"\u00f4\u0090\u0080\u0080"},  // above U+10FFFF
        {"\xff", Form::Latin1, u"\u00ff"},
    };
    for (const Case& c : cases) {
        Form form = zqx_text::classify(c.bytes);
        EXPECT_EQ(c.form, form) << c.bytes;
        EXPECT_EQ(c.units, zqx_text::toUtf16(c.bytes, form)) << c.bytes;
    }
}

}  // namespace

namespace {

TEST(TagText, ComparesAsciiLettersWithoutCase) {
    EXPECT_TRUE(zqx_text::equalsIgnoringAsciiCase("RegistryTag", "registrytag"));
    EXPECT_FALSE(zqx_text::equalsIgnoringAsciiCase("registrytag.dll", "registrytag"));
    // These bytes are the two cases of one Latin-1 letter and differ by 0x20, just as ASCII cases
    // do, yet must not match.
    EXPECT_FALSE(zqx_text::equalsIgnoringAsciiCase("\xc9", "\xe9")) << "only ASCII letters";
    EXPECT_FALSE(zqx_text::equalsIgnoringAsciiCase(nullptr, "x"));
    // The length 6 stops the comparison before the backslash, so only "hkey_l" is tested. An empty
    // prefix matches any name, and 11 characters cannot be a prefix of the 10 in HKEY_USERS.
    EXPECT_TRUE(zqx_text::isPrefixIgnoringAsciiCase("hkey_l\\x", 6, "HKEY_LOCAL_MACHINE"));
    EXPECT_TRUE(zqx_text::isPrefixIgnoringAsciiCase("", 0, "HKEY_USERS"));
    EXPECT_FALSE(zqx_text::isPrefixIgnoringAsciiCase("HKEY_USERSX", 11, "HKEY_USERS"));
}

}  // namespace
