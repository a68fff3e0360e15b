// vmregistrar.exe driven like a user under Wine: its windows found by title, fields filled
// and buttons pressed by messages, the registry checked after each step. With the
// screenshot handshake (the test's script) each dialog is photographed on the way.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "control_ids.h"

namespace {

const std::string program = zqtest::deliverablePath("vmregistrar.exe");
const std::string root = "SOFTWARE\\Orvik\\BraxMkr";
const std::string jvm = "zqdlg";
const std::string second = jvm + "b";
const char* const kMain = "Java VM registration";

void clean() {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, root.c_str());
    for (const std::string& name : {jvm, second}) RegDeleteTreeA(HKEY_CLASSES_ROOT, name.c_str());
}

// A top-level dialog of that title once it is on screen (its initialisation done),
// waited for up to ten seconds.
HWND waitWindow(const char* title) {
    for (int i = 0; i < 200; ++i) {
        HWND found = FindWindowA("#32770", title);
        if (found != nullptr && IsWindowVisible(found)) return found;
        Sleep(50);
    }
    return nullptr;
}

bool waitGone(const char* title) {
    for (int i = 0; i < 200; ++i) {
        if (FindWindowA("#32770", title) == nullptr) return true;
        Sleep(50);
    }
    return false;
}

template <typename Condition>
bool waitFor(Condition condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        Sleep(50);
    }
    return false;
}

// Under the script: the window is photographed before the test goes on.
void screenshot(const char* name, const char* title) {
    if (GetEnvironmentVariableA("ZQ_SCREENSHOT_HANDSHAKE", nullptr, 0) == 0) return;
    std::printf("zq-screenshot-ready %s %s\n", name, title);
    std::fflush(stdout);
    char line[16];
    std::fgets(line, sizeof line, stdin);
}

// A button pressed without waiting for what it opens.
void press(HWND dialog, int id) { PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

// WM_GETTEXT, which GetWindowText does not send to another process's window.
std::string textOf(HWND window) {
    char text[1024] = {};
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

// The text of a message box (its static control 0xFFFF).
std::string boxText(HWND box) { return textOf(GetDlgItem(box, 0xFFFF)); }

std::string value(HKEY rootKey, const std::string& path, const char* name) {
    char data[1024] = {};
    DWORD size = sizeof data - 1;
    HKEY key = nullptr;
    if (RegOpenKeyExA(rootKey, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return "(no key)";
    LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(data) : "(no value)";
}

struct Process {
    PROCESS_INFORMATION info{};
    explicit Process(const std::string& arguments) {
        std::string line = "\"" + program + "\"" + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        EXPECT_TRUE(CreateProcessA(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &info));
    }
    DWORD wait() {
        DWORD code = 0xFFFFFFFFu;
        if (WaitForSingleObject(info.hProcess, 10000) == WAIT_OBJECT_0) GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
    ~Process() {
        if (WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
};

class Dialog : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
};

TEST_F(Dialog, AnArgumentShowsItsMessageAndNoDialog) {
    Process run(" x");
    HWND box = waitWindow("vmregistrar");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(boxText(box), "vmregistrar takes no arguments; vmregistrarcli registers JVMs from the command line.");
    EXPECT_EQ(FindWindowA("#32770", kMain), nullptr);
    press(box, IDOK);
    EXPECT_EQ(run.wait(), 0u);
}

// New, changes of mode and options, Apply, Export, About and Delete, as a user runs them.
TEST_F(Dialog, ScriptedRunCreatesEditsAppliesExportsAndDeletes) {
    Process run("");
    HWND main = waitWindow(kMain);
    ASSERT_NE(main, nullptr);
    // No JVM registered: empty combos, the DCOM layout, the mode radios, Delete and Apply disabled.
    EXPECT_EQ(SendDlgItemMessageA(main, IDC_JVM_NAME, CB_GETCOUNT, 0, 0), 0);
    for (int id : {IDC_MODE_DCOM, IDC_MODE_INPROC, IDC_DELETE, IDC_APPLY}) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, id))) << id;
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(main, IDC_HOST)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(main, IDC_LIBRARY)));
    screenshot("main-empty", kMain);

    // New: a name the engine refuses keeps the dialog open with the engine's text.
    press(main, IDC_NEW);
    HWND created = waitWindow("New JVM");
    ASSERT_NE(created, nullptr);
    screenshot("new-jvm", "New JVM");
    SetDlgItemTextA(created, IDC_NEW_NAME, "1bad");
    press(created, IDOK);
    HWND refused = waitWindow("JVM name");
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(boxText(refused), "A JVM name is a letter followed by letters or digits.");
    press(refused, IDOK);
    ASSERT_TRUE(waitGone("JVM name"));
    SetDlgItemTextA(created, IDC_NEW_NAME, jvm.c_str());
    press(created, IDOK);
    ASSERT_TRUE(waitGone("New JVM"));
    // Registered at once with the defaults.
    const std::string key = root + "\\" + jvm;
    ASSERT_TRUE(waitFor([&] { return value(HKEY_LOCAL_MACHINE, key, "binding") == "localhost[1350]"; }))
        << zqtest::dumpKey(HKEY_LOCAL_MACHINE, root);
    EXPECT_EQ(value(HKEY_CLASSES_ROOT, jvm + "\\CLSID", nullptr), "{41C6FBB0-17AE-11D3-B481-204C4F4F5020}");
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(main, IDC_APPLY)));
    EXPECT_EQ(textOf(GetDlgItem(main, IDC_JVM_NAME)), jvm);

    // Native with more options: the launch command and the window of the launched JVM.
    SendMessageA(GetDlgItem(main, IDC_MODE_NATIVE), BM_CLICK, 0, 0);
    SendMessageA(GetDlgItem(main, IDC_MORE), BM_CLICK, 0, 0);
    for (int id : {IDC_HOST, IDC_PORT, IDC_LIBRARY, IDC_CLASS_PATH}) EXPECT_FALSE(IsWindowVisible(GetDlgItem(main, id))) << id;
    for (int id : {IDC_LAUNCH, IDC_MINIMISED, IDC_HIDDEN, IDC_EXPORT}) EXPECT_TRUE(IsWindowVisible(GetDlgItem(main, id))) << id;
    SetDlgItemTextA(main, IDC_LAUNCH, "java.exe -Xmx32m");
    SendMessageA(GetDlgItem(main, IDC_MAXIMISED), BM_CLICK, 0, 0);
    screenshot("main-native", kMain);
    press(main, IDC_APPLY);
    ASSERT_TRUE(waitFor([&] { return value(HKEY_LOCAL_MACHINE, key, "jvmLaunchCommand") == "java.exe -Xmx32m"; }))
        << zqtest::dumpKey(HKEY_LOCAL_MACHINE, root);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, key, "isNative"), "");
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, key, "jvmLaunchCommandOption"), "max");
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, key, "binding"), "(no value)");

    // In-process (more options still on): the library, class path, main class and options.
    SendMessageA(GetDlgItem(main, IDC_MODE_INPROC), BM_CLICK, 0, 0);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(main, IDC_HOST)));
    for (int id : {IDC_LIBRARY, IDC_SCAN, IDC_BROWSE, IDC_CLASS_PATH, IDC_MAIN_CLASS, IDC_OPTIONS, IDC_EXPORT}) {
        EXPECT_TRUE(IsWindowVisible(GetDlgItem(main, id))) << id;
    }
    const std::string library = zqtest::testProgramFolder() + "enginejvm\\jvm.dll";
    SetDlgItemTextA(main, IDC_LIBRARY, library.c_str());
    SetDlgItemTextA(main, IDC_CLASS_PATH, "c:\\classes");
    SetDlgItemTextA(main, IDC_MAIN_CLASS, "Main");
    SetDlgItemTextA(main, IDC_OPTIONS, "-Xmx64m");
    screenshot("main-inprocess", kMain);
    press(main, IDC_APPLY);
    // The engine stores the library's full path as the system spells it.
    ASSERT_TRUE(waitFor([&] { return lstrcmpiA(value(HKEY_LOCAL_MACHINE, key, "inproc").c_str(), library.c_str()) == 0; }))
        << zqtest::dumpKey(HKEY_LOCAL_MACHINE, root);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, key, "binding"), "(no value)");
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, key + "\\properties", "OPTION0"), "-Djava.class.path=c:\\classes");
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, key + "\\properties", "OPTION1"), "-Xmx64m");
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, key, "mainClassName"), "Main");

    // Export: the save dialog takes the file name; the script is written with CR LF.
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string file = std::string(temp) + "zq-vmregistrar-export.reg";
    DeleteFileA(file.c_str());
    press(main, IDC_EXPORT);
    HWND save = waitWindow("Save As");
    ASSERT_NE(save, nullptr);
    for (int id : {0x480, 0x47c}) SetDlgItemTextA(save, id, file.c_str());  // edt1, cmb13
    press(save, IDOK);
    ASSERT_TRUE(waitFor([&] { return GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES; }));
    ASSERT_TRUE(waitGone("Save As"));
    std::ifstream in(file, std::ios::binary);
    const std::string script((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(file.c_str());
    EXPECT_EQ(script.rfind("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvik\\BraxMkr\\zqdlg]\r\n", 0), 0u) << script;
    EXPECT_NE(script.find("\r\n[HKEY_CLASSES_ROOT\\zqdlg\\CLSID]\r\n"), std::string::npos) << script;
    EXPECT_EQ(script.find("\n\n[HKEY_CLASSES"), std::string::npos) << "a line feed without its carriage return";

    press(main, IDC_ABOUT);
    HWND about = waitWindow("About vmregistrar");
    ASSERT_NE(about, nullptr);
    screenshot("about", "About vmregistrar");
    press(about, IDOK);
    ASSERT_TRUE(waitGone("About vmregistrar"));

    // Delete asks first; Yes removes the JVM's keys.
    press(main, IDC_DELETE);
    HWND ask = waitWindow("Delete JVM");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(boxText(ask), "Delete the registration of zqdlg?");
    press(ask, IDYES);
    ASSERT_TRUE(waitFor([&] { return !zqtest::keyExists(HKEY_LOCAL_MACHINE, key); }));
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, jvm));
    EXPECT_EQ(SendDlgItemMessageA(main, IDC_JVM_NAME, CB_GETCOUNT, 0, 0), 0);

    press(main, IDOK);
    EXPECT_EQ(run.wait(), 0u);
}

// Creates a JVM through New, as the scripted run does, and waits for its registration.
void createThroughNew(HWND main, const std::string& name) {
    press(main, IDC_NEW);
    HWND created = waitWindow("New JVM");
    ASSERT_NE(created, nullptr);
    SetDlgItemTextA(created, IDC_NEW_NAME, name.c_str());
    press(created, IDOK);
    ASSERT_TRUE(waitGone("New JVM"));
    ASSERT_TRUE(waitFor([&] { return value(HKEY_LOCAL_MACHINE, root + "\\" + name, "binding") == "localhost[1350]"; }));
}

// Picks a JVM in the name combo as a user does: the selection, then its notification.
void choose(HWND main, const std::string& name) {
    HWND combo = GetDlgItem(main, IDC_JVM_NAME);
    SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name.c_str()));
    PostMessageA(main, WM_COMMAND, MAKEWPARAM(IDC_JVM_NAME, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

TEST_F(Dialog, ChangedSettingsAreConfirmedAndNamesAreNotTakenTwice) {
    Process run("");
    HWND main = waitWindow(kMain);
    ASSERT_NE(main, nullptr);
    createThroughNew(main, jvm);
    createThroughNew(main, second);
    ASSERT_EQ(textOf(GetDlgItem(main, IDC_JVM_NAME)), second);

    // An edited host, then another JVM: the question; Cancel keeps the edit and the selection.
    SetDlgItemTextA(main, IDC_HOST, "127.0.0.1");
    choose(main, jvm);
    HWND ask = waitWindow("JVM registration");
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(boxText(ask), "The settings of zqdlgb have changed. Register the changes?");
    press(ask, IDCANCEL);
    ASSERT_TRUE(waitGone("JVM registration"));
    EXPECT_EQ(textOf(GetDlgItem(main, IDC_HOST)), "127.0.0.1");
    EXPECT_EQ(textOf(GetDlgItem(main, IDC_JVM_NAME)), second);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, root + "\\" + second, "binding"), "localhost[1350]");

    // Yes registers the edit before the other JVM is shown.
    choose(main, jvm);
    ask = waitWindow("JVM registration");
    ASSERT_NE(ask, nullptr);
    press(ask, IDYES);
    ASSERT_TRUE(waitFor([&] { return value(HKEY_LOCAL_MACHINE, root + "\\" + second, "binding") == "127.0.0.1[1350]"; }));
    ASSERT_TRUE(waitFor([&] { return textOf(GetDlgItem(main, IDC_HOST)) == "localhost"; }));

    // New with a listed name: message 10035, nothing changes.
    press(main, IDC_NEW);
    HWND created = waitWindow("New JVM");
    ASSERT_NE(created, nullptr);
    SetDlgItemTextA(created, IDC_NEW_NAME, second.c_str());
    press(created, IDOK);
    HWND taken = waitWindow("JVM registration");
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(boxText(taken), "A JVM of that name is registered already.");
    press(taken, IDOK);
    ASSERT_TRUE(waitGone("JVM registration"));
    EXPECT_EQ(SendDlgItemMessageA(main, IDC_JVM_NAME, CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(value(HKEY_LOCAL_MACHINE, root + "\\" + second, "binding"), "127.0.0.1[1350]");

    press(main, IDOK);
    EXPECT_EQ(run.wait(), 0u);
}

// The progress window of the drive scan: three steps per fixed drive. Wine's drive Z: is
// the whole Unix file system, so the program is ended once the window has been seen.
TEST_F(Dialog, ScanShowsItsProgressOverTheFixedDrives) {
    Process run("");
    HWND main = waitWindow(kMain);
    ASSERT_NE(main, nullptr);
    press(main, IDC_SCAN);
    HWND scan = waitWindow("Searching for JVM libraries");
    ASSERT_NE(scan, nullptr);
    char drives[512] = {};
    GetLogicalDriveStringsA(sizeof drives - 1, drives);
    LRESULT fixed = 0;
    for (const char* at = drives; *at != '\0'; at += strlen(at) + 1) fixed += GetDriveTypeA(at) == DRIVE_FIXED;
    HWND progress = GetDlgItem(scan, IDC_PROGRESS);
    auto limit = [&](BOOL low) {
        DWORD_PTR result = 0xFFFF;
        SendMessageTimeoutA(progress, PBM_GETRANGE, low, 0, SMTO_ABORTIFHUNG, 2000, &result);
        return static_cast<LRESULT>(result);
    };
    EXPECT_TRUE(waitFor([&] { return limit(FALSE) == 3 * fixed; })) << limit(FALSE);
    EXPECT_EQ(limit(TRUE), 0);
    screenshot("scan", "Searching for JVM libraries");
}

}  // namespace
