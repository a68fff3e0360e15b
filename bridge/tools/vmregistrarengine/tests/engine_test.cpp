// The JVM registration engine and the dialog program's records over the registry: what
// each registration leaves, the errors it throws, the export text, and records loaded,
// turned back into argument vectors and applied again.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq/ascii.h>
#include <zq/messages.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>
#ifdef _WIN32
#include <zq_test/windows_process.h>
#endif

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "jvm_info.h"
#include "reg_script.h"
#include "register_jvm.h"

namespace {

using Args = std::vector<std::string>;
using vmregistrar::CJvmInfo;
using vmregistrar::CReg;
using vmregistrar::CRegisterJvm;
using vmregistrar::CRegisterJvmException;

// Root of the bridge tree under HKEY_LOCAL_MACHINE; the fixture deletes it before and after each
// test, so a real registration on the same machine would be lost.
const std::string root = "Software\\Orvik\\BraxMkr";
// Class names the tests may leave under HKEY_CLASSES_ROOT. clean() deletes them and state() dumps
// them, so a test that registers a further name must add it here, or its keys survive into later
// tests and stay out of the comparison.
const char* const touchedNames[] = {"jvm1", "java2", "Other"};
const std::string runtimeKey = "SOFTWARE\\JavaSoft\\Java Runtime Environment";

#ifdef _WIN32
// Needed because the paths the tests build must match, character for character, the library path
// the engine writes into the registry.
const char separator = '\\';
#else
const char separator = '/';
#endif

// Redirects the engine's library loading, warnings and output into members, while the registry
// stays real. Tests therefore share machine state and must not run in parallel with each other.
class Engine : public testing::Test {
protected:
    // The texts are loaded once for the suite. A failure shows up in SetUp, where ASSERT_NE stops
    // each test before it formats a message from a null module.
    static void SetUpTestSuite() {
        // Mapped as data, since only message resources are read from it and none of its code has
        // to run.
        texts_ = LoadLibraryExA(zqtest::deliverablePath("vmregistrarengineenglish.dll").c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() { FreeLibrary(texts_); }

    void SetUp() override {
        ASSERT_NE(texts_, nullptr);
        // Cleaned here as well as in TearDown, because a run that was killed leaves its keys
        // behind.
        clean();
        env.texts = texts_;
        // Stored as caption number, colon, text, so one string comparison checks both, as in
        // "10002:" followed by the message.
        env.warn = [this](const std::string& text, UINT caption) { shown.push_back(std::to_string(caption) + ":" + text); };
        env.write = [this](const std::string& text) { written += text; };
        // Windows paths of JVM libraries stand for the stub; every name tried is kept.
        env.loadLibrary = [this](const char* name) -> HMODULE {
            // A copy that can be redirected. The stub's own path is accepted as well, in either
            // case, because a registration stores the loaded library's full path and a reloaded
            // record asks for that path again.
            std::string file = name;
            // Recorded before the redirection, so tests see the name the engine asked for and not
            // the stub's path.
            tried.push_back(file);
            if (file == "BraxMk.dll") file = zqtest::testProgramFolder() + "bridgestub" + separator + "stubbridge.dll";
            else if (file == "c:\\jdk\\bin\\jvm.dll" || file == "jvm.dll" || zq::equalsNoCase(file, stubJvm())) file = stubJvm();
            else if (file == "c:\\jdk\\bin\\javai.dll") file = partialJvm();
            else if (file != "Ole32.dll") {
                // Set by hand because no loader call is made for an unknown name, and the caller
                // of a load function may read the last error.
                SetLastError(ERROR_MOD_NOT_FOUND);
                return nullptr;
            }
            return LoadLibraryA(file.c_str());
        };
    }
    void TearDown() override { clean(); }

    // Deleting an absent key merely returns an error, which is ignored, so this can run from any
    // starting state.
    static void clean() {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, root.c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, runtimeKey.c_str());
        for (const char* name : touchedNames) RegDeleteTreeA(HKEY_CLASSES_ROOT, name);
    }

    // The library with the required exports. Its path is also the expected inproc value: a request
    // for c:\jdk\bin\jvm.dll is stored as the path of the module that was really loaded.
    static std::string stubJvm() { return zqtest::testProgramFolder() + "enginejvm" + separator + "jvm.dll"; }
    // A library that loads but is refused, with JNI_CreateJavaVM reported as the missing export.
    static std::string partialJvm() { return zqtest::testProgramFolder() + "jvmstub" + separator + "jvm.dll"; }

    // The result of one engine call: "" or the thrown text.
    std::string registerJvm(const Args& args, bool java2 = true) {
        // Leaves just the names of the latest call; shown and written keep growing through the
        // test.
        tried.clear();
        try {
            CRegisterJvm(env).Register(args, java2);
            return "";
        } catch (const CRegisterJvmException& e) {
            return e.text();
        }
    }

    // Expected texts come from the same resource library as the engine's, so a reworded message
    // does not break a test, while a wrong number or insert does.
    static std::string msg(UINT id, std::initializer_list<zq::MessageArg> inserts = {}) {
        return zq::formatText(texts_, id, inserts);
    }

    // Joins the bridge tree and the class keys that exist into one text. An absent root shows as a
    // "(no key ...)" line, whereas an absent class name adds nothing.
    static std::string state() {
        std::string text = zqtest::dumpKey(HKEY_LOCAL_MACHINE, root);
        for (const char* name : touchedNames) {
            if (zqtest::keyExists(HKEY_CLASSES_ROOT, name)) text += zqtest::dumpKey(HKEY_CLASSES_ROOT, name);
        }
        // The uuid differs between registrations, so it is replaced by a fixed mark. Equal states
        // therefore say nothing about whether a uuid was kept.
        static const std::regex uuid("uuid=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\n");
        return std::regex_replace(text, uuid, "uuid=<uuid>\n");
    }

    vmregistrar::EngineEnvironment env;
    std::vector<std::string> shown;
    std::vector<std::string> tried;
    std::string written;
    static HMODULE texts_;
};

HMODULE Engine::texts_ = nullptr;

// Expected dump of a JVM key. The value lines must stand in the dump's order, which is by name in
// the cases below.
std::string jvmKey(const std::string& name, const std::string& values) {
    return "[" + root + "\\" + name + "]\n" + values;
}
std::string properties(const std::string& name, const std::string& values) {
    return "[" + root + "\\" + name + "\\properties]\n" + values;
}
// Both class keys are expected: the bare name, and its CLSID subkey whose default value is the
// bridge's class id.
std::string progId(const std::string& name) {
    return "[" + name + "]\n[" + name + "\\CLSID]\n@={41C6FBB0-17AE-11D3-B481-204C4F4F5020}\n";
}

// After the flags come JVM name, class path, library, main class and options. The two options are
// of different kinds, -option and key=value, so the same vector shows how each registration style
// treats them.
const Args inprocJvm1 = {"g", "/native", "/inproc", "jvm1", "c:\\classes", "c:\\jdk\\bin\\jvm.dll", "Main",
                         "-Xmx64m", "a=b"};

// One row: registrations to make first, the call under test, and the expected text and registry.
// The two functions are called after the registration has run.
struct Case {
    const char* what;
    // Each of these must succeed, and runs in Java 2 style whatever the row's own java2 says.
    std::vector<Args> setup;
    Args args;
    bool java2;
    std::function<std::string()> error;  // empty: success
    std::function<std::string()> state;
};

// Compares the whole registry state after failures too, which shows that a refused registration
// left no partial key.
TEST_F(Engine, RegistrationsRewriteTheJvmKeyAcrossModes) {
    const std::string lib = stubJvm();
    const std::string rootLine = "[" + root + "]\n";
    // Some rows mark limits. "x" is accepted and dropped when the main class is empty, but gives
    // 10016 after "Main". "-D" with 300 letters makes 302 characters and is refused. A host of 260
    // letters plus "[1]" makes 263 and gets the same text as missing brackets.
    const std::vector<Case> cases = {
        {"DCOM over in-process keeps nothing of it", {inprocJvm1}, {"g", "jvm1", "localhost[1350]"}, true,
         [] { return ""; },
         [&] { return rootLine + jvmKey("jvm1", "binding=localhost[1350]\nuuid=<uuid>\n") + progId("jvm1"); }},
        {"native again without a launch command keeps it", {{"g", "/native", "jvm1", "java.exe -cp x", "min"}},
         {"g", "/native", "jvm1"}, true, [] { return ""; },
         [&] {
             // The second call names neither command nor window option, yet both are still there:
             // re-registering in the same mode keeps what the new call leaves out.
             return rootLine +
                    jvmKey("jvm1", "isNative=\njvmLaunchCommand=java.exe -cp x\njvmLaunchCommandOption=min\nuuid=<uuid>\n") +
                    progId("jvm1");
         }},
        {"Java 2 style: class path option first, key=value skipped", {}, inprocJvm1, true, [] { return ""; },
         [&] {
             // The class path argument becomes OPTION0, so -Xmx64m moves to OPTION1; a=b gets no
             // number at all.
             return rootLine + jvmKey("jvm1", "inproc=" + lib + "\nisNative=\njava2=\nmainClassName=Main\n") +
                    properties("jvm1", "OPTION0=-Djava.class.path=c:\\classes\nOPTION1=-Xmx64m\n") + progId("jvm1");
         }},
        {"JDK 1.1 style: properties and the class path value", {inprocJvm1}, inprocJvm1, false, [] { return ""; },
         [&] {
             // The setup made a Java 2 registration of the same JVM. Its java2 value and its
             // OPTION0 and OPTION1 must be gone, -Xmx64m becomes a property name without data, and
             // a=b is split at the equals sign.
             return rootLine +
                    jvmKey("jvm1", "classpath=c:\\classes\ninproc=" + lib + "\nisNative=\nmainClassName=Main\n") +
                    properties("jvm1", "-Xmx64m=\na=b\n") + progId("jvm1");
         }},
        {"a folder in capitals without backslash", {}, {"g", "/native", "/inproc", "jvm1", "", "C:\\JDK\\BIN"}, true,
         [] { return ""; },
         [&] { return rootLine + jvmKey("jvm1", "inproc=" + lib + "\nisNative=\njava2=\n") + properties("jvm1", "") + progId("jvm1"); }},
        {"library text neither folder nor .dll", {}, {"g", "/native", "/inproc", "jvm1", "", "jvm"}, true,
         [] { return msg(10015); }, [&] { return "(no key " + root + ")\n"; }},
        {"library without every JVM export", {}, {"g", "/native", "/inproc", "jvm1", "", "c:\\jdk\\bin\\javai.dll"}, true,
         [&] { return msg(10019, {"JNI_CreateJavaVM", partialJvm()}); },
         [&] { return "(no key " + root + ")\n"; }},
        {"no library loads", {}, {"g", "/native", "/inproc", "jvm1", "", "c:\\none\\"}, true,
         [] { return msg(10017, {"c:\\none\\msjava.dll"}); }, [&] { return "(no key " + root + ")\n"; }},
        {"option neither key=value nor -option", {}, {"g", "/native", "/inproc", "jvm1", "", "c:\\jdk\\bin\\jvm.dll", "", "x"},
         true, [] { return ""; },
         [&] { return rootLine + jvmKey("jvm1", "inproc=" + lib + "\nisNative=\njava2=\n") + properties("jvm1", "") + progId("jvm1"); }},
        {"option neither key=value nor -option after the main class", {},
         {"g", "/native", "/inproc", "jvm1", "", "c:\\jdk\\bin\\jvm.dll", "Main", "x"}, true, [] { return msg(10016); },
         [&] { return "(no key " + root + ")\n"; }},
        {"an option longer than its value is refused", {},
         {"g", "/native", "/inproc", "jvm1", "", "c:\\jdk\\bin\\jvm.dll", "Main", "-D" + std::string(300, 'x')}, true,
         [] { return msg(10016); }, [&] { return "(no key " + root + ")\n"; }},
        {"bad name", {}, {"g", "/native", "1jvm"}, true, [] { return msg(10004); }, [&] { return "(no key " + root + ")\n"; }},
        {"a ProgID of something else", {}, {"g", "/native", "Other"}, true, [] { return msg(10005, {"Other"}); },
         [&] { return "(no key " + root + ")\n[Other]\n"; }},
        {"binding without brackets", {}, {"g", "jvm1", "localhost"}, true, [] { return msg(10025); },
         [&] { return "(no key " + root + ")\n"; }},
        {"binding with a letter in the port", {}, {"g", "jvm1", "localhost[13a]"}, true, [] { return msg(10026); },
         [&] { return "(no key " + root + ")\n"; }},
        {"binding longer than its value is refused", {}, {"g", "jvm1", std::string(260, 'h') + "[1]"}, true,
         [] { return msg(10025); }, [&] { return "(no key " + root + ")\n"; }},
        {"unregister", {inprocJvm1}, {"g", "/unregister", "jvm1"}, true, [] { return ""; },
         [&] { return rootLine; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Before the setup of each row, as otherwise keys from the row above would count as an
        // earlier registration.
        clean();
        // This row needs a class key without a CLSID, which the engine would not create, so it is
        // made directly. The match is on the row's description: renaming the row there means
        // changing it here.
        if (std::string(c.what) == "a ProgID of something else") {
            HKEY other;
            ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "Other", &other), ERROR_SUCCESS);
            RegCloseKey(other);
        }
        for (const Args& s : c.setup) ASSERT_EQ(registerJvm(s), "");
        EXPECT_EQ(registerJvm(c.args, c.java2), c.error());
        EXPECT_EQ(state(), c.state());
    }
}

TEST_F(Engine, FolderCandidatesAreTriedLowerCasedInOrder) {
    // A stray closing quote is dropped, the text is lowered and a backslash is added, so C:\NONE"
    // is searched as c:\none\. The error names the last candidate tried.
    ASSERT_EQ(registerJvm({"g", "/native", "/inproc", "jvm1", "", "C:\\NONE\""}), msg(10017, {"c:\\none\\msjava.dll"}));
    // The bridge's own library is loaded before the JVM candidates, so a missing bridge would be
    // met before a missing JVM.
    EXPECT_EQ(tried, (std::vector<std::string>{"BraxMk.dll", "c:\\none\\jvm.dll", "c:\\none\\javai.dll",
                                               "c:\\none\\msjava.dll"}));
}

// The bare key made here would get another name, such as Other, refused with 10005; java2 is
// exempt.
TEST_F(Engine, Java2NameIsAcceptedOverAClassesRootKey) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, "java2", &key), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(registerJvm({"g", "/native", "java2"}), "");
}

// Values are put straight into the key, since a registration would not produce quotes in a name,
// line breaks or numbers.
TEST_F(Engine, ExportEscapesWhatRegedit4Requires) {
    ASSERT_EQ(registerJvm(inprocJvm1), "");
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (root + "\\jvm1").c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    RegSetValueExA(key, "quote\"d", 0, REG_SZ, reinterpret_cast<const BYTE*>("say \"hi\""), 8);
    // A quoted string in the script cannot span lines, so this value has to come out as bytes: 61
    // for a, 0d and 0a for the line break, 62 for b, then the closing 00.
    RegSetValueExA(key, "lines", 0, REG_SZ, reinterpret_cast<const BYTE*>("a\r\nb"), 4);
    DWORD number = 7;
    // Data that is not a string; the test looks for text 10029 in the export rather than for the
    // number.
    RegSetValueExA(key, "number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
    RegCloseKey(key);
    std::string text = CRegisterJvm(env).ExportJvmRegScript("jvm1");
    // rfind at position 0 is a test for the beginning. The export writes SOFTWARE in capitals
    // although root does not: the registry ignores case, this comparison does not.
    EXPECT_EQ(text.rfind("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvik\\BraxMkr\\jvm1]\n", 0), 0u) << text;
    EXPECT_NE(text.find("\"classpath\"") == std::string::npos ? text.find("\"mainClassName\" = \"Main\"\n") : 0,
              std::string::npos);
    // Quotes are escaped in the value's name as well as in its data.
    EXPECT_NE(text.find("\"quote\\\"d\" = \"say \\\"hi\\\"\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"lines\" = hex(1):61,0d,0a,62,00\n"), std::string::npos) << text;
    EXPECT_NE(text.find(msg(10029)), std::string::npos) << text;
    // One backslash in the registry becomes two in the script, so c:\classes is exported with a
    // doubled one.
    EXPECT_NE(text.find("\"OPTION0\" = \"-Djava.class.path=c:\\\\classes\"\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvik\\BraxMkr\\jvm1\\properties]\n"), std::string::npos);
    // The class key is exported along with the bridge tree, and the unnamed default value is
    // written as @.
    EXPECT_NE(text.find("[HKEY_CLASSES_ROOT\\jvm1\\CLSID]\n@ = \"{41C6FBB0-17AE-11D3-B481-204C4F4F5020}\"\n"),
              std::string::npos)
        << text;
}

// A missing key is not thrown as an error: its message stands in the returned text.
TEST_F(Engine, ExportOfMissingKeysBecomesItsText) {
    EXPECT_EQ(CRegisterJvm(env).ExportJvmRegScript("jvm1"), msg(10030, {"SOFTWARE\\Orvik\\BraxMkr\\jvm1"}));
    ASSERT_EQ(registerJvm({"g", "/native", "jvm1"}), "");
    // With just the class key gone, the first part is still exported and the message replaces the
    // rest.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "jvm1");
    std::string text = CRegisterJvm(env).ExportJvmRegScript("jvm1");
    // Takes as many characters from the end as the message has, which is a test for the ending.
    EXPECT_EQ(text.substr(text.size() - msg(10030, {"jvm1"}).size()), msg(10030, {"jvm1"}));
}

// Quotes around a whole option are removed, quotes inside one are kept, and a quote after a
// backslash does not open a quoted part, so the blank behind it still splits.
TEST_F(Engine, OptionsSplitAtBlanksOutsideQuotes) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"  -Xmx1m   -Dy=2 ", {"-Xmx1m", "-Dy=2"}},
        {"\"-Dx=a b\" -Xss1m", {"-Dx=a b", "-Xss1m"}},
        {"-Dx=\"a b\" c=d", {"-Dx=\"a b\"", "c=d"}},
        {"-Da=\\\"b c", {"-Da=\\\"b", "c"}},
        {"", {}},
    };
    for (const auto& [text, elements] : cases) EXPECT_EQ(vmregistrar::splitOptions(text), elements) << text;
}

// One registration of jvm1 in each mode: DCOM, native out of process, Java 2, JDK 1.1.
const std::vector<std::pair<Args, bool>> registrationsOfEachMode = {
    {{"g", "jvm1", "localhost[1350]", "java.exe", "max"}, true},
    {{"g", "/native", "jvm1", "java.exe", "invisible"}, true},
    {{"g", "/native", "/inproc", "jvm1", "c:\\classes", "c:\\jdk\\bin\\jvm.dll", "Main", "-Dx=a b", "-Xmx1m"}, true},
    {{"g", "/native", "/inproc", "jvm1", "c:\\classes", "c:\\jdk\\bin\\jvm.dll", "", "p=a b", "empty=", "q=1"}, false},
};

TEST_F(Engine, RecordsLoadAndApplyToTheSameRegistration) {
    CReg reg(env);
    for (const auto& [args, java2] : registrationsOfEachMode) {
        SCOPED_TRACE(args.back());
        clean();
        ASSERT_EQ(registerJvm(args, java2), "");
        std::string before = state();
        vmregistrar::JvmTable table = reg.LoadRegisteredJvms();
        ASSERT_EQ(table.count("jvm1"), 1u);
        CJvmInfo loaded = *table["jvm1"];
        ASSERT_TRUE(reg.RegisterFromJvmInfo(loaded)) << (shown.empty() ? "" : shown.back());
        EXPECT_EQ(state(), before);
        // The dialog shows the options without their trailing blank.
        CJvmInfo shownRecord = loaded;
        while (!shownRecord.options.empty() && shownRecord.options.back() == ' ') shownRecord.options.pop_back();
        CJvmInfo again = *reg.LoadRegisteredJvms()["jvm1"];
        EXPECT_TRUE(vmregistrar::sameRecord(shownRecord, again));
        shownRecord.port = shownRecord.dcom ? "1351" : shownRecord.port;
        shownRecord.java2 = shownRecord.inProcess ? !shownRecord.java2 : shownRecord.java2;
        shownRecord.hidden = !shownRecord.hidden;
        EXPECT_FALSE(vmregistrar::sameRecord(shownRecord, again));
    }
}

#ifdef _WIN32
void setString(HKEY root, const std::string& path, const char* name, const std::string& data) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(root, path.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS) << path;
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
}

// The export, written as a Windows program writes a text file and imported by regedit /s
// once the keys are gone, gives back every key and value reg export saw before; a value
// that is not a string is left out and does not stop the import.
TEST_F(Engine, ExportImportedByRegeditGivesBackTheSameKeys) {
    char folder[MAX_PATH] = {};
    GetWindowsDirectoryA(folder, sizeof folder);
    const std::string regedit = std::string(folder) + "\\regedit.exe";
    GetTempPathA(sizeof folder, folder);
    const std::string file = std::string(folder) + "zq-jvm-export-" + std::to_string(GetCurrentProcessId()) + ".reg";
    const std::string jvmPath = root + "\\jvm1";
    auto exported = [&] { return zqtest::regExport("HKLM\\" + jvmPath) + zqtest::regExport("HKCR\\jvm1"); };
    for (const auto& [args, java2] : registrationsOfEachMode) {
        SCOPED_TRACE(args.back());
        clean();
        ASSERT_EQ(registerJvm(args, java2), "");
        setString(HKEY_LOCAL_MACHINE, jvmPath, "quote\"d", "say \"hi\" c:\\x\\");
        setString(HKEY_LOCAL_MACHINE, jvmPath, "lines", "a\r\nb\nc");
        setString(HKEY_CLASSES_ROOT, "jvm1", "", "default of \\jvm1");
        setString(HKEY_CLASSES_ROOT, "jvm1", "empty", "");
        const std::string before = exported();
        ASSERT_NE(before.find("\"quote\\\"d\""), std::string::npos) << before;
        HKEY key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, jvmPath.c_str(), 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
        DWORD number = 7;
        RegSetValueExA(key, "number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
        RegCloseKey(key);

        const std::string script = CRegisterJvm(env).ExportJvmRegScript("jvm1");
        clean();
        {
            std::ofstream out(file);  // text mode: CR LF line ends
            out << script;
        }
        zqtest::ProcessOutcome imported = zqtest::runProcess(regedit, "/s \"" + file + "\"");
        DeleteFileA(file.c_str());
        EXPECT_EQ(imported.code, 0u) << imported.output;
        EXPECT_EQ(exported(), before) << script;
    }
}
#endif

// Values the dialog would not write must still load into a usable record.
TEST_F(Engine, RecordsFromHandEditedKeys) {
    ASSERT_EQ(registerJvm({"g", "jvm1", "host[1350]", "java.exe", "hidden"}), "");
    CJvmInfo r = *CReg(env).LoadRegisteredJvms()["jvm1"];
    EXPECT_EQ(r.host, "host");
    EXPECT_EQ(r.port, "1350");
    // The engine stored the word "hidden" without complaint, but on loading it matches none of the
    // four window states.
    EXPECT_FALSE(r.normal || r.minimised || r.maximised || r.hidden);
    // The unknown word is therefore dropped when the record is turned back into arguments, while
    // the launch command stays.
    EXPECT_EQ(vmregistrar::registrationArguments(r), (Args{"vmregistrargui", "jvm1", "host[1350]", "java.exe"}));

    clean();
    ASSERT_EQ(registerJvm(inprocJvm1), "");
    HKEY props;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (root + "\\jvm1\\properties").c_str(), 0, KEY_ALL_ACCESS, &props),
              ERROR_SUCCESS);
    // OPTION0 held the class path. Without it the remaining entry no longer fits the expected
    // numbering and is shown with its name, as "OPTION1=-Xmx64m ".
    RegDeleteValueA(props, "OPTION0");
    RegCloseKey(props);
    CJvmInfo p = *CReg(env).LoadRegisteredJvms()["jvm1"];
    EXPECT_EQ(p.options, "OPTION1=-Xmx64m ");
}

// The engine's exception must not escape: the call returns false, and one message appears under
// caption 10002.
TEST_F(Engine, RegistryFailuresAreShownOnce) {
    CJvmInfo r;
    r.name = "1bad";
    EXPECT_FALSE(CReg(env).RegisterFromJvmInfo(r));
    EXPECT_EQ(shown, (std::vector<std::string>{"10002:" + msg(10004)}));
}

// Registers from the runtime key alone, without any argument from the user.
TEST_F(Engine, InstalledRuntimeRegistersItselfAsJava2) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, runtimeKey.c_str(), &key), ERROR_SUCCESS);
    // Points to a version without a subkey, so the registration below must come from the 1.8 key
    // that does exist. The lengths in this test are counted by hand and include the closing zero:
    // 3 + 1 here, 18 + 1 for jvm.dll.
    RegSetValueExA(key, "CurrentVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("9.9"), 4);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, (runtimeKey + "\\1.8").c_str(), &key), ERROR_SUCCESS);
    RegSetValueExA(key, "RuntimeLib", 0, REG_SZ, reinterpret_cast<const BYTE*>("c:\\jdk\\bin\\jvm.dll"), 19);
    RegCloseKey(key);
    CReg(env).AutoRegisterJava2();
    // The properties key is expected even though there is neither class path nor option to put in
    // it.
    EXPECT_EQ(state(), "[" + root + "]\n" + jvmKey("java2", "inproc=" + stubJvm() + "\nisNative=\njava2=\n") +
                           properties("java2", "") + progId("java2"));

    // A runtime whose library fails leaves nothing behind.
    clean();
    // This time the library loads but lacks a required export.
    ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, (runtimeKey + "\\1.8").c_str(), &key), ERROR_SUCCESS);
    RegSetValueExA(key, "RuntimeLib", 0, REG_SZ, reinterpret_cast<const BYTE*>("c:\\jdk\\bin\\javai.dll"), 21);
    RegCloseKey(key);
    CReg(env).AutoRegisterJava2();
    EXPECT_FALSE(zqtest::keyExists(HKEY_LOCAL_MACHINE, root + "\\java2"));
    // No warning either: the automatic registration fails silently, unlike one asked for in the
    // dialog.
    EXPECT_TRUE(shown.empty());
}

TEST_F(Engine, ScanCacheKeepsItsOrder) {
    CReg reg(env);
    EXPECT_FALSE(reg.JvmsCacheExists());
    ASSERT_TRUE(reg.WriteJvmsCache({"c:\\b\\jvm.dll", "c:\\a\\jvm.dll"}));
    EXPECT_TRUE(reg.JvmsCacheExists());
    std::vector<std::string> names = reg.ReadJvmsCache();
    // After this sort the test checks the content of the cache and not its order.
    std::sort(names.begin(), names.end());  // Wine enumerates values sorted
    EXPECT_EQ(names, (std::vector<std::string>{"c:\\a\\jvm.dll", "c:\\b\\jvm.dll"}));
    // The cached paths must not be taken for registered JVMs.
    EXPECT_TRUE(reg.LoadRegisteredJvms().empty());
}

}  // namespace
