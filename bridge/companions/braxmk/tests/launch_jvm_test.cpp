// launchJvm runs the registered command line with the window option's show state and the
// title "JVM <name>"; the program started is the platform cases' start-up reporter.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/registry_key.h>
#include <zq_test/test_paths.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "connection_modes.h"
#include "jvm_key_fixture.h"
#include "log_fixture.h"

namespace {

// Starts real processes through launchJvm and compares what they report with what the registry
// asked for. Each test gets a fresh registry key and no report file; it writes a command and
// perhaps a window option, launches, and waits for the report that the started program writes. The
// log is checked as well, since it tells apart failures that return the same error code.
const char jvmName[] = "ZqLaunchJvm";
const char line[] = "11/30/26 23:59:58 BraxoniaMoniker:launchJvm: ";

#ifdef _WIN32
const char reporterName[] = "platform_startup_report.exe";
#else
const char reporterName[] = "platform_startup_report";
#endif

bool exists(const std::string& file) { return std::ifstream(file).good(); }

// A missing file gives empty text and no error, which is how a report that never came shows up in
// awaitReport.
std::string readAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class LaunchJvm : public LogFileTest {
protected:
    braxmk::LogClock clock() const override {
        return [] { return localTime(2026, 11, 30, 23, 59, 58); };
    }
    void SetUp() override {
        LogFileTest::SetUp();
        // The process ID keeps test processes that run side by side from sharing a report.
        report_ = testing::TempDir() + "zq-launch-" + std::to_string(GetCurrentProcessId()) + ".txt";
        std::remove(report_.c_str());
        ASSERT_TRUE(key_.create());
    }
    void TearDown() override {
        key_.remove();
        std::remove(report_.c_str());
        LogFileTest::TearDown();
    }
    // Both paths are quoted because either may contain spaces. The program gets the report file as
    // its first argument and "one" as its second; only the second comes back, as "arg one".
    std::string command(const std::string& program) const { return "\"" + program + "\" \"" + report_ + "\" one"; }
    // launchJvm does not wait for its process: the reporter's file appears when it is done.
    std::string awaitReport() {
        // Polls up to 1200 times at 50 ms, so it gives up after about a minute and returns empty
        // text, which fails the caller's comparison. The report is removed after reading, so that
        // the next launch in the same test waits for its own.
        for (int i = 0; i < 1200 && !exists(report_); ++i) Sleep(50);
        std::string text = readAll(report_);
        std::remove(report_.c_str());
        return text;
    }

    JvmKey key_{jvmName};
    std::string report_;
};

// Option names are matched in exact case: "min" gives show 2, but "Min" falls back to the default
// like the unknown "hidden" and an absent value.
TEST_F(LaunchJvm, EachWindowOptionGivesItsShowState) {
    struct Case {
        const char* option;  // nullptr: absent
        const char* show;
    } cases[] = {
        {"normal", "show default"}, {"min", "show 2"},         {"max", "show 3"},
        {"invisible", "show 0"},    {"Min", "show default"},   {"hidden", "show default"},
        {nullptr, "show default"},
    };
    zq::bridge::writeText(key_.get(), zq::bridge::jvmLaunchCommandValue, command(zqtest::testProgramFolder() + reporterName));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option != nullptr ? c.option : "(absent)");
        // Removes the previous case's option; without this the absent case would still see
        // "hidden".
        RegDeleteValueA(key_.get(), zq::bridge::jvmLaunchCommandOptionValue);
        if (c.option != nullptr) zq::bridge::writeText(key_.get(), zq::bridge::jvmLaunchCommandOptionValue, c.option);
        ASSERT_EQ(braxmk::launchJvm(jvmName), 0u);
        EXPECT_EQ(awaitReport(), std::string(c.show) + "\ntitle JVM ZqLaunchJvm\narg one\n");
    }
}

TEST_F(LaunchJvm, LogsTheKeyTheCommandAndTheOption) {
    std::string program = zqtest::testProgramFolder() + reporterName;
    zq::bridge::writeText(key_.get(), zq::bridge::jvmLaunchCommandValue, command(program));
    zq::bridge::writeText(key_.get(), zq::bridge::jvmLaunchCommandOptionValue, "max");
    ASSERT_EQ(braxmk::launchJvm(jvmName), 0u);
    EXPECT_EQ(awaitReport(), "show 3\ntitle JVM ZqLaunchJvm\narg one\n");
    // Compares the whole log, so an extra line or a changed order of key, command and option fails
    // too.
    EXPECT_EQ(logText(), std::string(line) + "RegOpenKeyEx returned 0x0 and subkey 'Software\\Orvik\\BraxMkr\\ZqLaunchJvm'\n" +
                             line + "RegQueryValueEx on launch command returned status 0x0, and command '" +
                             command(program) + "'\n" + line +
                             "RegQueryValueEx on launch command option returned status 0x0, and option 'max'\n");
}

// All three failures return ERROR_FILE_NOT_FOUND, from the key, the command value and the process
// start in turn. The log shows that launchJvm stops at the first step that fails.
TEST_F(LaunchJvm, RegistryAndProcessErrorsAreReturned) {
    EXPECT_EQ(braxmk::launchJvm("ZqNoSuchJvm"), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    std::string log = logText();
    // Position 0 means that the key line comes first; further text may follow it.
    EXPECT_EQ(log.find(std::string(line) + "RegOpenKeyEx returned 0x2 and subkey 'Software\\Orvik\\BraxMkr\\ZqNoSuchJvm'\n"),
              0u)
        << log;
    EXPECT_EQ(log.find("RegQueryValueEx"), std::string::npos) << log;

    // No command: the registry's error; the system's text for it follows the line.
    std::remove(log_.c_str());
    EXPECT_EQ(braxmk::launchJvm(jvmName), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    log = logText();
    std::string commandLine = std::string(line) + "RegQueryValueEx on launch command returned status 0x2, and command ''\n";
    ASSERT_NE(log.find(commandLine), std::string::npos) << log;
    // Something must follow the command line; its wording depends on the system and is not
    // compared.
    EXPECT_GT(log.size(), log.find(commandLine) + commandLine.size()) << "the system's text for 2";
    EXPECT_EQ(log.find("launch command option"), std::string::npos) << log;

    // A command whose program is not there: the process error.
    zq::bridge::writeText(key_.get(), zq::bridge::jvmLaunchCommandValue, command(zqtest::testProgramFolder() + "zq-no-such-jvm.exe"));
    EXPECT_EQ(braxmk::launchJvm(jvmName), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(exists(report_));
}

}  // namespace
