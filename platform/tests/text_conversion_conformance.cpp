// Text between UTF-16 and the ANSI code page (Windows-1252 here, the code page of the
// test prefix under Wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

using Wide = std::basic_string<WCHAR>;

TEST(TextConversion, WideToAnsiAndBack) {
    struct Case {
        Wide wide;
        std::string ansi;
        bool usedDefault;
    };
    const Case cases[] = {
        {OLESTR("myjvm:orders.Order"), "myjvm:orders.Order", false},
        {OLESTR("caf\u00e9 \u20ac"), "caf\xe9 \x80", false},
        {OLESTR("\u4e2d?"), "??", true},  // no such character: the default, and the flag
    };
    for (const Case& c : cases) {
        char out[64] = {};
        BOOL used = TRUE;
        int n = WideCharToMultiByte(CP_ACP, 0, c.wide.c_str(), -1, out, sizeof out, nullptr, &used);
        EXPECT_EQ(n, static_cast<int>(c.ansi.size() + 1)) << c.ansi;
        EXPECT_EQ(std::string(out), c.ansi);
        EXPECT_EQ(used != FALSE, c.usedDefault) << c.ansi;
        if (c.usedDefault) continue;
        WCHAR back[64] = {};
        EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, c.ansi.c_str(), -1, back, 64), static_cast<int>(c.wide.size() + 1));
        EXPECT_EQ(Wide(back), c.wide);
    }
}

TEST(TextConversion, SizesAndShortBuffers) {
    const WCHAR wide[] = OLESTR("abc");
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, nullptr, 0, nullptr, nullptr), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 3, nullptr, 0, nullptr, nullptr), 3);
    char small[3];
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, small, sizeof small, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    WCHAR shortWide[2];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", 3, shortWide, 2), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

}  // namespace
