// FormatMessageA from the system's message table, as BraxMk's last-error log uses it.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Returns the length without the terminator, or 0 on failure. Inserts have to be ignored because
// no arguments are passed for them.
DWORD systemText(DWORD code, char* buffer, DWORD size) {
    return FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), buffer, size, nullptr);
}

TEST(SystemMessages, KnownCodesGiveALineOfText) {
    for (DWORD code : {2u, 5u, 87u, 0x80070057u, 0x80004005u}) {
        SCOPED_TRACE(code);
        char text[512] = {};
        DWORD length = systemText(code, text, sizeof text);
        // Guards the substr below, which would start before the text if the length were under 2.
        ASSERT_GT(length, 2u);
        EXPECT_EQ(length, std::string(text).size());
        EXPECT_EQ(std::string(text).substr(length - 2), "\r\n");
    }
    // An HRESULT wrapping a Win32 error reads as that error.
    char wrapped[512] = {}, plain[512] = {};
    // The low 16 bits of 0x80070057 are 0x57, which is 87.
    systemText(0x80070057u, wrapped, sizeof wrapped);
    systemText(87, plain, sizeof plain);
    EXPECT_STREQ(wrapped, plain);
}

TEST(SystemMessages, InsertsStayAsTextAndUnknownCodesFail) {
    char text[512] = {};
    // The text for 193 contains an insert, so it shows that %1 is left as it stands.
    ASSERT_GT(systemText(193, text, sizeof text), 0u);
    EXPECT_NE(std::string(text).find("%1"), std::string::npos) << text;

    SetLastError(0);
    EXPECT_EQ(systemText(0x2FFF1234u, text, sizeof text), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
    // Four bytes cannot hold the message, and the call fails instead of cutting it short.
    EXPECT_EQ(systemText(2, text, 4), 0u);
}

}  // namespace
