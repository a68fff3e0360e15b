// vmregistrarcli's command lines: what each form prints, its exit code and the registry
// it leaves. Runs the program's code in-process with the real BraxMk and its English
// texts, natively over the layer's registry and under Wine over the real one.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/messages.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "registrar_cli.h"

namespace {

using Args = std::vector<std::string>;

// Drives the command-line tool in-process and checks each command by three things: the text it
// writes, its exit code and a dump of the registry keys afterwards. The fixture builds an
// Environment whose hooks capture output and redirect library loads, so a test can swap the bridge
// or Ole32. Expected texts come from the same resource library the tool gets, and expected
// registry trees are put together by small string helpers. Tests share the registry, so it is
// cleaned before and after each one. A name that a new case registers must be added to this list,
// or its HKEY_CLASSES_ROOT key is neither cleaned nor compared.
const char* const touchedNames[] = {"jvm1", "jvm2", "Jvm10", "ZqOtherApp", "clsids"};
// Relative to HKEY_LOCAL_MACHINE. The expected texts and the tool's own messages show the path in
// this form, without the hive.
const std::string root = "Software\\Orvik\\BraxMkr";

#ifdef _WIN32
const char separator = '\\';
#else
const char separator = '/';
#endif

// The result ends in a separator, which matters to the jvm= cases: the tool puts the library's
// file name straight after the folder.
std::string stubFolder(const char* name) { return zqtest::testProgramFolder() + name + separator; }

// Drops the carriage return of each CR LF pair. After the erase, the position is that of the line
// feed, so the search goes on from there: "a\r\nb" becomes "a\nb". A carriage return on its own
// stays. Only expected texts pass through here; captured output is compared as it was written.
std::string plain(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

struct Result {
    int code;
    std::string output;
};

// The tests share one handle to the English texts, while registry state and the Ole32 choice start
// afresh for each test.
class Commands : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // Loaded as a data file, so its resources can be read without running any code in it.
        texts_ = LoadLibraryExA(zqtest::deliverablePath("vmregistrarclienglishtoolstrings.dll").c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() { FreeLibrary(texts_); }

    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no case formats texts from
        // a null handle.
        ASSERT_NE(texts_, nullptr);
        clean();
    }
    void TearDown() override { clean(); }

    // The results are ignored because the keys are often absent. BraxMk's own class keys are left
    // alone, so a test that wants to see them created must delete them first.
    static void clean() {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, root.c_str());
        for (const char* name : touchedNames) RegDeleteTreeA(HKEY_CLASSES_ROOT, name);
    }

    // The bridge library is the real BraxMk unless a case names another file for it.
    Result run(const Args& args, const std::string& bridge = zqtest::deliverablePath("BraxMk.dll")) {
        // The write hook appends to this local by reference, which holds because the hook is
        // called only while the run below is in progress.
        Result result{0, ""};
        vmregistrarcli::Environment env;
        env.texts = texts_;
        env.write = [&](const std::string& text) { result.output += text; };
        // The bridge path is copied, but ole32 is read through the fixture at each load, so a test
        // can change it between two runs. Other names, such as the path of a JVM library, go to
        // LoadLibraryA unchanged.
        env.loadLibrary = [bridge, this](const char* name) -> HMODULE {
            std::string file = name;
            if (file == "BraxMk.dll") file = bridge;
            if (file == "Ole32.dll") file = ole32;
            // An empty name stands for a library that is not there. Setting the error code by hand
            // makes the tool see the same code as for a real missing module, on both platforms.
            if (!file.empty()) return LoadLibraryA(file.c_str());
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        };
        // The tool takes args[0] as the program's name, so the case's arguments start at index 1.
        Args full = {"vmregistrarcli"};
        full.insert(full.end(), args.begin(), args.end());
        result.code = vmregistrarcli::run(full, env);
        return result;
    }

    // The library the tool gets for "Ole32.dll"; empty: none loads.
    std::string ole32 = "Ole32.dll";

    // Formats with the resource library the tool itself uses, so a reworded text does not break
    // the cases; only a wrong id, insert or order does.
    static std::string msg(UINT id, std::initializer_list<zq::MessageArg> inserts = {}) {
        return plain(zq::formatText(texts_, id, inserts));
    }
    // The Windows C runtime's texts (the Linux build gives the same ones).
    static std::string error(long code) { return code == ERROR_FILE_NOT_FOUND ? "No such file or directory" : "Unknown error"; }

    static std::string usage() {
        // The first text takes the version as its insert; the twenty from 10029 to 10048 take none
        // and follow in order of id.
        std::string text = zq::formatText(texts_, 10028, {"64.00"});
        for (UINT id = 10029; id <= 10048; ++id) text += zq::formatText(texts_, id, {});
        return plain(text);
    }

    // The bridge tree and the HKEY_CLASSES_ROOT keys of the names the cases use, with
    // every fresh GUID shown as <uuid>.
    static std::string state() {
        // A missing root still gives a line, "(no key ...)", while a missing HKEY_CLASSES_ROOT
        // name gives nothing. An expected state therefore always begins with noRoot or rootWith.
        std::string text = zqtest::dumpKey(HKEY_LOCAL_MACHINE, root);
        for (const char* name : touchedNames) {
            if (zqtest::keyExists(HKEY_CLASSES_ROOT, name)) text += zqtest::dumpKey(HKEY_CLASSES_ROOT, name);
        }
        // Matches only a complete GUID in lower-case hex without braces. A value of another shape
        // stays in the text and makes the comparison fail, so the format is tested although the
        // digits are hidden.
        static const std::regex uuid("uuid=[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\n");
        return std::regex_replace(text, uuid, "uuid=<uuid>\n");
    }

    static HMODULE texts_;
};

HMODULE Commands::texts_ = nullptr;

// Expected registry texts.
const std::string noRoot = "(no key " + root + ")\n";
std::string rootWith(const std::string& keys) { return "[" + root + "]\n" + keys; }
// The values must be given in the order of the dump, each ending in a line feed. The last argument
// holds the subkeys' text, which follows the values of the key itself.
std::string jvmKey(const std::string& name, const std::string& values, const std::string& below = "") {
    return "[" + root + "\\" + name + "]\n" + values + below;
}
std::string properties(const std::string& name, const std::string& values) {
    return "[" + root + "\\" + name + "\\properties]\n" + values;
}
// The name's key has no default value; the class id is the default value of its CLSID subkey. It
// is the same for each registered name.
std::string progId(const std::string& name) {
    return "[" + name + "]\n[" + name + "\\CLSID]\n@={41C6FBB0-17AE-11D3-B481-204C4F4F5020}\n";
}

// One row of the table. An empty state function means that the command must leave the registry as
// the setup left it.
struct Case {
    const char* what;
    std::vector<Args> setup;  // run first, each must succeed
    Args args;
    std::function<std::string()> output;
    int code;
    std::function<std::string()> state;
};

// Runs the table row by row, each from a clean registry. Usage requests and rejected arguments
// exit with 0 here, so the output and the registry tell them from success; only the two rows where
// a JVM library fails to load expect another code.
TEST_F(Commands, EveryFormPrintsExitsAndLeavesTheRegistry) {
    // Both forms of jvm= are used below: the folder with its separator, to which the tool adds a
    // file name, and the full path of the library.
    const std::string jvmDir = stubFolder("jvmstub");
    const std::string jvmDll = jvmDir + "jvm.dll";
    const std::string partialDir = stubFolder("jvmpartial");
    const std::string dcom = "127.0.0.1[1350]";
    // Expected state of commands that must stop before they write anything under the root.
    auto nothing = [] { return noRoot; };
    // Wraps a fixed string as an output function. The inner lambda holds its own copy, since the
    // parameter is gone by the time the row is checked.
    auto text = [](std::string s) { return [s] { return s; }; };

    const Case cases[] = {
        // Usage.
        {"no arguments", {}, {}, [] { return usage(); }, 0, nothing},
        {"help with more arguments", {}, {"/?", "x"}, [] { return usage(); }, 0, nothing},
        {"help in other case", {}, {"/HELP"}, [] { return usage(); }, 0, nothing},
        {"/h", {}, {"/h"}, [] { return usage(); }, 0, nothing},
        {"a lone name", {}, {"jvm1"}, [] { return usage(); }, 0, nothing},
        {"list with an argument", {}, {"/list", "x"}, [] { return usage(); }, 0, nothing},
        {"unregister without a name", {}, {"/unregister"}, [] { return usage(); }, 0, nothing},
        {"unregisterAll with a name", {}, {"/unregAll", "jvm1"}, [] { return usage(); }, 0, nothing},
        {"native alone", {}, {"/native"}, [] { return usage(); }, 0, nothing},
        {"native inproc alone", {}, {"/native", "/inproc"}, [] { return usage(); }, 0, nothing},
        {"five arguments without a switch", {}, {"jvm1", dcom, "cmd", "min", "extra"}, [] { return usage(); }, 0,
         nothing},

        // DCOM registration.
        {"dcom", {}, {"jvm1", dcom}, text(""), 0,
         [&] { return rootWith(jvmKey("jvm1", "binding=" + dcom + "\nuuid=<uuid>\n")) + progId("jvm1"); }},
        {"dcom with launch command and option", {}, {"jvm1", "localhost[1350]", "java -jar s.jar", "min"},
         text(""), 0,
         [] {
             // The launch command is one argument with spaces in it and is stored whole, without
             // quotes.
             return rootWith(jvmKey("jvm1", "binding=localhost[1350]\njvmLaunchCommand=java -jar s.jar\n"
                                            "jvmLaunchCommandOption=min\nuuid=<uuid>\n")) +
                    progId("jvm1");
         }},
        {"dcom with launch command only", {}, {"Jvm10", "127.0.0.1[]", "run.bat"}, text(""), 0,
         [] {
             // Empty brackets are accepted as a binding and stored as given. Without a fourth
             // argument no option value is written at all, not an empty one.
             return rootWith(jvmKey("Jvm10", "binding=127.0.0.1[]\njvmLaunchCommand=run.bat\nuuid=<uuid>\n")) +
                    progId("Jvm10");
         }},
        {"unknown switch is a name", {}, {"/bogus", dcom}, [] { return msg(10000, {"/bogus"}); }, 0,
         nothing},
        {"name beginning with a digit", {}, {"2jvm", dcom}, [] { return msg(10000, {"2jvm"}); }, 0,
         nothing},
        {"name with a hyphen", {}, {"my-jvm", dcom}, [] { return msg(10000, {"my-jvm"}); }, 0,
         nothing},
        {"letter between the brackets", {}, {"jvm1", "127.0.0.1[13a]"}, [] { return msg(10025); },
         0, nothing},
        {"no closing bracket", {}, {"jvm1", "127.0.0.1[1350"}, [] { return msg(10025); }, 0,
         nothing},
        {"no brackets", {}, {"jvm1", "127.0.0.1"}, [] { return msg(10025); }, 0, nothing},
        {"host that does not resolve", {}, {"jvm1", "no-such-host.invalid[1]"},
         [] { return msg(10027, {"no-such-host.invalid"}); }, 0, nothing},
        {"name registered twice", {{"jvm1", dcom}}, {"jvm1", "127.0.0.2[1]"},
         [] { return msg(10014, {"jvm1"}); }, 0,
         [&] { return rootWith(jvmKey("jvm1", "binding=" + dcom + "\nuuid=<uuid>\n")) + progId("jvm1"); }},
        {"another program's ProgID", {}, {"ZqOtherApp", dcom}, [] { return msg(10014, {"ZqOtherApp"}); },
         0, [] { return noRoot + "[ZqOtherApp]\n@=Other\n"; }},

        // Native registration.
        {"native", {}, {"/native", "jvm1"}, text(""), 0,
         [] { return rootWith(jvmKey("jvm1", "isNative=\nuuid=<uuid>\n")) + progId("jvm1"); }},
        {"native with launch command and option", {}, {"/NATIVE", "jvm1", "start.cmd", "invisible"}, text(""), 0,
         [] {
             return rootWith(jvmKey("jvm1", "isNative=\njvmLaunchCommand=start.cmd\n"
                                            "jvmLaunchCommandOption=invisible\nuuid=<uuid>\n")) +
                    progId("jvm1");
         }},
        {"native option not last", {}, {"/native", "jvm1", "start.cmd", "max", "extra"}, text(""), 0,
         [] {
             // An option counts only as the last argument. With "extra" after it, "max" is dropped
             // without a message, and the launch command is still stored.
             return rootWith(jvmKey("jvm1", "isNative=\njvmLaunchCommand=start.cmd\nuuid=<uuid>\n")) +
                    progId("jvm1");
         }},
        {"native bad name", {}, {"/native", "j_1"}, [] { return msg(10000, {"j_1"}); }, 0, nothing},
        {"native name registered", {{"/native", "jvm1"}}, {"/native", "jvm1"}, [] { return msg(10014, {"jvm1"}); }, 0,
         [] { return rootWith(jvmKey("jvm1", "isNative=\nuuid=<uuid>\n")) + progId("jvm1"); }},

        // In-process registration.
        {"inproc with every kind of argument", {},
         {"/native", "/inproc", "jvm1", "jvm=" + jvmDir, "classpath=C:\\app", "pathext=C:\\bin", "main=com.x.Main",
          "-Xmx64m", "-Dfoo.classpath=bar", "-Dx.main=Y"},
         text(""), 0,
         [&] {
             // Keywords are also found inside an argument. "-Dfoo.classpath=bar" gives a class
             // path option and is then kept itself, as OPTION3 and OPTION4. "-Dx.main=Y" replaces
             // the earlier main class com.x.Main and leaves no option. The pathext argument is
             // stored twice, as a value and as the library path option. An in-process key has no
             // uuid.
             return rootWith(jvmKey("jvm1",
                                    "inproc=" + jvmDll + "\nisNative=\njava2=\nmainClassName=Y\npathext=C:\\bin\n",
                                    properties("jvm1", "OPTION0=-Djava.class.path=C:\\app\n"
                                                       "OPTION1=-Djava.library.path=C:\\bin\nOPTION2=-Xmx64m\n"
                                                       "OPTION3=-Djava.class.path=bar\nOPTION4=-Dfoo.classpath=bar\n"))) +
                    progId("jvm1");
         }},
        {"inproc java2 switch and an empty classpath", {},
         {"/native", "/inproc", "/java2", "jvm2", "classpath=", "-Xa", "jvm=" + jvmDll}, text(""), 0,
         [&] {
             // The empty class path takes no number, so -Xa becomes OPTION0. The jvm= argument may
             // come last, and a full library path is stored as given. The java2 value is there
             // with the switch and, in the row above, without it.
             return rootWith(jvmKey("jvm2", "inproc=" + jvmDll + "\nisNative=\njava2=\n",
                                    properties("jvm2", "OPTION0=-Xa\n"))) +
                    progId("jvm2");
         }},
        {"inproc without a name", {}, {"/native", "/inproc", "/java2"}, [] { return msg(10000, {""}); }, 0, nothing},
        {"inproc argument of neither shape", {}, {"/native", "/inproc", "jvm1", "-Xa", "plain"},
         [] { return msg(10016, {5, "plain"}); }, 0, nothing},
        {"inproc folder without its separator", {}, {"/native", "/inproc", "jvm1", "jvm=" + jvmDir.substr(0, jvmDir.size() - 1)},
         [&] { return msg(10017, {jvmDir.substr(0, jvmDir.size() - 1) + "msjava.dll"}); }, ERROR_MOD_NOT_FOUND,
         [] { return rootWith(jvmKey("jvm1", "isNative=\njava2=\n", properties("jvm1", ""))); }},
        {"inproc library without a JVM export", {}, {"/native", "/inproc", "jvm1", "jvm=" + partialDir},
         [&] { return msg(10019, {"JNI_GetDefaultJavaVMInitArgs", partialDir + "javai.dll"}); }, ERROR_PROC_NOT_FOUND,
         [] { return rootWith(jvmKey("jvm1", "isNative=\njava2=\n", properties("jvm1", ""))); }},

        // Unregistration.
        {"unregister an in-process JVM", {{"/native", "/inproc", "jvm1", "jvm=" + jvmDll, "-Xa"}}, {"/unregister", "jvm1"},
         text("Unregistering jvm1...\n"), 0, [] { return rootWith(""); }},
        {"unregister an unknown name", {}, {"/unregister", "jvm2"},
         [] {
             // The three deletions are tried one after another and each failure is reported, so a
             // missing bridge key does not keep the ProgID from being removed. The exit code is
             // still 0.
             return "Unregistering jvm2...\n" + msg(10012, {root + "\\jvm2", error(ERROR_FILE_NOT_FOUND)}) +
                    msg(10012, {"jvm2\\CLSID", error(ERROR_FILE_NOT_FOUND)}) +
                    msg(10012, {"jvm2", error(ERROR_FILE_NOT_FOUND)});
         },
         0, nothing},
        {"unregister a bad name", {}, {"/unregister", "1x"}, [] { return msg(10000, {"1x"}); }, 0, nothing},
        {"unregister all", {{"jvm1", dcom}, {"/native", "jvm2"}}, {"/unregisterAll"},
         text("Unregistering jvm1...\nUnregistering jvm2...\n"), 0,
         [] { return rootWith("[" + root + "\\CLSIDs]\n[" + root + "\\jvms]\n"); }},
        {"unregister all without the root", {}, {"/unregAll"},
         [] { return msg(10008, {error(ERROR_FILE_NOT_FOUND)}) + "hResult: 2\n"; }, 0, nothing},

        // List.
        {"list without the root", {}, {"/list"}, [] { return msg(10011); }, 0, nothing},
        {"list of every mode",
         {{"jvm1", dcom, "java -jar s.jar", "min"}, {"/native", "jvm2"}, {"/native", "/inproc", "Jvm10", "jvm=" + jvmDll,
                                                                           "classpath=C:\\app", "main=a.B", "-Xa"}},
         {"/list"},
         [&] {
             // The JVMs come out in name order without regard to case, not in order of
             // registration: jvm1, Jvm10, jvm2. The class path is listed in its stored form as
             // OPTION0, not as the classpath= argument that was typed.
             return "\nRegistered JVMs:\n----------------\n"
                    "jvm1 " + dcom + " \"java -jar s.jar\" min\n\n"
                    "/native /inproc Jvm10 jvm=\"" + jvmDll + "\" main=\"a.B\" OPTION0=-Djava.class.path=C:\\app OPTION1=-Xa\n\n"
                    "/native jvm2\n\n";
         },
         0, nullptr},
    };

    // Each row starts clean, so rows can be added or moved freely. A failed ASSERT ends the whole
    // test, while a failed EXPECT goes on to the next row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clean();
        // The preparation is tied to the row by its description, so a change to that text must be
        // made here too. The foreign ProgID has a default value and no bridge key, and must
        // survive the refused registration.
        if (std::string(c.what) == "another program's ProgID") {
            ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "ZqOtherApp", REG_SZ, "Other", 0), ERROR_SUCCESS);
        }
        // Puts two keys under the root that are not JVMs. The command must neither announce nor
        // delete them, which the row's expected output and state check.
        if (std::string(c.what) == "unregister all") {
            HKEY key = nullptr;
            for (const char* sub : {"\\CLSIDs", "\\jvms"}) {
                ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (root + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                          nullptr, &key, nullptr),
                          ERROR_SUCCESS);
                RegCloseKey(key);
            }
        }
        // A refused registration exits with 0 as well, so this stops only on a system failure; the
        // row's expected state or listing shows whether the setup took hold.
        for (const Args& setup : c.setup) ASSERT_EQ(run(setup).code, 0);
        // Taken after the setup, since a row without a state function is compared with what the
        // setup made.
        std::string before = state();
        Result result = run(c.args);
        EXPECT_EQ(result.output, c.output());
        EXPECT_EQ(result.code, c.code);
        EXPECT_EQ(state(), c.state ? c.state() : before);
    }
}

TEST_F(Commands, ARegisteredNameKeepsItsFirstRegistration) {
    ASSERT_EQ(run({"/native", "jvm1"}).code, 0);
    // Uses the raw dump, because state() hides the GUID and a newly made one would go unnoticed.
    std::string first = zqtest::dumpKey(HKEY_LOCAL_MACHINE, root);
    // The launch command is new here, so a registration that was merely merged into the old key
    // would show up in the dump.
    Result again = run({"/native", "jvm1", "other.cmd"});
    EXPECT_EQ(again.output, msg(10014, {"jvm1"}));
    EXPECT_EQ(zqtest::dumpKey(HKEY_LOCAL_MACHINE, root), first);  // the same uuid too
}

TEST_F(Commands, BridgeSelfRegistrationComesFirst) {
    // BraxMk's own keys are there after any command, even the usage text.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "BraxMk.BraxoniaMoniker");
    // The key was deleted just before, so finding it now proves that this run, which only prints
    // the usage, created it.
    EXPECT_EQ(run({}).code, 0);
    EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, "BraxMk.BraxoniaMoniker"));

    // An empty bridge name makes the loader hook return null. The tool then stops with 1 and does
    // not go on to the command.
    Result missing = run({"/native", "jvm1"}, "");
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.output, msg(10001, {error(ERROR_MOD_NOT_FOUND)}));

    std::string stub = stubFolder("bridgestub") + "stubbridge.dll";
    // Gives the stub bridge a failing HRESULT, in hex, to return from its registration. It is
    // cleared right after the run because the variable belongs to the whole process and a later
    // test uses the same stub.
    SetEnvironmentVariableA("ZQ_STUB_BRIDGE_RESULT", "80004005");
    Result refused = run({"/native", "jvm1"}, stub);
    SetEnvironmentVariableA("ZQ_STUB_BRIDGE_RESULT", nullptr);
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.output, msg(10002, {error(static_cast<int>(0x80004005))}));
    // Covers both failed runs: neither got as far as registering jvm1.
    EXPECT_EQ(state(), noRoot);
}

// DCOM registration says when the system cannot make objref monikers, and registers all the same.
TEST_F(Commands, DcomRegistrationWarnsWithoutObjrefMonikers) {
    // One expected state for both halves, since the warnings must not change what is stored.
    const std::string registered =
        rootWith(jvmKey("jvm1", "binding=127.0.0.1[1350]\nuuid=<uuid>\n")) + progId("jvm1");
    // The loader hook reads this member at each load, so it takes effect in the next run.
    ole32 = "";
    Result missing = run({"jvm1", "127.0.0.1[1350]"});
    EXPECT_EQ(missing.output, msg(10003, {error(ERROR_MOD_NOT_FOUND)}));
    EXPECT_EQ(missing.code, 0);
    EXPECT_EQ(state(), registered);

    // Without this the second run would find jvm1 registered and print that refusal instead of the
    // warnings.
    clean();
    ole32 = zqtest::deliverablePath("BraxMk.dll");  // loads, but makes no objref monikers
    Result without = run({"jvm1", "127.0.0.1[1350]"});
    // When the library loads but gives no moniker, the warning consists of four texts in this
    // order; a library that does not load gives the single text 10003.
    EXPECT_EQ(without.output, msg(10004) + msg(10005) + msg(10006) + msg(10007));
    EXPECT_EQ(without.code, 0);
    EXPECT_EQ(state(), registered);
}

// Finds gaps in the resource library that the other tests might miss, as they build their expected
// texts from it. The last two checks compare with literal words for the same reason.
TEST_F(Commands, TheEnglishLibraryHoldsEveryText) {
    for (UINT id : {10000u, 10001u, 10002u, 10003u, 10004u, 10005u, 10006u, 10007u, 10008u, 10011u, 10012u, 10013u,
                    10014u, 10016u, 10017u, 10018u, 10019u, 10020u, 10021u, 10022u, 10023u, 10024u, 10025u, 10026u,
                    10027u}) {
        EXPECT_FALSE(zq::loadText(texts_, id).empty()) << id;
    }
    for (UINT id = 10028; id <= 10048; ++id) EXPECT_FALSE(zq::loadText(texts_, id).empty()) << id;
    EXPECT_EQ(msg(10014, {"jvm1"}), "The name jvm1 is already registered; unregister it first.\n");
    EXPECT_NE(usage().find("vmregistrarcli 64.00:"), std::string::npos);
}

#ifndef _WIN32
// A registry that cannot be written: every registration ends with the system's code,
// the DCOM one included.
TEST_F(Commands, RegistryFailuresEndWithTheSystemCode) {
    // The stub takes the bridge's place because the real one writes its own keys when it
    // registers, and would fail before the command is reached.
    std::string stub = stubFolder("bridgestub") + "stubbridge.dll";
    const char* saved = std::getenv("ZQ_REGISTRY");
    // Copied before the variable is changed, because setenv may invalidate the pointer from
    // getenv. After that the pointer serves only to tell an unset variable from an empty one.
    std::string previous = saved != nullptr ? saved : "";
    // /dev/null is not a folder, so nothing can be created below it, whatever rights the user
    // running the test has.
    setenv("ZQ_REGISTRY", "/dev/null/registry", 1);
    Result dcom = run({"jvm1", "127.0.0.1[1]"}, stub);
    Result native = run({"/native", "jvm1"}, stub);
    Result inproc = run({"/native", "/inproc", "jvm1"}, stub);
    // Restored before any check, so that the cleaning in TearDown works on the usual registry
    // again.
    if (saved != nullptr) {
        setenv("ZQ_REGISTRY", previous.c_str(), 1);
    } else {
        unsetenv("ZQ_REGISTRY");
    }
    for (const Result* r : {&dcom, &native, &inproc}) {
        EXPECT_EQ(r->code, ERROR_CANTOPEN);
        // Looks for the message within the output, so that other texts printed before the failure,
        // such as DCOM warnings, do not matter.
        EXPECT_NE(r->output.find(msg(10020, {error(ERROR_CANTOPEN)})), std::string::npos) << r->output;
    }
}
#endif

}  // namespace
