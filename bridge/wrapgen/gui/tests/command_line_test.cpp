// The program's command line: which start it asks for, and what the dialog reads of it.
#include <gtest/gtest.h>

#include "command_line.h"

namespace {

using wrapgenui::StartMode;

TEST(CommandLine, SwitchesAndArguments) {
    const struct {
        std::vector<std::string> words;
        StartMode mode;
        std::vector<std::string> arguments;
    } rows[] = {
        {{}, StartMode::Dialog, {}},
        {{"/RegServer"}, StartMode::Register, {}},
        {{"-UNREGSERVER"}, StartMode::Unregister, {}},
        {{"/unregserver", "/regserver"}, StartMode::Unregister, {}},  // the first registration wins
        {{"-Embedding"}, StartMode::Server, {}},
        {{"/automation"}, StartMode::Server, {}},
        {{"-Embedding", "/RegServer"}, StartMode::Register, {}},      // registration before serving
        {{"settings.xml"}, StartMode::Dialog, {"settings.xml"}},
        {{"/", "-", "/RegServerX"}, StartMode::Dialog, {"/", "-", "/RegServerX"}},
    };
    for (const auto& row : rows) {
        const wrapgenui::CommandLine line = wrapgenui::ParseCommandLine(row.words);
        EXPECT_EQ(line.mode, row.mode) << ::testing::PrintToString(row.words);
        EXPECT_EQ(line.arguments, row.arguments) << ::testing::PrintToString(row.words);
    }
}

TEST(CommandLine, TwoQuotedTexts) {
    const struct {
        const char* line;
        bool twoQuoted;
    } rows[] = {
        {"wrapgen.exe \"com.a\" \"C:\\out\"", true},
        {"\"C:\\Program Files\\wrapgen.exe\"  \"com.a\"\t\"C:\\out\" ", true},
        {"wrapgen.exe com.a \"C:\\out\"", false},
        {"wrapgen.exe \"com.a\"", false},
        {"wrapgen.exe \"a\" \"b\" \"c\"", false},
        {"wrapgen.exe \"a\"\"b\"", false},
        {"wrapgen.exe", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(wrapgenui::ParseCommandLine({}, row.line).twoQuoted, row.twoQuoted) << row.line;
    }
}

}  // namespace
