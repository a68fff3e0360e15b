// BraxMk's settings, its log lines and its PATH step.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq/bridge_registry.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "log.h"
#include "log_fixture.h"
#include "module_state.h"
#include "settings.h"

namespace {

// Checks the module's process-wide pieces: the log writer, the settings read from the registry,
// and the step that extends PATH. The log tests write through the fixture's file and fixed clock,
// so whole lines can be compared. Settings and PATH belong to the process, so their tests put them
// back for whatever runs next.
class Log : public LogFileTest {
protected:
    braxmk::LogClock clock() const override {
        return [] { return localTime(2026, 1, 2, 21, 5, 7); };
    }
};

TEST_F(Log, LinesCarryDateTimeContextAndMessage) {
    braxmk::writeLog("BraxoniaMoniker:BindToObject", "returned 0x%x for '%s'", 0x80004005u, "jvm1");
    braxmk::writeLog("BraxMk:BindToStorage", "Unimplemented");
    EXPECT_EQ(logText(),
              "01/02/26 21:05:07 BraxoniaMoniker:BindToObject: returned 0x80004005 for 'jvm1'\n"
              "01/02/26 21:05:07 BraxMk:BindToStorage: Unimplemented\n");
}

// The limit applies to the formatted message alone: 5000 characters become 4095, while the time,
// the context and the line break are still written in full.
TEST_F(Log, MessageIsCutAt4095Characters) {
    braxmk::writeLog("C:m", "%s", std::string(5000, 'a').c_str());
    EXPECT_EQ(logText(), "01/02/26 21:05:07 C:m: " + std::string(4095, 'a') + "\n");
}

// Logging must drop its line quietly when there is no log file name or the file cannot be opened.
TEST_F(Log, NoFileNoLineNoFailure) {
    braxmk::settings().logFile.clear();
    braxmk::writeLog("C:m", "dropped");
    // logText() reads the fixture's own path, not the cleared setting, so it would show a line
    // that still went there.
    EXPECT_EQ(logText(), "");
    braxmk::settings().logFile = testing::TempDir() + "no-such-folder-braxmk/log.txt";
    braxmk::writeLog("C:m", "dropped");
    std::ifstream missing(braxmk::settings().logFile);
    EXPECT_FALSE(missing.good());
}

TEST_F(Log, LastErrorIsWrittenAsTextNeverAsFormat) {
    // Neither 0 nor ERROR_ALREADY_EXISTS counts as a failure worth logging, so the log stays empty
    // after both calls.
    SetLastError(0);
    braxmk::logLastError("C:none");
    SetLastError(ERROR_ALREADY_EXISTS);
    braxmk::logLastError("C:exists");
    EXPECT_EQ(logText(), "");

    // ERROR_BAD_EXE_FORMAT's system text holds the insert %1; it must reach the log as is.
    for (DWORD code : {static_cast<DWORD>(ERROR_FILE_NOT_FOUND), static_cast<DWORD>(193)}) {
        SCOPED_TRACE(code);
        std::remove(log_.c_str());
        char expected[4096] = {};
        // The expected text comes from the system itself, so the test holds in any display
        // language. Ignoring inserts keeps %1 as plain characters.
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), expected, sizeof expected, nullptr);
        // With no system text the comparison below would prove nothing.
        ASSERT_NE(expected[0], '\0');
        // Set directly before the call, as the calls in between may change the thread's last
        // error.
        SetLastError(code);
        braxmk::logLastError("BraxoniaMoniker:launchJvm");
        EXPECT_EQ(logText(), std::string("01/02/26 21:05:07 BraxoniaMoniker:launchJvm: ") + expected + "\n");
    }
}

// A failure is logged first and its last error after it.
TEST_F(Log, WritingALineKeepsTheLastError) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    braxmk::writeLog("C:m", "LoadLibrary on '%s' returned 0x%x", "x", 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_NE(logText(), "");
}

// Covers how the switch values are read: "1" and "10" turn a switch on, while "0", "true" and an
// absent value leave it off.
TEST(Settings, ReadOnceFromTheBridgeRoot) {
    using namespace zq::bridge;
    struct Case {
        const char* authenticated;  // nullptr: value absent
        const char* dontCache;
        bool authenticatedOn;
        bool dontCacheOn;
    } cases[] = {
        {"1", nullptr, true, false},
        {nullptr, "10", false, true},
        {"0", "true", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // Clears the values of the previous case, so that a nullptr really means an absent value.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, rootPath);
        zq::UniqueHkey root;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, rootPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, root.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(writeText(root.get(), logFileValue, "C:\\temp\\braxmk.log"), ERROR_SUCCESS);
        if (c.authenticated) {
            ASSERT_EQ(writeText(root.get(), makeAuthenticatedCallsValue, c.authenticated), ERROR_SUCCESS);
        }
        if (c.dontCache) {
            ASSERT_EQ(writeText(root.get(), dontCacheJvmRefValue, c.dontCache), ERROR_SUCCESS);
        }
        braxmk::loadSettings();
        EXPECT_EQ(braxmk::settings().logFile, "C:\\temp\\braxmk.log");
        EXPECT_EQ(braxmk::settings().authenticatedCalls(), c.authenticatedOn);
        EXPECT_EQ(braxmk::settings().dontCacheJvmRefOn(), c.dontCacheOn);
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, rootPath);
    // Loading without the key must also reset what was loaded before: the log file name of the
    // last case has to be gone for logOn() to be false.
    braxmk::loadSettings();
    EXPECT_FALSE(braxmk::settings().logOn());
    EXPECT_FALSE(braxmk::settings().authenticatedCalls());
    braxmk::settings() = braxmk::Settings{};
}

// Saves PATH before the test and restores it afterwards, because the step under test changes it
// for the whole process.
class PathVariable : public testing::Test {
protected:
    void SetUp() override {
        char buffer[32768] = {};
        // The buffer must be larger than any value of PATH. For a longer value the call returns
        // the size it needs, and assign would then read past the buffer.
        DWORD length = GetEnvironmentVariableA("PATH", buffer, sizeof buffer);
        saved_.assign(buffer, length);
    }
    void TearDown() override { SetEnvironmentVariableA("PATH", saved_.c_str()); }
    std::string path() {
        char buffer[32768] = {};
        DWORD length = GetEnvironmentVariableA("PATH", buffer, sizeof buffer);
        return std::string(buffer, length);
    }
    std::string saved_;
};

TEST_F(PathVariable, FolderIsAppendedOnlyWhenTheResultFits) {
#ifdef _WIN32
    // On Windows the folder is added in quotes; elsewhere it is added bare, after a colon.
    const std::string added = ";\"C:\\bridge\"";
#else
    const std::string added = ":C:\\bridge";
#endif
    SetEnvironmentVariableA("PATH", "C:\\bin");
    braxmk::appendFolderToPath("C:\\bridge");
    EXPECT_EQ(path(), "C:\\bin" + added);

    // PATH that reads into 4095 bytes but would not fit with the folder stays as it is.
    std::string nearlyFull(4094 - added.size() + 1, 'p');
    SetEnvironmentVariableA("PATH", nearlyFull.c_str());
    braxmk::appendFolderToPath("C:\\bridge");
    EXPECT_EQ(path(), nearlyFull);
    // This PATH alone is longer than the limit; it must neither be cut nor extended.
    std::string tooLong(5000, 'q');
    SetEnvironmentVariableA("PATH", tooLong.c_str());
    braxmk::appendFolderToPath("C:\\bridge");
    EXPECT_EQ(path(), tooLong);
}

}  // namespace
