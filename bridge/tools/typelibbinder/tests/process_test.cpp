// typelibbinder.exe as a process under Wine with the real registry, oleaut32 and BraxMk
// beside it, over widl-built type libraries for 32-bit and 64-bit systems: what each form
// leaves, by reg export against an expected file (paths masked), the clean-up of earlier
// runs, bad input that changes nothing, and whole 32-bit exit codes.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <zq_test/reg_file.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>
#include <zq_test/windows_process.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string program = zqtest::deliverablePath("typelibbinder.exe");
const std::string fixtures = zqtest::testProgramFolder() + "typelibbinder\\";
const std::string clsids = "SOFTWARE\\Orvik\\BraxMkr\\CLSIDs\\";

// One fixture library: its file, its GUIDs (library, interface, Hello, Greeter), its ProgIDs.
struct Library {
    std::string file;
    std::string base;
    std::string guid(int last) const {
        char text[64];
        std::snprintf(text, sizeof text, "{3C7B1E20-5A4D-4F61-8B2E-0D9C11E0%s%02d}", kind, last);
        return text;
    }
    const char* kind;
    std::string libraryId() const { return guid(0); }
    std::string hello() const { return guid(2); }
    std::string greeter() const { return guid(3); }
    std::vector<std::string> keys() const {  // everything a registration with a JVM writes
        std::vector<std::string> keys;
        for (const std::string& c : {hello(), greeter()}) keys.push_back("HKCR\\CLSID\\" + c);
        for (const char* name : {"Hello", "Greeter"}) {
            keys.push_back("HKCR\\" + base + "." + name);
            keys.push_back("HKCR\\" + base + "." + name + ".1");
        }
        for (const std::string& c : {hello(), greeter()}) keys.push_back("HKLM\\" + clsids + c);
        keys.push_back("HKCR\\TypeLib\\" + libraryId());
        return keys;
    }
};
const Library win32{fixtures + "zqbinder32.tlb", "zqbinder32", "32"};
const Library win64{fixtures + "zqbinder64.tlb", "zqbinder64", "64"};

// A class as progidbinder writes it, and one that is no bridge class but names a library.
const std::string progIdStyleClass = "{3C7B1E20-5A4D-4F61-8B2E-0D9C11E099A1}";
const std::string foreignClass = "{3C7B1E20-5A4D-4F61-8B2E-0D9C11E099A2}";
// Before the fixture classes in the walk ("0" sorts before "3").
const std::string lockedClass = "{0C7B1E20-5A4D-4F61-8B2E-0D9C11E099A3}";
const std::string unreadableClass = "{0C7B1E20-5A4D-4F61-8B2E-0D9C11E099A4}";

const std::string usage =
    "typelibbinder.exe 64.00\n\nUsage: typelibbinder typelib jvmid\n       typelibbinder /unregister typelib\n"
    "       typelibbinder /unregisterall\n\ntypelib is the type library to be registered/unregistered\n"
    "jvmid is a JVM registered using the 'vmregistrar' command\n\n";
const std::string succeeded = "Typelibbinder succeeded.";
const std::string askGreeter = "Java class for COM class Greeter? ";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

HKEY rootOf(const std::string& key) { return key.rfind("HKLM\\", 0) == 0 ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT; }
std::string pathOf(const std::string& key) { return key.substr(5); }

bool exists(const std::string& key) { return zqtest::keyExists(rootOf(key), pathOf(key)); }

// Denies DELETE on a key to everyone; with keepGrants the key's own grants stay (it can
// be read), without them nothing is granted (it cannot even be opened).
DWORD denyDelete(const std::string& path, bool keepGrants) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, READ_CONTROL | WRITE_DAC, &key) != ERROR_SUCCESS) return 1;
    PACL granted = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (keepGrants) {
        GetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, &granted, nullptr,
                        &descriptor);
    }
    EXPLICIT_ACCESSA deny{};
    BuildExplicitAccessWithNameA(&deny, const_cast<char*>("EVERYONE"), DELETE, DENY_ACCESS, NO_INHERITANCE);
    PACL acl = nullptr;
    DWORD set = SetEntriesInAclA(1, &deny, granted, &acl);
    if (set == ERROR_SUCCESS) {
        set = SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
    }
    LocalFree(acl);
    LocalFree(descriptor);
    RegCloseKey(key);
    return set;
}

void unlock(const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS) return;
    SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                    nullptr, nullptr, nullptr);
    RegCloseKey(key);
}

class TypeLibBinder : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    static void clean() {
        for (const Library* library : {&win32, &win64}) {
            for (const std::string& key : library->keys()) RegDeleteTreeA(rootOf(key), pathOf(key).c_str());
            RegDeleteTreeA(HKEY_CLASSES_ROOT, ("Interface\\" + library->guid(1)).c_str());
        }
        for (const std::string& c : {progIdStyleClass, foreignClass, lockedClass, unreadableClass}) {
            unlock("CLSID\\" + c);
            RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + c).c_str());
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, (clsids + c).c_str());
        }
        RegDeleteTreeA(HKEY_CLASSES_ROOT, "ZqProgIdStyle");
    }

    // The machine's paths in a registration of the library, in the order they are masked.
    static zqtest::RegFillIns pathsOf(const Library& library) {
        std::string folder = fixtures;
        folder.pop_back();
        return {{"{BRAXMK}", zqtest::deliverablePath("BraxMk.dll")}, {"{TYPELIB}", library.file}, {"{FOLDER}", folder}};
    }

    // What a registration of the library left, with its paths masked.
    static std::string exported(const Library& library) {
        std::string text;
        for (const std::string& key : library.keys()) text += zqtest::regExport(key);
        return zqtest::maskRegScript(text, pathsOf(library));
    }

    static std::string dumped(const Library& library) {
        std::string text;
        for (const std::string& key : library.keys()) text += zqtest::dumpKey(rootOf(key), pathOf(key));
        return text;
    }

    static void expectNothingOf(const Library& library) {
        for (const std::string& key : library.keys()) EXPECT_FALSE(exists(key)) << key;
    }
};

// Registration with a JVM: the class whose help string names its Java class is taken
// without a question, the other one asked for; a second run starts clean; /unregister
// takes everything away; /unregister of a library never registered succeeds.
TEST_F(TypeLibBinder, RegistersRegistersAgainAndUnregisters) {
    zqtest::ProcessOutcome first = zqtest::runProcess(program, quoted(win32.file) + " jvm1", {}, "org.zq.Greeter\n");
    EXPECT_EQ(first.code, 0u);
    EXPECT_EQ(first.output, askGreeter + succeeded);
    const std::string expected = readFile(fixtures + "registered.reg");
    EXPECT_EQ(exported(win32), expected);

    const std::string stale = "CLSID\\" + win32.hello() + "\\Stale";
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, stale.c_str(), REG_SZ, "old", 0), ERROR_SUCCESS);
    zqtest::ProcessOutcome second = zqtest::runProcess(program, quoted(win32.file) + " jvm1", {}, "  org.zq.Greeter ");
    EXPECT_EQ(second.code, 0u);
    EXPECT_EQ(second.output, askGreeter + succeeded);
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, stale));
    EXPECT_EQ(exported(win32), expected);

    zqtest::ProcessOutcome removed = zqtest::runProcess(program, "/UNREGISTER " + quoted(win32.file));
    EXPECT_EQ(removed.code, 0u);
    EXPECT_EQ(removed.output, succeeded);
    expectNothingOf(win32);

    zqtest::ProcessOutcome never = zqtest::runProcess(program, "/unregister " + quoted(win32.file));
    EXPECT_EQ(never.code, 0u);
    EXPECT_EQ(never.output, succeeded);
    expectNothingOf(win32);

    // Without a JVM name only the library is registered.
    zqtest::ProcessOutcome libraryOnly = zqtest::runProcess(program, quoted(win32.file));
    EXPECT_EQ(libraryOnly.code, 0u);
    EXPECT_EQ(libraryOnly.output, succeeded);
    EXPECT_TRUE(exists("HKCR\\TypeLib\\" + win32.libraryId()));
    EXPECT_FALSE(exists("HKCR\\CLSID\\" + win32.hello()));
}

// A library for 64-bit systems only: its classes are removed by /unregisterall with every
// other bridge class (progidbinder's too, its ProgID left), its type library entry is not
// (the clean-up reads only the 32-bit entry); a class that is no bridge class stays.
TEST_F(TypeLibBinder, UnregisterAllTakesEveryBridgeClassAndNoWin64Library) {
    zqtest::ProcessOutcome registered = zqtest::runProcess(program, quoted(win64.file) + " jvm1", {}, "org.zq.Greeter");
    EXPECT_EQ(registered.code, 0u);
    EXPECT_EQ(registered.output, askGreeter + succeeded);
    EXPECT_TRUE(exists("HKCR\\TypeLib\\" + win64.libraryId() + "\\1.0\\0\\win64"));
    EXPECT_FALSE(exists("HKCR\\TypeLib\\" + win64.libraryId() + "\\1.0\\0\\win32"));

    const std::string description = "Java class org.zq.Other (via Braxonia)";
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + progIdStyleClass).c_str(), REG_SZ, description.c_str(), 0),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, "ZqProgIdStyle\\CLSID", REG_SZ, progIdStyleClass.c_str(), 0),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueA(HKEY_LOCAL_MACHINE, (clsids + progIdStyleClass).c_str(), REG_SZ, "jvm1:org.zq.Other", 0),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + foreignClass).c_str(), REG_SZ, "Some class", 0),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + foreignClass + "\\TypeLib").c_str(), REG_SZ,
                           win64.file.c_str(), 0),
              ERROR_SUCCESS);

    zqtest::ProcessOutcome all = zqtest::runProcess(program, "/unregisterall ignored");
    EXPECT_EQ(all.code, 0u);
    EXPECT_EQ(all.output, "");
    for (const std::string& key : win64.keys()) {
        EXPECT_EQ(exists(key), key == "HKCR\\TypeLib\\" + win64.libraryId()) << key;
    }
    EXPECT_FALSE(exists("HKCR\\CLSID\\" + progIdStyleClass));
    EXPECT_FALSE(exists("HKLM\\" + clsids + progIdStyleClass));
    EXPECT_TRUE(exists("HKCR\\ZqProgIdStyle"));
    EXPECT_TRUE(exists("HKCR\\CLSID\\" + foreignClass + "\\TypeLib"));

    zqtest::ProcessOutcome removed = zqtest::runProcess(program, "/unregister " + quoted(win64.file));
    EXPECT_EQ(removed.code, 0u);
    EXPECT_FALSE(exists("HKCR\\TypeLib\\" + win64.libraryId()));
}

// The expected script with this machine's paths filled in and replayed leaves the keys and
// values the tool left (the Linux build's client of these classes stands on such a replay).
TEST_F(TypeLibBinder, TheExpectedScriptReplayedLeavesWhatTheToolLeft) {
    ASSERT_EQ(zqtest::runProcess(program, quoted(win32.file) + " jvm1", {}, "org.zq.Greeter\n").code, 0u);
    const std::string left = dumped(win32);
    clean();
    const std::string script = readFile(fixtures + "registered.reg");
    EXPECT_EQ(zqtest::replayRegScript(zqtest::fillRegScript(script, pathsOf(win32))), "");
    EXPECT_EQ(dumped(win32), left);
    EXPECT_EQ(exported(win32), script);

    // A line it does not understand is refused, and named.
    EXPECT_EQ(zqtest::replayRegScript("[HKEY_CLASSES_ROOT\\CLSID\\" + win32.hello() + "]\n\"v\"=dword:00000001\n"),
              "\"v\"=dword:00000001");
    EXPECT_EQ(zqtest::replayRegScript("[HKEY_NOWHERE\\Zq]\n"), "[HKEY_NOWHERE\\Zq]");
}

// A relative path is registered, and later matched by the clean-up, as its full path.
TEST_F(TypeLibBinder, ARelativePathIsTheFullPath) {
    zqtest::ProcessOutcome registered =
        zqtest::runProcess(program, "zqbinder32.tlb jvm1", fixtures, "org.zq.Greeter\n");
    EXPECT_EQ(registered.code, 0u);
    char library[MAX_PATH] = {};
    LONG size = sizeof library;
    RegQueryValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + win32.hello() + "\\TypeLib").c_str(), library, &size);
    EXPECT_EQ(std::string(library), win32.file);
    EXPECT_EQ(exported(win32), readFile(fixtures + "registered.reg"));

    zqtest::ProcessOutcome removed = zqtest::runProcess(program, "/unregister zqbinder32.tlb", fixtures);
    EXPECT_EQ(removed.code, 0u);
    expectNothingOf(win32);
}

// Bad input: the text and exit code of each, and nothing written or removed.
TEST_F(TypeLibBinder, BadInputChangesNothing) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string notALibrary = std::string(temp) + "zq-not-a-library.tlb";
    {
        std::ofstream out(notALibrary, std::ios::binary);
        out << "not a type library\n";
    }
    const std::string missing = fixtures + "none.tlb";
    const std::string tooLong = fixtures + std::string(300, 'x') + ".tlb";
    const std::string invalid = "Invalid path or file name. The type library could not be loaded.\n";
    struct Row {
        const char* what;
        std::string arguments;
        std::string input;
        DWORD code;
        std::string output;
    };
    const Row rows[] = {
        {"no argument", "", "", 0, usage},
        {"/?", "/? " + quoted(win32.file), "", 0, usage},
        {"/unregister alone", "/unregister", "", 0, usage},
        {"three arguments", quoted(win32.file) + " jvm1 more", "", 0, usage},
        {"a missing file", quoted(missing) + " jvm1", "", 0x80029C4Au,
         "Error loading " + missing + ": Unknown error (0x80029c4a)\n" + invalid},
        {"a file that is no type library", quoted(notALibrary) + " jvm1", "", 0x80029C4Au,
         "Error loading " + notALibrary + ": Unknown error (0x80029c4a)\n" + invalid},
        {"a path over 259 characters", quoted(tooLong), "", ERROR_FILENAME_EXCED_RANGE,
         "Error loading " + tooLong + ": Unknown error (0xce)\n"},
        {"the end of input at the question", quoted(win32.file) + " jvm1", "", ERROR_HANDLE_EOF,
         askGreeter + "\nThe input ended before the Java class of Greeter was given; nothing was registered.\n"},
        {"a Java class over 997 characters", quoted(win32.file) + " jvm1", std::string(998, 'c'),
         ERROR_INVALID_PARAMETER,
         askGreeter + "The Java class " + std::string(998, 'c') +
             " is longer than 997 characters; nothing was registered.\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        zqtest::ProcessOutcome run = zqtest::runProcess(program, row.arguments, {}, row.input);
        EXPECT_EQ(run.code, row.code);
        EXPECT_EQ(run.output, row.output);
        expectNothingOf(win32);
    }
    DeleteFileA(notALibrary.c_str());
}

// BraxMk is taken from the program's own folder only: without it there, registration
// with a JVM fails with the loader's code before anything is written, even with a
// BraxMk.dll in the current folder.
TEST_F(TypeLibBinder, WithoutBraxMkBesideItNothingIsRegistered) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string alone = std::string(temp) + "zq-typelibbinder-alone\\";
    const std::string planted = std::string(temp) + "zq-typelibbinder-planted\\";
    const std::string strings = "typelibbinder\\toolstrings\\International\\English\\";
    for (const std::string& folder : {alone, alone + "typelibbinder\\", alone + "typelibbinder\\toolstrings\\",
                                      alone + "typelibbinder\\toolstrings\\International\\", alone + strings, planted}) {
        CreateDirectoryA(folder.c_str(), nullptr);
    }
    ASSERT_TRUE(CopyFileA(program.c_str(), (alone + "typelibbinder.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA(zqtest::deliverablePath(strings + "toolstrings.dll").c_str(),
                          (alone + strings + "toolstrings.dll").c_str(), FALSE));
    for (const char* file : {"BraxMk.dll", "nativeinvoke.dll"}) {
        ASSERT_TRUE(CopyFileA(zqtest::deliverablePath(file).c_str(), (planted + file).c_str(), FALSE));
    }
    zqtest::ProcessOutcome run = zqtest::runProcess(alone + "typelibbinder.exe", quoted(win32.file) + " jvm1", planted);
    EXPECT_EQ(run.code, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(run.output.rfind("LoadLibrary on BraxMk.dll failed: ", 0), 0u) << run.output;
    EXPECT_NE(run.output.find(" (0x7e)\n"), std::string::npos) << run.output;
    expectNothingOf(win32);

    DeleteFileA((alone + "typelibbinder.exe").c_str());
    DeleteFileA((alone + strings + "toolstrings.dll").c_str());
    for (const char* file : {"BraxMk.dll", "nativeinvoke.dll"}) DeleteFileA((planted + file).c_str());
    for (const std::string& folder : {alone + strings, alone + "typelibbinder\\toolstrings\\International\\",
                                      alone + "typelibbinder\\toolstrings\\", alone + "typelibbinder\\", alone,
                                      planted}) {
        RemoveDirectoryA(folder.c_str());
    }
}

// Bridge classes of the library that this account may not delete, one that it may not
// even read, before the fixture's classes in the walk: the clean-up passes each (no
// loop, no early end) and removes the classes after them.
TEST_F(TypeLibBinder, KeysThatCannotBeDeletedOrReadArePassed) {
    for (const std::string& c : {lockedClass, unreadableClass}) {
        const std::string path = "CLSID\\" + c;
        ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, path.c_str(), REG_SZ, "Java class org.zq.Locked (via Braxonia)", 0),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, (path + "\\TypeLib").c_str(), REG_SZ, win32.file.c_str(), 0),
                  ERROR_SUCCESS);
        ASSERT_EQ(denyDelete(path, c == lockedClass), static_cast<DWORD>(ERROR_SUCCESS));
    }

    zqtest::ProcessOutcome registered = zqtest::runProcess(program, quoted(win32.file) + " jvm1", {}, "org.zq.Greeter");
    EXPECT_EQ(registered.code, 0u);
    EXPECT_EQ(registered.output, askGreeter + succeeded);
    zqtest::ProcessOutcome removed = zqtest::runProcess(program, "/unregister " + quoted(win32.file));
    EXPECT_EQ(removed.code, 0u);
    EXPECT_EQ(removed.output, succeeded);
    expectNothingOf(win32);

    for (const std::string& c : {lockedClass, unreadableClass}) unlock("CLSID\\" + c);
    EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, "CLSID\\" + lockedClass));
    EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, "CLSID\\" + unreadableClass));
}

// The English library: the fourteen texts as one string-table block in US English, at
// the path the resource search's folder form gives for typelibbinder.
TEST(ToolStrings, FourteenTextsInOneUsEnglishBlock) {
    HMODULE strings = LoadLibraryExA(
        zqtest::deliverablePath("typelibbinder\\toolstrings\\International\\English\\toolstrings.dll").c_str(), nullptr,
        LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(strings, nullptr);
    std::vector<ULONG_PTR> blocks;
    EnumResourceNamesA(
        strings, RT_STRING,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR found) -> BOOL {
            reinterpret_cast<std::vector<ULONG_PTR>*>(found)->push_back(reinterpret_cast<ULONG_PTR>(name));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&blocks));
    EXPECT_EQ(blocks, std::vector<ULONG_PTR>{10000 / 16 + 1});
    std::vector<WORD> languages;
    EnumResourceLanguagesA(
        strings, RT_STRING, MAKEINTRESOURCEA(10000 / 16 + 1),
        [](HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR found) -> BOOL {
            reinterpret_cast<std::vector<WORD>*>(found)->push_back(language);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&languages));
    EXPECT_EQ(languages, std::vector<WORD>{1033});
    const char* const texts[] = {
        "typelibbinder.exe 64.00\n\nUsage: typelibbinder typelib jvmid\n",
        "       typelibbinder /unregister typelib\n",
        "       typelibbinder /unregisterall\n\n",
        "typelib is the type library to be registered/unregistered\n",
        "jvmid is a JVM registered using the 'vmregistrar' command\n\n",
        "Error loading %1: %2 (0x%3!x!)\n",
        "Error getting the type library attributes: %1 (0x%2!x!)\n",
        "Error unregistering the type library: %1 (0x%2!x!)\n",
        "Error registering the type library: 0x%1!x!\n",
        "LoadLibrary on BraxMk.dll failed: %1 (0x%2!x!)\n",
        "Error calling GetModuleFileName(): %1 (0x%2!x!)\n",
        "Error doing RegSetValue on HKEY_CLASSES_ROOT\\%1: %2 (0x%3!x!)\n",
        "Error opening HKEY_CLASSES_ROOT\\%1: %2 (0x%3!x!)\n",
        "Java class for COM class %1? ",
    };
    for (UINT id = 9999; id <= 10015; ++id) {
        char text[512] = {};
        int length = LoadStringA(strings, id, text, sizeof text);
        if (id < 10000 || id > 10013) {
            EXPECT_EQ(length, 0) << id;
        } else {
            EXPECT_EQ(std::string(text, static_cast<size_t>(length)), texts[id - 10000]) << id;
        }
    }
    FreeLibrary(strings);
}

}  // namespace
