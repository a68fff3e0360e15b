// progidbinder's command lines in-process with the real BraxMk and its English texts:
// natively over the layer's registry and under Wine over the real one.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>

#include <string>
#include <vector>

#include "progid_binder.h"

namespace {

using Args = std::vector<std::string>;

const std::string progId = "ZqBinderTest";
const std::string clsids = "SOFTWARE\\Orvik\\BraxMkr\\CLSIDs";
// Expected below Implemented Categories when, and only when, the switch /marksafe was given.
const std::string safeCategory = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}";

struct Result {
    int code;
    std::string output;
};

// Each test starts and ends with clean(), so keys left by a failed or broken-off test cannot reach
// the next one. The text library is loaded once for the whole suite and shared through texts_.
class Commands : public testing::Test {
protected:
    static void SetUpTestSuite() {
        texts_ = LoadLibraryExA(zqtest::deliverablePath("progidbinderenglishtoolstrings.dll").c_str(), nullptr,
                                LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite() { FreeLibrary(texts_); }
    void SetUp() override {
        // Checked here and not at the load: a fatal failure in SetUp keeps the test body from
        // running, so run() does not get a null library.
        ASSERT_NE(texts_, nullptr);
        clean();
    }
    void TearDown() override { clean(); }

    static void clean() {
        for (const std::string& name : {progId, progId + ".1", std::string("ZqOther"), std::string("ZqOther.1")}) {
            // The identifier has to be read before the ProgID is deleted, since clean() has no
            // other way from the name to its class key and its mapping.
            std::string id = classIdOf(name);
            // With an empty id the paths would end at "CLSID\" and "CLSIDs\" and no longer name
            // one class, so both deletions are left out.
            if (!id.empty()) {
                RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + id).c_str());
                RegDeleteTreeA(HKEY_LOCAL_MACHINE, (clsids + "\\" + id).c_str());
            }
            RegDeleteTreeA(HKEY_CLASSES_ROOT, name.c_str());
        }
        // Tests write this class by hand and no ProgID key points to it, so the loop above cannot
        // find it.
        RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + fixedClass).c_str());
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, (clsids + "\\" + fixedClass).c_str());
    }

    // Reads the default value of the ProgID's CLSID subkey. A missing key, or a text that does not
    // fit in 256 bytes, gives an empty string.
    static std::string classIdOf(const std::string& name) {
        char buffer[256] = {};
        LONG size = sizeof buffer;
        if (RegQueryValueA(HKEY_CLASSES_ROOT, (name + "\\CLSID").c_str(), buffer, &size) != ERROR_SUCCESS) return {};
        return buffer;
    }

    // Puts the program name in front, because the tool counts args[0] as the program, and collects
    // the output in memory. Carriage returns are dropped so that expected texts can use plain \n.
    // Another folder than the default moves the place where BraxMk.dll is looked for.
    Result run(Args args, const std::string& folder = zqtest::deliverablePath("")) {
        args.insert(args.begin(), "progidbinder");
        progidbinder::Environment env;
        env.texts = texts_;
        std::string output;
        env.write = [&](const std::string& text) { output += text; };
        env.bridgeFolder = folder;
        int code = progidbinder::run(args, env);
        std::string plain;
        for (char c : output) {
            if (c != '\r') plain += c;
        }
        return {code, plain};
    }

    // Everything one registration touches, as one text.
    static std::string registered(const std::string& id, const std::string& name = progId) {
        // The order of these four dumps is the order in which expected() builds its text; change
        // both together.
        return zqtest::dumpKey(HKEY_CLASSES_ROOT, name) + zqtest::dumpKey(HKEY_CLASSES_ROOT, name + ".1") +
               zqtest::dumpKey(HKEY_CLASSES_ROOT, "CLSID\\" + id) +
               zqtest::dumpKey(HKEY_LOCAL_MACHINE, clsids + "\\" + id);
    }
    static bool goneAll(const std::string& id) {
        return !zqtest::keyExists(HKEY_CLASSES_ROOT, progId) && !zqtest::keyExists(HKEY_CLASSES_ROOT, progId + ".1") &&
               !zqtest::keyExists(HKEY_CLASSES_ROOT, "CLSID\\" + id) &&
               !zqtest::keyExists(HKEY_LOCAL_MACHINE, clsids + "\\" + id);
    }

    // CurVer stands only under the unversioned ProgID and names the versioned one; both lead to
    // the same id. Each key is a line with its path in brackets, followed by "@=" and the default
    // value if it has one.
    static std::string expected(const std::string& id, bool safe) {
        const std::string description = "Java class jvm1:org.zq.Hello (via Braxonia)";
        std::string text = "[" + progId + "]\n@=" + description + "\n[" + progId + "\\CLSID]\n@=" + id + "\n[" +
                           progId + "\\CurVer]\n@=" + progId + ".1\n";
        text += "[" + progId + ".1]\n@=" + description + "\n[" + progId + ".1\\CLSID]\n@=" + id + "\n";
        text += "[CLSID\\" + id + "]\n@=" + description + "\n";
        // "Implemented Categories" carries no default value, while the category below it has an
        // empty one, hence the single "@=".
        if (safe) text += "[CLSID\\" + id + "\\Implemented Categories]\n[CLSID\\" + id + "\\Implemented Categories\\" +
                          safeCategory + "]\n@=\n";
        text += "[CLSID\\" + id + "\\InprocServer32]\n@=" + zqtest::deliverablePath("BraxMk.dll") + "\n";
        text += "[" + clsids + "\\" + id + "]\n@=jvm1:org.zq.Hello\n";
        return text;
    }

    static inline HMODULE texts_ = nullptr;
    static inline const std::string fixedClass = "{0B0C0D0E-1111-2222-3333-444455556666}";
};

TEST_F(Commands, RegistersAClassUnderTheProgIdAndItsVersion) {
    for (bool safe : {false, true}) {
        clean();
        Args args = safe ? Args{"/MARKSAFE", progId, "jvm1:org.zq.Hello"} : Args{progId, "jvm1:org.zq.Hello"};
        Result r = run(args);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.output, "");
        std::string id = classIdOf(progId);
        // 32 hex digits, 4 hyphens and 2 braces make 38 characters.
        ASSERT_EQ(id.size(), 38u) << id;
        EXPECT_EQ(classIdOf(progId + ".1"), id);
        EXPECT_EQ(registered(id), expected(id, safe));

        // A second registration is refused and changes nothing.
        std::string before = registered(id);
        // A different class is asked for, so that an overwritten mapping would show in the
        // comparison below.
        Result again = run({progId, "jvm2:org.zq.Other"});
        EXPECT_EQ(again.code, 0);
        EXPECT_EQ(again.output, progId + " is already registered; unregister it first.\n");
        EXPECT_EQ(registered(id), before);
    }
}

TEST_F(Commands, AnExistingVersionedProgIdIsRefusedToo) {
    // Planting just the versioned key proves that both names are checked before the first write:
    // the plain ProgID must not appear.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, (progId + ".1").c_str(), REG_SZ, "other", 5), ERROR_SUCCESS);
    Result r = run({progId, "jvm1:org.zq.Hello"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, progId + ".1 is already registered; unregister it first.\n");
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, progId));
}

TEST_F(Commands, UnregisterRemovesWhatRegistrationWroteAndNothingElse) {
    ASSERT_EQ(run({"/marksafe", progId, "jvm1:org.zq.Hello"}).code, 0);
    ASSERT_EQ(run({"ZqOther", "jvm1:org.zq.Other"}).code, 0);
    // Read now, because after unregistration the ProgID no longer leads to the identifier.
    std::string id = classIdOf(progId);
    const std::string otherId = classIdOf("ZqOther");
    std::string other = registered(otherId, "ZqOther");

    Result r = run({"/Unregister", progId});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_TRUE(goneAll(id));
    EXPECT_EQ(registered(otherId, "ZqOther"), other);

    // A ProgID whose mapping is already gone: reported, the keys stay.
    ASSERT_EQ(run({progId, "jvm1:org.zq.Hello"}).code, 0);
    id = classIdOf(progId);
    // Only the mapping goes; the failure to delete it must stop the run before the keys in
    // HKEY_CLASSES_ROOT are touched.
    ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, (clsids + "\\" + id).c_str()), ERROR_SUCCESS);
    Result gone = run({"/unregister", progId});
    EXPECT_EQ(gone.code, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(gone.output, "RegDeleteKey failed for " + clsids + "\\" + id + ": No such file or directory\n");
    EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, progId));
    EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, "CLSID\\" + id));

    Result unknown = run({"/unregister", "ZqNeverRegistered"});
    EXPECT_EQ(unknown.code, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(unknown.output, "RegQueryValue failed for ZqNeverRegistered\\CLSID: No such file or directory\n");
}

TEST_F(Commands, AProgIdWithoutABracedClassIdRemovesNothing) {
    // An empty CLSID would otherwise name HKEY_CLASSES_ROOT\CLSID itself.
    for (const char* value : {"", "{not-a-class}", "..\\Interface"}) {
        clean();
        // RegSetValueA creates the missing ProgID key on the way and takes the length from the
        // text itself, so 0 will do.
        ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, (progId + "\\CLSID").c_str(), REG_SZ, value, 0), ERROR_SUCCESS);
        Result r = run({"/unregister", progId});
        EXPECT_EQ(r.code, ERROR_INVALID_DATA) << value;
        EXPECT_EQ(r.output, "The ProgID " + progId + " names no class identifier in braces (" + value +
                                "); nothing was removed.\n");
        EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, progId + "\\CLSID"));
        EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, "CLSID"));
    }
}

TEST_F(Commands, ListsMappedClassesWithTheirProgIds) {
    ASSERT_EQ(run({progId, "jvm1:org.zq.Hello"}).code, 0);
    std::string id = classIdOf(progId);
    // A class as typelibbinder writes it: its class key names the ProgID.
    ASSERT_EQ(RegSetValueA(HKEY_LOCAL_MACHINE, (clsids + "\\" + fixedClass).c_str(), REG_SZ, "jvm2:a.B", 0),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + fixedClass + "\\ProgId").c_str(), REG_SZ, "lib.B", 0),
              ERROR_SUCCESS);
    Result r = run({"/list"});
    EXPECT_EQ(r.code, 0);
    // The leading \n ties the identifier to the start of a line. This entry shows the versioned
    // ProgID; the one below takes its name from the class's ProgId key.
    EXPECT_NE(r.output.find("\n" + id + "\n\tjvm1:org.zq.Hello\n\t" + progId + ".1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("\n" + fixedClass + "\n\tjvm2:a.B\n\tlib.B\n"), std::string::npos) << r.output;

    // A display name too long for the list's 256 bytes is not shown.
    ASSERT_EQ(RegSetValueA(HKEY_LOCAL_MACHINE, (clsids + "\\" + fixedClass).c_str(), REG_SZ,
                           ("jvm2:" + std::string(251, 'x')).c_str(), 0),
              ERROR_SUCCESS);
    // "jvm2:" and 251 letters make 256 characters, which with the terminating zero need 257 bytes.
    // The whole entry is left out, its identifier too.
    EXPECT_EQ(run({"/list"}).output.find(fixedClass), std::string::npos);
}

TEST_F(Commands, BadCommandLinesShowTheUsageOrAreRefused) {
    const std::string usageStart = "progidbinder: makes a Java class creatable";
    for (const Args& args : {Args{}, Args{"/?"}, Args{"/h"}, Args{"/HELP"}, Args{progId}, Args{"/marksafe", progId},
                             Args{progId, "/x"}, Args{"/list", "extra"}, Args{"/unregister"}, Args{"/other", "a", "b"},
                             Args{"a", "b", "c", "d"}}) {
        Result r = run(args);
        // Wrong counts and unknown switches end with 0 too, as a request for help does.
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.output.rfind(usageStart, 0), 0u) << r.output;
    }
    const std::string tooLong(1016, 'P');
    const std::string refused = "' cannot be used: a ProgID has at most 1015 characters and no backslash, a class at "
                                "most 997 characters.\n";
    struct Case {
        Args args;
        std::string shown;
    };
    // Each case is just over a limit or holds a backslash: 1016 characters against 1015, and 5 +
    // 993 = 998 against 997. The second field is the argument the message must quote.
    for (const Case& c : {Case{{tooLong, "jvm1:a.B"}, tooLong}, Case{{"CLSID\\{x}", "jvm1:a.B"}, "CLSID\\{x}"},
                          Case{{progId, "jvm1:" + std::string(993, 'c')}, "jvm1:" + std::string(993, 'c')},
                          Case{{"/unregister", "CLSID\\{x}"}, "CLSID\\{x}"}}) {
        Result r = run(c.args);
        EXPECT_EQ(r.code, ERROR_INVALID_PARAMETER);
        EXPECT_EQ(r.output, "'" + c.shown + refused);
    }
    // At the limits the tool tries (the registry itself refuses key names this long).
    Result atLimit = run({std::string(1015, 'P'), "jvm1:" + std::string(992, 'c')});
    // 1015 and 5 + 992 = 997 characters pass the tool's own check, so the failure below comes from
    // the registry write.
    EXPECT_EQ(atLimit.output.find(refused), std::string::npos) << atLimit.output;
    EXPECT_EQ(atLimit.output.rfind("RegSetValue failed for PPP", 0), 0u) << atLimit.output;
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, progId));
}

TEST_F(Commands, WithoutBraxMkInItsFolderRegistrationFails) {
    Result r = run({progId, "jvm1:org.zq.Hello"}, zqtest::testProgramFolder());
    // run() returns an int, in which E_FAIL is negative; the cast compares its 32 bits.
    EXPECT_EQ(static_cast<unsigned>(r.code), 0x80004005u);
    EXPECT_EQ(r.output.rfind("The bridge library BraxMk.dll could not be loaded (", 0), 0u) << r.output;
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, progId));
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, progId + ".1"));
}

}  // namespace
