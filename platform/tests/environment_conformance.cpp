// Expanding environment references in texts.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

// Checks that %NAME% becomes the value of a defined variable, while an unset name and a lone
// percent sign stay as written.
TEST(Environment, ExpandsDefinedVariablesAndKeepsOthers) {
    ASSERT_TRUE(SetEnvironmentVariableA("ZQ_EXPAND_DIR", "C:\\dir"));
    SetEnvironmentVariableA("ZQ_EXPAND_UNSET", nullptr);
    struct Case {
        const char* text;
        const char* expanded;
    } cases[] = {
        {"%ZQ_EXPAND_DIR%\\x", "C:\\dir\\x"},
        {"a%ZQ_EXPAND_DIR%b%ZQ_EXPAND_DIR%", "aC:\\dirbC:\\dir"},
        {"%ZQ_EXPAND_UNSET%\\x", "%ZQ_EXPAND_UNSET%\\x"},
        {"100%", "100%"},
        {"", ""},
    };
    for (const Case& c : cases) {
        // A null buffer of size 0 only asks for the size, which includes the terminator: "100%"
        // needs 5 and the empty text 1.
        DWORD needed = ExpandEnvironmentStringsA(c.text, nullptr, 0);
        EXPECT_EQ(std::string(c.expanded).size() + 1, needed) << c.text;
        std::string buffer(needed, '\0');
        EXPECT_EQ(needed, ExpandEnvironmentStringsA(c.text, buffer.data(), needed)) << c.text;
        EXPECT_STREQ(c.expanded, buffer.c_str());
    }
}
