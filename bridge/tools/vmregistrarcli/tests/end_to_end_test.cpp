// vmregistrarcli.exe as a process under Wine: the real BraxMk beside it, its English
// library, a stand-in jvm.dll. Exit codes are read whole through GetExitCodeProcess.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq_test/registry_dump.h>
#include <zq_test/windows_process.h>
#include <zq_test/test_paths.h>

#include <fstream>
#include <string>

namespace {

using Outcome = zqtest::ProcessOutcome;
using zqtest::runProcess;

// Starts the built program as a separate process and checks its exit code, its output and the
// registry keys it leaves. The first test follows one JVM name through registration, listing, a
// refused second registration and removal, each step needing the state left by the one before. The
// second covers two failures: a JVM library that cannot be loaded and a program without its
// language library. Both tests use the name zqEndToEnd and delete its keys first, so neither
// depends on the other having run.
const std::string program = zqtest::deliverablePath("vmregistrarcli.exe");
const std::string root = "Software\\Orvik\\BraxMkr";

TEST(VmRegistrarCliProcess, RegistersListsAndUnregistersWithTheRealBridge) {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (root + "\\zqEndToEnd").c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "zqEndToEnd");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{41C6FBB0-17AE-11D3-B481-204C4F4F5020}");
    const std::string stubs = zqtest::testProgramFolder() + "jvmstub\\";

    Outcome registered = runProcess(program, "/native /inproc zqEndToEnd jvm=" + stubs + " -Xmx32m");
    EXPECT_EQ(registered.code, 0u);
    EXPECT_EQ(registered.output, "");
    EXPECT_EQ(zqtest::dumpKey(HKEY_LOCAL_MACHINE, root + "\\zqEndToEnd"),
              "[" + root + "\\zqEndToEnd]\ninproc=" + stubs + "jvm.dll\nisNative=\njava2=\n[" + root +
                  "\\zqEndToEnd\\properties]\nOPTION0=-Xmx32m\n");
    EXPECT_EQ(zqtest::dumpKey(HKEY_CLASSES_ROOT, "zqEndToEnd"),
              "[zqEndToEnd]\n[zqEndToEnd\\CLSID]\n@={41C6FBB0-17AE-11D3-B481-204C4F4F5020}\n");
    // BraxMk registered itself from beside the program.
    EXPECT_EQ(zqtest::dumpKey(HKEY_CLASSES_ROOT, "CLSID\\{41C6FBB0-17AE-11D3-B481-204C4F4F5020}\\InprocServer32"),
              "[CLSID\\{41C6FBB0-17AE-11D3-B481-204C4F4F5020}\\InprocServer32]\n@=" +
                  zqtest::deliverablePath("BraxMk.dll") + "\nThreadingModel=both\n");

    Outcome listed = runProcess(program, "/list");
    EXPECT_EQ(listed.code, 0u);
    EXPECT_NE(listed.output.find("/native /inproc zqEndToEnd jvm=\"" + stubs + "jvm.dll\" OPTION0=-Xmx32m\n\n"),
              std::string::npos)
        << listed.output;

    Outcome again = runProcess(program, "/native zqEndToEnd");
    EXPECT_EQ(again.code, 0u);
    EXPECT_NE(again.output.find("zqEndToEnd is already registered"), std::string::npos) << again.output;

    Outcome removed = runProcess(program, "/unregister zqEndToEnd");
    EXPECT_EQ(removed.code, 0u);
    EXPECT_EQ(removed.output, "Unregistering zqEndToEnd...\n");
    EXPECT_FALSE(zqtest::keyExists(HKEY_LOCAL_MACHINE, root + "\\zqEndToEnd"));
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, "zqEndToEnd"));
}

TEST(VmRegistrarCliProcess, FailuresEndWithTheirCodes) {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (root + "\\zqEndToEnd").c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "zqEndToEnd");
    // A JVM folder without its backslash: nothing loads, the half-written key is reported.
    std::string folder = zqtest::testProgramFolder() + "jvmstub";
    Outcome unloadable = runProcess(program, "/native /inproc zqEndToEnd jvm=" + folder);
    EXPECT_EQ(unloadable.code, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_NE(unloadable.output.find(folder + "msjava.dll"), std::string::npos) << unloadable.output;
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, (root + "\\zqEndToEnd").c_str());

    // Alone in a folder the program finds no language library.
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    std::string lonely = std::string(temp) + "zq-vmregistrarcli-alone";
    CreateDirectoryA(lonely.c_str(), nullptr);
    std::string copy = lonely + "\\vmregistrarcli.exe";
    ASSERT_TRUE(CopyFileA(program.c_str(), copy.c_str(), FALSE));
    Outcome alone = runProcess(copy, "/list");
    EXPECT_EQ(alone.code, 1u);
    EXPECT_EQ(alone.output, "vmregistrarcli Resource DLL not found errno=[126].\n");
    DeleteFileA(copy.c_str());
    RemoveDirectoryA(lonely.c_str());
}

}  // namespace
