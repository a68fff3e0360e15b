// The in-process JVM host against a stand-in JVM library that records its start arguments
// and plays the start-up class.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/module.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "inproc_jvm.h"
#include "log_fixture.h"
#include "module_state.h"

namespace {

using zq::bridge::writeText;

const char testKeyPath[] = "Software\\ZqTests\\BraxMkInproc";
// Start of every expected log line: the fixture's fixed clock, 2 January 2026 21:05:07, printed
// month first, then the context name. It has to change together with clock().
const char context[] = "01/02/26 21:05:07 BraxoniaMoniker:connectToNativeInProcJvm: ";

struct StandIn {
    HMODULE module = LoadLibraryA(ZQ_STAND_IN_JVM);
    void (*set)(const char*, const char*) = zq::procAddress<void (*)(const char*, const char*)>(module, "standInJvmSet");
    void (*reset)() = zq::procAddress<void (*)()>(module, "standInJvmReset");
    const char* (*record)() = zq::procAddress<const char* (*)()>(module, "standInJvmRecord");
    int (*openFrames)() = zq::procAddress<int (*)()>(module, "standInJvmOpenFrames");
};

StandIn& standIn() {
    static StandIn s;
    return s;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class InprocJvm : public LogFileTest {
protected:
    braxmk::LogClock clock() const override {
        return [] { return localTime(2026, 1, 2, 21, 5, 7); };
    }
    void SetUp() override {
        LogFileTest::SetUp();
        ASSERT_NE(standIn().module, nullptr);
        standIn().reset();
        // The host joins a JVM it already has instead of creating one, so a pointer left by
        // another test would hide the whole creation path.
        braxmk::processJvm() = nullptr;
        RegDeleteTreeA(HKEY_CURRENT_USER, testKeyPath);
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, testKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, nullptr),
                  ERROR_SUCCESS);
        writeText(key_, zq::bridge::mainClassNameValue, "zq.app.Main");
        writeText(key_, zq::bridge::stdoutFileValue, "out.txt");
        // Saved because connecting can extend PATH for the whole process; TearDown() puts this
        // text back.
        oldPath_ = path();
    }
    void TearDown() override {
        SetEnvironmentVariableA("PATH", oldPath_.c_str());
        RegCloseKey(key_);
        RegDeleteTreeA(HKEY_CURRENT_USER, testKeyPath);
        braxmk::processJvm() = nullptr;
        LogFileTest::TearDown();
    }
    static std::string path() {
        // The first call gives the needed size with the terminator, or 0 when PATH is absent. The
        // extra zeroed byte then still leaves a valid empty string: "/zq/first" asks for 10 bytes
        // and gets 11, an absent PATH gets 1.
        std::vector<char> text(GetEnvironmentVariableA("PATH", nullptr, 0) + 1);
        GetEnvironmentVariableA("PATH", text.data(), static_cast<DWORD>(text.size()));
        return text.data();
    }
    // Adds values to the properties subkey, creating it when needed. Values already there stay, so
    // a second call in one test would add to the first.
    void writeProperties(const std::vector<std::pair<const char*, const char*>>& values) {
        HKEY properties = nullptr;
        ASSERT_EQ(RegCreateKeyExA(key_, zq::bridge::propertiesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &properties,
                                  nullptr),
                  ERROR_SUCCESS);
        for (const auto& [name, value] : values) writeText(properties, name, value);
        RegCloseKey(properties);
    }
    // With this flag the JVM is created from an option list as version 0x10002; without it the
    // host takes the JDK 1.1 route and asks for version 0x10001.
    void useJava2() { zq::bridge::writeFlag(key_, zq::bridge::java2Value); }
    IUnknown* connect(const char* library = ZQ_STAND_IN_JVM) {
        return braxmk::connectToNativeInProcJvm(key_, library, "jvm1");
    }
    static std::string record() { return standIn().record(); }

    HKEY key_ = nullptr;
    std::string oldPath_;
};

IUnknown* const standInThunk = reinterpret_cast<IUnknown*>(0x1234);

// Options are read by number until one is missing: option0 and option1 are taken, option2 is
// absent, so option3 is never reached.
TEST_F(InprocJvm, Java2OptionsInOrderUpToTheFirstGapOnAThreadOfTheirOwn) {
    useJava2();
    writeProperties({{"option0", "-Xmx64m"}, {"option1", "-Dzq.a=1"}, {"option3", "-Dzq.after.gap=1"}});
    EXPECT_EQ(connect(), standInThunk);
    std::string seen = record();
    std::string created = "CreateJavaVM 0x10002 on thread ";
    ASSERT_TRUE(contains(seen, created)) << seen;
    std::string thread = seen.substr(seen.find(created) + created.size());
    // The id is cut at its newline and must differ from the caller's, because the JVM is created
    // on a separate thread.
    EXPECT_NE(thread.substr(0, thread.find('\n')), std::to_string(GetCurrentThreadId()));
    // One unbroken block fixes the order: options, attach, init, then the thunk. It also shows
    // that no option follows option1, since AttachCurrentThread comes directly after it.
    EXPECT_TRUE(contains(seen,
                         "ignoreUnrecognized 1\n"
                         "option -Xmx64m\n"
                         "option -Dzq.a=1\n"
                         "AttachCurrentThread\n"
                         "FindClass com/orvik/braxonia/NativeInitInproc\n"
                         "GetStaticMethodID com/orvik/braxonia/NativeInitInproc.init "
                         "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;\n"
                         "call init zq.app.Main|jvm1|out.txt\n"
                         "FindClass com/orvik/braxonia/NativeInitInproc\n"
                         "GetStaticMethodID com/orvik/braxonia/NativeInitInproc.getThunkForJvm "
                         "(Ljava/lang/String;Ljava/lang/String;)J\n"
                         "call getThunkForJvm zq.app.Main|jvm1\n"))
        << seen;
    EXPECT_EQ(standIn().openFrames(), 0);
    std::string log = logText();
    for (const char* line : {"No existing JVM\n", "RegQueryValueEx for mainClassName returned 0x0 and value 'zq.app.Main'\n",
                             "RegQueryValueEx for option1 returned 0x0 and value '-Dzq.a=1'\n",
                             "RegQueryValueEx for option2 returned 0x2 and value ''\n",
                             "createJvm returned 0x0, jvm 0x", "Got thunk 0x1234 for JVM jvm1\n"}) {
        EXPECT_TRUE(contains(log, context + std::string(line))) << line << "\n" << log;
    }
    // Not even a lookup of option3 is logged, so reading really ended at the gap and the value was
    // not merely left out.
    EXPECT_FALSE(contains(log, "option3")) << log;
}

TEST_F(InprocJvm, LibraryPathOptionTakesTheNewPath) {
    useJava2();
    writeProperties({{"option0", "-Djava.library.path=/old/folder"}, {"option1", "-Xss2m"}});
    // Longer than any fixed buffer the PATH text could have been read into.
    std::string before = "/zq/first" + std::string(1, braxmk::pathListSeparator) + std::string(5000, 'p');
    // Rows show how pathext, PATH and the option interact. A filled pathext is added behind PATH,
    // with a separator only when PATH has text. An empty one leaves PATH alone but still replaces
    // the option's registered folder with PATH. An absent one leaves both as they were.
    struct Case {
        const char* pathext;  // nullptr: absent
        const char* path;
        std::string option;
        std::string pathAfter;
    } cases[] = {
        {"/zq/new", before.c_str(), "-Djava.library.path=" + before + braxmk::pathListSeparator + "/zq/new",
         before + braxmk::pathListSeparator + "/zq/new"},
        {"/zq/new", "", "-Djava.library.path=/zq/new", "/zq/new"},
        {"", "/zq/first", "-Djava.library.path=/zq/first", "/zq/first"},
        {nullptr, "/zq/first", "-Djava.library.path=/old/folder", "/zq/first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pathext != nullptr ? c.pathext : "(absent)");
        standIn().reset();
        braxmk::processJvm() = nullptr;
        // Deleted before each row, otherwise the absent case would still read the empty value
        // written by the row before it.
        RegDeleteValueA(key_, zq::bridge::pathextValue);
        if (c.pathext != nullptr) writeText(key_, zq::bridge::pathextValue, c.pathext);
        SetEnvironmentVariableA("PATH", c.path);
        EXPECT_EQ(connect(), standInThunk);
        // The rewritten option keeps its place ahead of -Xss2m, and nothing is added after that
        // one.
        EXPECT_TRUE(contains(record(), "option " + c.option + "\noption -Xss2m\nAttachCurrentThread\n")) << record();
        EXPECT_EQ(path(), c.pathAfter);
    }
    // The log is not removed between rows, so the lines of the first and the last row can both be
    // found here.
    EXPECT_TRUE(contains(logText(), std::string(context) + "RegQueryValueEx for pathext returned 0x0 and value '/zq/new'\n"));
    EXPECT_TRUE(contains(logText(), std::string(context) + "RegQueryValueEx for pathext returned 0x2 and value ''\n"));
}

// The properties are written as b, a, C and expected as C, a, b: the order goes by character code,
// where capitals come before small letters, not by the order of writing or the alphabet.
TEST_F(InprocJvm, Jdk11RecordHoldsClassPathSortedPropertiesAndTheMessageHook) {
    writeProperties({{"b", "2"}, {"a", "1"}, {"C", "3"}});
    char hook[32];
    // The record shows the installed hook as an address, so the expected text is made from the
    // same function with %p.
    std::snprintf(hook, sizeof hook, "%p", reinterpret_cast<void*>(&braxmk::jvmVfprintfHook));
    struct Case {
        const char* defaultClasspath;  // nullptr: the JVM gives none
        const char* classpath;
        const char* expected;
    } cases[] = {
        {"C:\\jdk\\classes", "app.jar;lib.jar", "C:\\jdk\\classes;app.jar;lib.jar"},
        {"C:\\jdk\\classes", "", "C:\\jdk\\classes"},
        {nullptr, "app.jar", "app.jar"},
    };
    // The JVM's default class path comes first and the key's follows after ";". With either part
    // empty or missing, the other stands alone without a separator.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        standIn().reset();
        braxmk::processJvm() = nullptr;
        if (c.defaultClasspath != nullptr) {
            standIn().set("defaultClasspath", c.defaultClasspath);
        } else {
            standIn().set("noDefaultClasspath", "1");
        }
        writeText(key_, zq::bridge::classpathValue, c.classpath);
        EXPECT_EQ(connect(), standInThunk);
        std::string seen = record();
        EXPECT_TRUE(contains(seen, std::string("GetDefaultJavaVMInitArgs 0x10001\n")));
        EXPECT_TRUE(contains(seen, std::string("classpath ") + c.expected +
                                       "\nproperty C=3\nproperty a=1\nproperty b=2\n"
                                       "nativeStackSize 131072\n"
                                       "vfprintf " + hook + " printed 23\n"))
            << seen;
        EXPECT_TRUE(contains(logText(), std::string(context) + "Using classpath '" + c.expected + "'\n"));
    }
    std::string log = logText();
    // The last line, 0x103, is ERROR_NO_MORE_ITEMS, the normal end of the enumeration and not a
    // failure.
    for (const char* line : {"Assume JDK 1.1\n", "getDefaultJavaVMInitArgs returned 0x0\n",
                             "RegEnumKeyEx for property returned 0x0\n", "RegQueryValueEx for a returned 0x0\n",
                             "RegEnumKeyEx for property returned 0x103\n"}) {
        EXPECT_TRUE(contains(log, context + std::string(line))) << line << "\n" << log;
    }
}

// Codes -1 to -6 have texts of their own and 0 writes nothing. Everything else shares one
// fallback, checked just outside the range with -7 and 1 and far from it with E_FAIL, which is
// -2147467259 as a jint.
TEST_F(InprocJvm, JniErrorTexts) {
    struct Case {
        jint code;
        const char* text;  // nullptr: no line
    } cases[] = {
        {0, nullptr},
        {-1, "unknown error"},
        {-2, "thread detached from the VM"},
        {-3, "JNI version error"},
        {-4, "not enough memory"},
        {-5, "VM already created"},
        {-6, "invalid arguments"},
        {-7, "Unknwon JNI Error"},
        {1, "Unknwon JNI Error"},
        {static_cast<jint>(E_FAIL), "Unknwon JNI Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Removed for each row because the whole log is compared, not searched: one leftover line
        // would fail the next row.
        std::remove(log_.c_str());
        braxmk::logJniError("C:m", c.code);
        EXPECT_EQ(logText(), c.text != nullptr ? std::string("01/02/26 21:05:07 C:m: ") + c.text + "\n" : "");
    }
}

TEST_F(InprocJvm, FailedCreationLeavesNoJvmAndTheNextBindTriesAgain) {
    useJava2();
    // The lines field is a printf format whose %s takes the context of a second log line. The
    // result appears as 32-bit hex, so -5 reads 0xfffffffb. The env row has no %s, and printf
    // ignores the spare argument; its text stops at "jvm 0x" because the address varies.
    struct Case {
        const char* answer;
        const char* value;
        const char* lines;
    } cases[] = {
        {"createResult", "-5", "createJvm returned 0xfffffffb, jvm 0x0\n" "%sVM already created\n"},
        {"createResult", "-6", "createJvm returned 0xfffffffa, jvm 0x0\n" "%sinvalid arguments\n"},
        {"env", "none", "createJvm returned 0x0, jvm 0x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        std::remove(log_.c_str());
        standIn().reset();
        standIn().set(c.answer, c.value);
        EXPECT_EQ(connect(), nullptr);
        // Holds for the env row too: creation reported 0 there, but without an environment the JVM
        // is not kept.
        EXPECT_EQ(braxmk::processJvm(), nullptr);
        EXPECT_FALSE(contains(record(), "AttachCurrentThread")) << record();
        char expected[256];
        std::snprintf(expected, sizeof expected, c.lines, context);
        EXPECT_TRUE(contains(logText(), context + std::string(expected))) << logText();
    }
    standIn().reset();
    EXPECT_EQ(connect(), standInThunk);
    EXPECT_TRUE(contains(record(), "CreateJavaVM 0x10002")) << record();
}

// One library does not load at all; the other loads but lacks JNI_GetCreatedJavaVMs. Both must end
// in null, with the failed step logged and the system's message after it.
TEST_F(InprocJvm, MissingLibraryOrExportReturnsNothing) {
    struct Case {
        const char* library;
        const char* line;
    } cases[] = {
        {"zq-no-such-jvm-library", "LoadLibrary on 'zq-no-such-jvm-library' returned 0x0\n"},
        {ZQ_STAND_IN_JVM_PARTIAL, "GetProcAddress for 'JNI_GetCreatedJavaVMs' returned 0x0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.library);
        std::remove(log_.c_str());
        EXPECT_EQ(connect(c.library), nullptr);
        std::string log = logText();
        size_t at = log.find(context + std::string(c.line));
        ASSERT_NE(at, std::string::npos) << log;
        // The system's text for the failure follows.
        std::string after = log.substr(at + std::string(context).size() + std::string(c.line).size());
        // The next line has to open with the context and hold more than a newline: context plus
        // newline is size() + 1, so at least one character of message is required.
        EXPECT_TRUE(after.rfind(context, 0) == 0 && after.size() > std::string(context).size() + 1) << log;
    }
    // The log now holds only the partial library's run. It shows that the other export was looked
    // up as well; the open "0x" accepts whatever address came back.
    EXPECT_TRUE(contains(logText(), std::string(context) + "GetProcAddress for 'JNI_CreateJavaVM' returned 0x"));
}

// Each row makes one step on the Java side fail, from finding the class to getting the thunk. The
// caller gets null, the matching line is logged, and no exception or local frame may be left on
// the thread.
TEST_F(InprocJvm, JavaSideFailuresReturnNothingAndLeaveNothingPending) {
    useJava2();
    struct Case {
        const char* answer;
        const char* value;
        const char* line;
    } cases[] = {
        {"class", "missing", "Failed to load Braxonia for COM runtime classes\n"},
        {"missing", "init", "Failed to find standard init method in Braxonia for COM runtime classes\n"},
        {"init", "null", "Failed calling standard init method in Braxonia for COM runtime classes\n"},
        {"init", "throws", "Failed calling standard init method in Braxonia for COM runtime classes\n"},
        {"missing", "getThunkForJvm",
         "Failed find standard method (getJvmThunk) in Braxonia for COM runtime classes\n"},
        {"throws", "java.lang.RuntimeException: no JVM object", "Failed find get JVM jvm1: java.lang.RuntimeException: no JVM object\n"},
        {"thunk", "0", "Failed find get JVM jvm1: \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::remove(log_.c_str());
        standIn().reset();
        // init runs once for a JVM, so without this the rows that break init would not reach it
        // again.
        braxmk::processJvm() = nullptr;
        standIn().set(c.answer, c.value);
        EXPECT_EQ(connect(), nullptr);
        EXPECT_TRUE(contains(logText(), context + std::string(c.line))) << logText();
        std::string seen = record();
        size_t cleared = seen.find("ExceptionClear");
        // Two rows fail without an exception, the null init result and the zero thunk.
        // ExceptionClear must be recorded for the other five and must be missing for these two.
        bool threw = std::string(c.answer) != "thunk" && std::string(c.value) != "null";
        EXPECT_EQ(cleared != std::string::npos, threw) << seen;
        EXPECT_EQ(standIn().openFrames(), 0);
    }
}

TEST_F(InprocJvm, LaterConnectionsAndAJoinedJvmCallInitOnce) {
    useJava2();
    standIn().set("created", "1");
    EXPECT_EQ(connect(), standInThunk);
    std::string first = record();
    EXPECT_FALSE(contains(first, "CreateJavaVM")) << first;
    EXPECT_TRUE(contains(first, "call init zq.app.Main|jvm1|out.txt\n")) << first;
    EXPECT_TRUE(contains(logText(), std::string(context) + "getCreatedJavaVMs returned 0x0, jvm 0x")) << logText();

    standIn().reset();
    standIn().set("thunk", "0x5678");
    // The library argument names nothing loadable, so success shows that a later connection uses
    // the JVM already held and does not load a library.
    EXPECT_EQ(braxmk::connectToNativeInProcJvm(key_, "not loaded again", "jvm2"), reinterpret_cast<IUnknown*>(0x5678));
    // Compared whole: a later connection only attaches and asks for the thunk under its own JVM
    // name, with no second init.
    EXPECT_EQ(record(),
              "AttachCurrentThread\n"
              "FindClass com/orvik/braxonia/NativeInitInproc\n"
              "GetStaticMethodID com/orvik/braxonia/NativeInitInproc.getThunkForJvm (Ljava/lang/String;Ljava/lang/String;)J\n"
              "call getThunkForJvm zq.app.Main|jvm2\n");
    EXPECT_TRUE(contains(logText(), std::string(context) + "Attaching thread to existing JVM 0x")) << logText();
    EXPECT_TRUE(contains(logText(), std::string(context) + "Got thunk 0x5678 for JVM jvm2\n")) << logText();

    std::remove(log_.c_str());
    // With the JVM still held, a failing attach ends the connection with null, and the log gives
    // the empty environment first and then the attach error.
    standIn().set("attach", "fails");
    EXPECT_EQ(connect(), nullptr);
    EXPECT_TRUE(contains(logText(), std::string(context) + "attachThread returned env 0x0\n" + context +
                                        "attachThread failed(2).\n"))
        << logText();
}

}  // namespace
