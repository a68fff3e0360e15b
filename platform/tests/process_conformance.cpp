// Processes: the start-up information a child reads back, how its command line splits
// into arguments, where a bare program name is found, and a program that is not there.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq_test/test_paths.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

#ifdef _WIN32
// Starts a separate reporter program with CreateProcessA and checks the text it writes back.
// Successful runs go through runReporter, which clears the old report, starts the child, waits for
// it, then reads and removes the report file. The file's path travels as the child's first
// argument. The missing-program case calls CreateProcessA directly, since it has no report to
// read.
const char reporterName[] = "platform_startup_report.exe";
#else
const char reporterName[] = "platform_startup_report";
#endif

// The process id keeps parallel runs apart, and the name stays the same within a run, so the
// caller and runReporter can each compute it.
std::string reportFile() {
    return testing::TempDir() + "zq-startup-" + std::to_string(GetCurrentProcessId()) + ".txt";
}

std::string readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

// Starts the command, waits for it and returns its report ("" when it did not start).
std::string runReporter(std::string command, STARTUPINFOA& startup, DWORD* exitCode = nullptr) {
    // A leftover report would otherwise pass for the output of a child that wrote nothing.
    std::remove(reportFile().c_str());
    PROCESS_INFORMATION process{};
    // CreateProcessA may write into the command line, so it gets this function's own copy.
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "CreateProcessA failed with " << GetLastError() << " for " << command;
        return {};
    }
    // The exit code and the report are final only after the process has ended.
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 60000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(process.hThread, 60000), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process.hProcess, &code));
    if (exitCode != nullptr) *exitCode = code;
    EXPECT_NE(process.dwProcessId, 0u);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    std::string report = readAll(reportFile());
    std::remove(reportFile().c_str());
    return report;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

TEST(Processes, ShowWindowStateAndTitleReachTheChild) {
    struct Case {
        DWORD flags;
        WORD show;
        const char* seen;
    } cases[] = {
        {0, 0, "show default\n"},
        {STARTF_USESHOWWINDOW, SW_SHOWMINIMIZED, "show 2\n"},
        {STARTF_USESHOWWINDOW, SW_SHOWMAXIMIZED, "show 3\n"},
        {STARTF_USESHOWWINDOW, SW_HIDE, "show 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seen);
        char title[] = "JVM conformance";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.lpTitle = title;
        startup.dwFlags = c.flags;
        // The first row leaves STARTF_USESHOWWINDOW off, so its 0 must be ignored; the last row
        // sets it, and the same 0 means SW_HIDE.
        startup.wShowWindow = c.show;
        DWORD code = 0;
        std::string report =
            runReporter(quoted(zqtest::testProgramFolder() + reporterName) + " " + quoted(reportFile()), startup, &code);
        EXPECT_EQ(report, std::string(c.seen) + "title JVM conformance\n");
        EXPECT_EQ(code, 3u);
    }
}

TEST(Processes, CommandLineSplitsByTheRuntimesRules) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    // A bare name is found beside the calling program.
    std::string command = std::string(reporterName) + " " + quoted(reportFile()) +
                          R"( plain "two words"  a\"b back\\slash 2\\"x y" end\)";
    std::string report = runReporter(command, startup);
    // Two backslashes before a quote give one and the quote opens a quoted part, so 2\\"x y"
    // arrives as 2\x y; in back\\slash no quote follows and both stay.
    EXPECT_NE(report.find("arg plain\narg two words\narg a\"b\narg back\\\\slash\narg 2\\x y\narg end\\\n"),
              std::string::npos)
        << report;
}

TEST(Processes, AMissingProgramIsFileNotFound) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = quoted(zqtest::testProgramFolder() + "zq-no-such-program.exe") + " x";
    // Clears any earlier error, so the code checked below comes from this call.
    SetLastError(0);
    EXPECT_FALSE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
