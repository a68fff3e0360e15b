// surrogatebinder.exe as a process under Wine with the real registry and regsvr32: fixture
// servers that name themselves by full path, short path or bare name; what a run leaves,
// by reg export against an expected file (the fixture folder masked), the list,
// unregistration and whole 32-bit exit codes.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>
#include <zq_test/windows_process.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const std::string program = zqtest::deliverablePath("surrogatebinder.exe");
const std::string fixtures = zqtest::testProgramFolder() + "surrogatebinder\\";
const std::string surrogate = "ZqSurrogate";

// The fixture servers in the order of their class numbers (two classes each).
enum Fixture { FullPath, ShortPath, BareShortName, BareLongName, Fails, fixtureCount };
const char* const fixtureNames[] = {"fullpath", "shortpath", "bareshortname", "barelongname", "fails"};

std::string dll(Fixture f) { return fixtures + "zqsurrogate_" + fixtureNames[f] + ".dll"; }

std::string classOf(Fixture f, int which) {
    char text[64];
    std::snprintf(text, sizeof text, "{5A3E0C70-6D2B-4E55-9C1A-7B2F000000%02d}", f * 2 + which);
    return text;
}

// AppIDs made by hand for the unregistration cases, next to each other in the enumeration.
const std::vector<std::string> handMadeAppIds = {"{5A3E0C70-6D2B-4E55-9C1A-7B2F000000A1}",
                                                 "{5A3E0C70-6D2B-4E55-9C1A-7B2F000000A2}"};

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string started() { return "Registering the surrogate " + surrogate + ".\n"; }
const std::string succeeded = "\n\nSurrogatebinder succeeded.\n\n";
const std::string failed = "\n\nSurrogatebinder failed.\n\n";

class Surrogates : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }

    // Every fixture class and AppID gone, through the servers' own unregistration.
    static void clean() {
        for (int f = 0; f < fixtureCount; ++f) {
            zqtest::regsvr32(dll(static_cast<Fixture>(f)), true);
            for (int which : {1, 2}) {
                RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + classOf(static_cast<Fixture>(f), which)).c_str());
                RegDeleteTreeA(HKEY_CLASSES_ROOT, ("AppID\\" + classOf(static_cast<Fixture>(f), which)).c_str());
            }
        }
        for (const std::string& appId : handMadeAppIds) RegDeleteTreeA(HKEY_CLASSES_ROOT, ("AppID\\" + appId).c_str());
    }

    static void makeAppId(const std::string& appId, const std::string& name) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ("AppID\\" + appId).c_str(), &key), ERROR_SUCCESS);
        RegSetValueA(key, nullptr, REG_SZ, name.c_str(), static_cast<DWORD>(name.size()));
        RegSetValueExA(key, "DllSurrogate", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
        RegCloseKey(key);
    }

    static std::string appIdOfClass(const std::string& classId) {
        char buffer[256] = {};
        DWORD size = sizeof buffer - 1;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\" + classId).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return "(no class)";
        }
        LONG status = RegQueryValueExA(key, "AppId", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        return status == ERROR_SUCCESS ? buffer : "(none)";
    }
};

// Two DLLs in one run: one AppID, the first matching class's, shared by all four classes;
// the keys exactly as the expected file has them; the list shows the surrogate; removal
// takes the AppID and the four values and nothing else of the classes.
TEST_F(Surrogates, TwoDllsShareOneAppIdAndComeOffAgain) {
    zqtest::ProcessOutcome run =
        zqtest::runProcess(program, quoted(dll(FullPath)) + " " + quoted(dll(ShortPath)) + " " + surrogate);
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(run.output, started() + "All 2 of 2 DLLs were processed.\n" + succeeded);

    const std::string appId = classOf(FullPath, 1);
    std::string exported = zqtest::regExport("HKCR\\AppID\\" + appId);
    for (Fixture f : {FullPath, ShortPath}) {
        for (int which : {1, 2}) exported += zqtest::regExport("HKCR\\CLSID\\" + classOf(f, which));
    }
    char brief[MAX_PATH] = {};
    GetShortPathNameA(dll(ShortPath).c_str(), brief, sizeof brief);
    std::string longFolder = fixtures, shortFolder = std::string(brief);
    shortFolder.erase(shortFolder.find_last_of('\\') + 1);
    replaceAll(longFolder, "\\", "\\\\");
    replaceAll(shortFolder, "\\", "\\\\");
    replaceAll(exported, longFolder, "{FIXTURES}");
    replaceAll(exported, shortFolder, "{SHORT FIXTURES}");
    std::string shortName = brief;
    replaceAll(exported, shortName.substr(shortName.find_last_of('\\') + 1), "{SHORT NAME}");
    EXPECT_EQ(exported, readFile(fixtures + "two_dlls.reg"));

    zqtest::ProcessOutcome listed = zqtest::runProcess(program, "/list");
    EXPECT_EQ(listed.code, 0u);
    EXPECT_NE(listed.output.find("\nFound HKCR\\AppID\\" + appId + ": DllSurrogate = " + surrogate + "\n"),
              std::string::npos)
        << listed.output;

    zqtest::ProcessOutcome removed = zqtest::runProcess(program, "/unregister " + surrogate);
    EXPECT_EQ(removed.code, 0u);
    std::string expected = "\nDeleting HKCR\\AppID\\" + appId + "\n\n";
    for (Fixture f : {FullPath, ShortPath}) {
        for (int which : {1, 2}) expected += "Deleting HKCR\\CLSID\\" + classOf(f, which) + ": AppID = " + appId + "\n";
    }
    EXPECT_EQ(removed.output, expected);
    EXPECT_EQ(zqtest::regExport("HKCR\\AppID\\" + appId), "(reg export failed)");
    for (Fixture f : {FullPath, ShortPath}) {
        for (int which : {1, 2}) {
            EXPECT_EQ(appIdOfClass(classOf(f, which)), "(none)");
            EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, "CLSID\\" + classOf(f, which) + "\\InprocServer32"));
        }
    }

    zqtest::ProcessOutcome again = zqtest::runProcess(program, "/unregister " + surrogate);
    EXPECT_EQ(again.code, 0u);
    EXPECT_EQ(again.output, "\n\nThe surrogate [" + surrogate + "] was not found in the registry.\n");
}

// Which registered forms of a server's path find its classes: a bare name only when it
// is the short (8.3) name. Each DLL alone, its output and whole exit code.
TEST_F(Surrogates, ServerFormsThatMatchAndFailuresOfOneDll) {
    const std::string tooLong(261, 'd');
    struct Row {
        const char* what;
        std::string dllArgument;
        DWORD code;
        std::string output;
        bool pointed;  // the DLL's first class carries the AppID afterwards
        Fixture fixture;
    };
    const Row rows[] = {
        {"short path", quoted(dll(ShortPath)), 0, "All 1 of 1 DLLs were processed.\n" + succeeded, true, ShortPath},
        {"bare short name", quoted(dll(BareShortName)), 0, "All 1 of 1 DLLs were processed.\n" + succeeded, true,
         BareShortName},
        {"bare long name", quoted(dll(BareLongName)), ERROR_NOT_FOUND, "All 1 of 1 DLLs were processed.\n" + failed,
         false, BareLongName},
        {"self-registration fails", quoted(dll(Fails)), 0x80040201u,
         "The self-registration of " + dll(Fails) + " failed.\nAll 1 of 1 DLLs were processed.\n" + failed, false,
         Fails},
        {"no DllRegisterServer", quoted(zqtest::deliverablePath("surrogatebinderenglishtoolstrings.dll")),
         ERROR_PROC_NOT_FOUND,
         "The DLL " + zqtest::deliverablePath("surrogatebinderenglishtoolstrings.dll") +
             " has no DllRegisterServer export.\nAll 1 of 1 DLLs were processed.\n" + failed,
         false, Fails},
        {"missing DLL", quoted(fixtures + "none.dll"), ERROR_MOD_NOT_FOUND,
         "The DLL " + fixtures + "none.dll could not be loaded.\n" + failed, false, Fails},
        {"over-long name", tooLong, ERROR_FILENAME_EXCED_RANGE,
         "The DLL name " + tooLong + " is longer than 260 characters and was skipped.\n" + failed, false, Fails},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        clean();
        zqtest::ProcessOutcome run = zqtest::runProcess(program, row.dllArgument + " " + surrogate);
        EXPECT_EQ(run.code, row.code);
        EXPECT_EQ(run.output, started() + row.output);
        const std::string first = classOf(row.fixture, 1);
        EXPECT_EQ(appIdOfClass(first), row.pointed ? first : row.fixture == BareLongName ? "(none)" : "(no class)");
        EXPECT_EQ(zqtest::keyExists(HKEY_CLASSES_ROOT, "AppID\\" + first), row.pointed);
    }
}

// An "@" file adds its lines in its place, an empty line too: that name does not load,
// so only some DLLs were processed and, a class being found, no verdict is printed.
TEST_F(Surrogates, DllListFileWithAnEmptyLine) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string list = std::string(temp) + "zq-surrogate-list.txt";
    {
        std::ofstream out(list, std::ios::binary);
        out << dll(FullPath) << "\r\n\r\n";
    }
    zqtest::ProcessOutcome run = zqtest::runProcess(program, "@" + quoted(list) + " " + surrogate);
    EXPECT_EQ(run.code, static_cast<DWORD>(ERROR_INVALID_NAME));
    EXPECT_EQ(run.output, started() + "The DLL  could not be loaded.\n1 of 2 DLLs were processed.\n");
    EXPECT_EQ(appIdOfClass(classOf(FullPath, 2)), classOf(FullPath, 1));
    DeleteFileA(list.c_str());

    zqtest::ProcessOutcome missing = zqtest::runProcess(program, "@" + quoted(list) + " " + surrogate);
    EXPECT_EQ(missing.code, static_cast<DWORD>(ERROR_NOT_FOUND));
    EXPECT_EQ(missing.output, "Can't open file: " + list + "\n" + started() + "All 0 of 0 DLLs were processed.\n" + failed);
}

// A DLL named without a folder is the file of the current folder: neither the system's
// copy of the name nor one along the search path is loaded and registered.
TEST_F(Surrogates, ANameIsAFileOfTheCurrentFolderOnly) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string folder = std::string(temp) + "zq-surrogate-current\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    zqtest::ProcessOutcome system = zqtest::runProcess(program, "ole32.dll " + surrogate, folder);
    EXPECT_EQ(system.code, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_EQ(system.output, started() + "The DLL ole32.dll could not be loaded.\n" + failed);

    const std::string copy = folder + "zqsurrogate_fullpath.dll";
    ASSERT_TRUE(CopyFileA(dll(FullPath).c_str(), copy.c_str(), FALSE));
    zqtest::ProcessOutcome local = zqtest::runProcess(program, "zqsurrogate_fullpath.dll " + surrogate, folder);
    EXPECT_EQ(local.code, 0u) << local.output;
    char server[MAX_PATH] = {};
    LONG size = sizeof server;
    RegQueryValueA(HKEY_CLASSES_ROOT, ("CLSID\\" + classOf(FullPath, 1) + "\\InprocServer32").c_str(), server, &size);
    EXPECT_EQ(std::string(server), copy);
    zqtest::regsvr32(copy, true);
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(folder.c_str());
}

// Unregistration takes two AppIDs of the name that lie next to each other, leaves one of
// another name, and reports an AppID that cannot be deleted once, without looping.
TEST_F(Surrogates, UnregistrationOfNeighboursAndOfAnUndeletableAppId) {
    makeAppId(handMadeAppIds[0], surrogate);
    makeAppId(handMadeAppIds[1], surrogate);
    makeAppId(classOf(FullPath, 1), "ZqOtherSurrogate");
    zqtest::ProcessOutcome removed = zqtest::runProcess(program, "/unregister " + surrogate);
    EXPECT_EQ(removed.code, 0u);
    EXPECT_EQ(removed.output, "\nDeleting HKCR\\AppID\\" + handMadeAppIds[0] + "\nDeleting HKCR\\AppID\\" +
                                  handMadeAppIds[1] + "\n\n");
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, "AppID\\" + handMadeAppIds[0]));
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, "AppID\\" + handMadeAppIds[1]));
    EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, "AppID\\" + classOf(FullPath, 1)));

    // A subkey keeps the AppID key from being deleted.
    makeAppId(handMadeAppIds[0], surrogate);
    HKEY below = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ("AppID\\" + handMadeAppIds[0] + "\\Below").c_str(), &below),
              ERROR_SUCCESS);
    RegCloseKey(below);
    zqtest::ProcessOutcome stuck = zqtest::runProcess(program, "/unregister " + surrogate);
    EXPECT_EQ(stuck.code, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(stuck.output, "\nDeleting HKCR\\AppID\\" + handMadeAppIds[0] + "\nERROR: Failed to delete HKCR\\AppID\\" +
                                handMadeAppIds[0] + "\n\nThe surrogate [" + surrogate +
                                "] was not found in the registry.\n");
}

// Switches are compared with case: "/LIST" and a lone argument print the usage, exit 0.
TEST_F(Surrogates, Usage) {
    for (const char* arguments : {"", "/LIST", "/unregister", "only.dll"}) {
        SCOPED_TRACE(arguments);
        zqtest::ProcessOutcome run = zqtest::runProcess(program, arguments);
        EXPECT_EQ(run.code, 0u);
        EXPECT_EQ(run.output.rfind("\nsurrogatebinder: runs in-process COM servers", 0), 0u) << run.output;
        EXPECT_NE(run.output.find(".\n\nUsage:\n  surrogatebinder <dll>"), std::string::npos) << run.output;
    }
}

}  // namespace
