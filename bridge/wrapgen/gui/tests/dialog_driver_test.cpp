// The dialog program under Wine on the virtual display, driven by messages from this
// program: a fixture library added, the package typed (the output directory follows), the
// options set, a generation, the settings saved on exit. The screenshot script takes the
// pictures when this program says a window is ready. Also the COM server's dialog on request.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <zq/com_ptr.h>
#include <zq_test/test_paths.h>
#include <zq_test/windows_process.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <tlhelp32.h>

#include "generator_server.h"
#include "generated_files.h"
#include "host_path.h"
#include "program_texts.h"
#include "typelib_prompt.h"
#include "window_text.h"
#include "wrapgen/options.h"
#include "wrapgen/settings.h"

namespace {

namespace fs = std::filesystem;
using wrapgen::testing::filesIn;
using wrapgen::testing::hostPath;

const std::string kProgram = zqtest::deliverablePath("wrapgen.exe");
const std::string kConsole = zqtest::deliverablePath("wrapgencli.exe");
const std::string kFixture = hostPath(ZQ_MODEL_FIXTURE_TLB);
const fs::path kWork = hostPath(ZQ_DIALOG_WORK_DIR);
constexpr const char* kLegacyKey = "Software\\Orvik\\Braxonia\\1.1\\wrapgen";

HWND waitForWindow(const char* title, DWORD process = 0) {
    for (int i = 0; i < 200; ++i) {
        for (HWND window = FindWindowA("#32770", title); window != nullptr;
             window = FindWindowExA(nullptr, window, "#32770", title)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (IsWindowVisible(window) && (process == 0 || owner == process)) return window;
        }
        Sleep(100);
    }
    return nullptr;
}

std::string textOf(HWND window) {
    char text[65536] = {};
    SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return text;
}

void setText(HWND window, const std::string& text) {
    SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// The screenshot script answers once it has taken the picture (no script: go on at once).
void screenshot(const char* name, const char* title) {
    if (getenv("ZQ_SCREENSHOT_HANDSHAKE") == nullptr) return;
    std::cout << "zq-screenshot-ready " << name << " " << title << std::endl;
    std::string answer;
    std::getline(std::cin, answer);
}

void click(HWND dialog, int id, bool opensDialog) {
    HWND button = GetDlgItem(dialog, id);
    if (opensDialog) {
        PostMessageA(button, BM_CLICK, 0, 0);
    } else {
        SendMessageA(button, BM_CLICK, 0, 0);
    }
}

class WrapgenDialog : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(WrapgenDialog, AddsALibrarySetsOptionsGeneratesAndSavesTheSettings) {
    fs::remove_all(kWork);
    fs::create_directories(kWork);
    RegDeleteTreeA(HKEY_CURRENT_USER, kLegacyKey);
    const fs::path settingsFile = kWork / "settings.xml";
    {
        const wrapgen::Profile profile(kLegacyKey);
        wrapgen::CSettings settings(profile);
        ASSERT_TRUE(settings.HasXml());
        ASSERT_TRUE(settings.Load(""));
        ASSERT_TRUE(settings.Save(settingsFile.string()));
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = "\"" + kProgram + "\" \"" + settingsFile.string() + "\"";
    ASSERT_TRUE(CreateProcessA(kProgram.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &startup, &process));
    // A failing step leaves no program behind for the next test to find.
    struct Started {
        PROCESS_INFORMATION& process;
        ~Started() {
            if (WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process.hProcess, 1);
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    } started{process};
    HWND dialog = waitForWindow("wrapgen", process.dwProcessId);
    ASSERT_NE(dialog, nullptr);

    // A path typed into the type-library box, then the output folder, then the package: the
    // folder follows the package.
    HWND combo = GetDlgItem(dialog, 1007);
    setText(combo, kFixture);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(1007, CBN_KILLFOCUS), reinterpret_cast<LPARAM>(combo));
    const fs::path base = kWork / "generated";
    setText(GetDlgItem(dialog, 7017), base.string());
    setText(GetDlgItem(dialog, 1008), "com.fix");
    const fs::path out = base / "com" / "fix";
    EXPECT_EQ(textOf(GetDlgItem(dialog, 7017)), out.string());
    HWND list = GetDlgItem(dialog, 7012);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 1);
    screenshot("main-dialog", "wrapgen");

    click(dialog, 1020, true);
    HWND options = waitForWindow("Generator Options", process.dwProcessId);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(textOf(GetDlgItem(options, 1014)), "zz_");
    EXPECT_EQ(SendMessageA(GetDlgItem(options, 1043), BM_GETCHECK, 0, 0), BST_CHECKED);
    setText(GetDlgItem(options, 1014), "x_");
    for (int id : {1037, 1043, 1019}) click(options, id, false);  // arrays on, serializable and lower case off
    screenshot("options-dialog", "Generator Options");
    click(options, IDOK, true);
    for (int i = 0; i < 100 && IsWindow(options); ++i) Sleep(50);

    click(dialog, 4, true);
    HWND log = GetDlgItem(dialog, 1011);
    for (int i = 0; i < 300 && textOf(log).find("Finished") == std::string::npos; ++i) Sleep(100);
    EXPECT_NE(textOf(log).find("Finished"), std::string::npos) << textOf(log);
    for (int i = 0; i < 100 && !IsWindowEnabled(GetDlgItem(dialog, 4)); ++i) Sleep(50);
    screenshot("main-dialog-generated", "wrapgen");

    // A second row cannot take the same library: the warning shows and the row stays empty
    // (the saved list below has one library).
    click(dialog, 7014, false);
    EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 2);
    setText(combo, kFixture);
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(1007, CBN_KILLFOCUS), reinterpret_cast<LPARAM>(combo));
    HWND warning = waitForWindow("Type library listed", process.dwProcessId);
    EXPECT_NE(warning, nullptr);
    PostMessageA(warning, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 100 && IsWindow(warning); ++i) Sleep(50);

    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    ASSERT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);

    // The same files as the console writes for these options.
    const fs::path console = kWork / "console";
    fs::create_directories(console);
    const zqtest::ProcessOutcome run = zqtest::runProcess(
        kConsole, "/ClashPrefix x_ /ArraysAsObjects /DontMakeSerializable /UpperCaseMemberNames \"" + kFixture +
                      "\" com.fix \"" + console.string() + "\"");
    ASSERT_EQ(run.code, 0u) << run.output;
    ASSERT_TRUE(fs::is_directory(out));
    EXPECT_EQ(filesIn(out), filesIn(console));

    // Saved on exit, and read back the same.
    const wrapgen::Profile profile(kLegacyKey);
    wrapgen::CSettings saved(profile);
    ASSERT_TRUE(saved.Load(settingsFile.string()));
    EXPECT_EQ(saved.GetOptionValue("clashPrefix"), "x_");
    const std::pair<const char*, bool> flags[] = {
        {"arraysAsObjects", true}, {"makeSerializable", false}, {"m_lcMemberNames", false},
        {"attemptNonDual", true},  {"dispOnly", false},         {"awtForOcxs", false},
    };
    for (const auto& [name, on] : flags) EXPECT_EQ(saved.IsOptionSet(name), on) << name;
    ASSERT_EQ(saved.GetTypelibCount(), 1);
    EXPECT_EQ(saved.GetTypelibName(0), kFixture);
    EXPECT_EQ(saved.GetTypelibPackage(0), "com.fix");
    EXPECT_EQ(saved.GetTypelibOutputPath(0), out.string());
    fs::remove(fs::path(kProgram).parent_path() / "wrapgen.xml");  // made at the first start
}

// Dialog 142 as the type-library registry shows it for a library nobody named: the
// profile's last answer suggested, the user's answer mapped and remembered.
TEST_F(WrapgenDialog, AsksForThePackageOfALibraryNobodyNamed) {
    const std::string library = fs::path(kProgram).parent_path().string() + "\\wrapgenenglishtoolstrings.dll";
    HMODULE texts = LoadLibraryExA(library.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(texts, nullptr);
    wrapgenui::SetTexts(texts);
    RegDeleteTreeA(HKEY_CURRENT_USER, kLegacyKey);
    const std::string stdole = "00020430-0000-0000-c000-000000000046";
    const wrapgen::Profile profile(kLegacyKey);
    profile.SetString(stdole, "javaPackage", "com.suggested");
    wrapgenui::DialogTypelibPrompt prompt(profile);
    wrapgen::ResetTypelibRegistry();
    wrapgen::SetTypelibPrompt(&prompt);
    wrapgen::SetInteractive(true);
    wrapgen::processOptions().flags[wrapgen::kPromptForTypelib] = true;
    const GUID stdoleId = {0x00020430, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    zq::ComPtr<ITypeLib> typeLib;
    ASSERT_EQ(LoadRegTypeLib(stdoleId, 2, 0, 0, typeLib.put()), S_OK);

    std::string suggested, path;
    std::thread user([&] {
        HWND dialog = waitForWindow("Java Package", GetCurrentProcessId());
        if (dialog == nullptr) return;
        suggested = textOf(GetDlgItem(dialog, 1028));
        path = textOf(GetDlgItem(dialog, 1027));
        setText(GetDlgItem(dialog, 1028), "com.stdole");
        screenshot("typelib-prompt", "Java Package");
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    bool mapped = false;
    EXPECT_EQ(wrapgen::ResolveExternalPackage(typeLib.get(), mapped), "com.stdole");
    user.join();
    EXPECT_TRUE(mapped);
    EXPECT_EQ(suggested, "com.suggested");
    EXPECT_NE(path.find("stdole2.tlb"), std::string::npos) << path;
    EXPECT_EQ(profile.GetString(stdole, "javaPackage"), "com.stdole");
    // Asked once: the answer is now the library's package.
    EXPECT_EQ(wrapgen::ResolveExternalPackage(typeLib.get(), mapped), "com.stdole");

    wrapgen::SetTypelibPrompt(nullptr);
    wrapgen::SetInteractive(false);
    wrapgen::ResetTypelibRegistry();
    wrapgen::resetProcessOptions();
    RegDeleteTreeA(HKEY_CURRENT_USER, kLegacyKey);
    FreeLibrary(texts);
}

// The server writes its dialog's settings as it ends: wait for that before cleaning up.
void waitForNoServer() {
    for (int i = 0; i < 100; ++i) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32 entry{};
        entry.dwSize = sizeof entry;
        bool running = false;
        for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
            running = running || _stricmp(entry.szExeFile, "wrapgen.exe") == 0;
        }
        CloseHandle(snapshot);
        if (!running) return;
        Sleep(100);
    }
}

TEST_F(WrapgenDialog, TheServerShowsItsDialogOnRequestAndEndsIt) {
    ASSERT_EQ(zqtest::runProcess(kProgram, "/RegServer").code, 0u);
    {
        zq::ComPtr<IGenerator> generator;
        ASSERT_EQ(CoCreateInstance(CLSID_WrapGen, nullptr, CLSCTX_LOCAL_SERVER, IID_IGenerator, generator.putVoid()),
                  S_OK);
        EXPECT_EQ(FindWindowA("#32770", "wrapgen"), nullptr);  // started by COM: no window
        EXPECT_EQ(generator->ShowDialog(1), S_OK);
        HWND dialog = waitForWindow("wrapgen");
        EXPECT_NE(dialog, nullptr);
        EXPECT_EQ(generator->ShowDialog(0), S_OK);
        for (int i = 0; i < 50 && IsWindow(dialog); ++i) Sleep(100);
        EXPECT_FALSE(IsWindow(dialog));

        // Run modally, the call returns once the dialog is closed.
        HRESULT ran = E_FAIL;
        std::thread runner([&] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            ran = generator->RunDialog();
            CoUninitialize();
        });
        HWND modal = waitForWindow("wrapgen");
        EXPECT_NE(modal, nullptr);
        PostMessageA(modal, WM_COMMAND, IDCANCEL, 0);
        runner.join();
        EXPECT_EQ(ran, S_OK);
    }
    waitForNoServer();
    zqtest::runProcess(kProgram, "/UnregServer");
    fs::remove(fs::path(kProgram).parent_path() / "wrapgen.xml");
}

}  // namespace
