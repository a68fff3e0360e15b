// wrapgen: the wrapper generator's dialog program and its local COM server Wrapgen.Generator
// in one executable. Started by COM it shows nothing and lives while clients hold objects.
#include <windows.h>
#include <commctrl.h>
#include <zq/resource_library.h>

#include <string>
#include <vector>

#include "command_line.h"
#include "main_dialog.h"
#include "program_texts.h"
#include "registration.h"
#include "server_lifetime.h"
#include "wrapgen/text.h"

namespace {

std::vector<std::string> commandWords() {
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> result;
    for (int i = 1; i < count; ++i) {
        result.push_back(wrapgen::toUtf8(reinterpret_cast<const OLECHAR*>(words[i]), wcslen(words[i])));
    }
    LocalFree(words);
    return result;
}

std::string programPath() {
    char self[MAX_PATH * 2] = {};
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    return std::string(self, length);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 1;
    const wchar_t* whole = GetCommandLineW();
    const wrapgenui::CommandLine line = wrapgenui::ParseCommandLine(
        commandWords(), wrapgen::toUtf8(reinterpret_cast<const OLECHAR*>(whole), wcslen(whole)));
    if (line.mode == wrapgenui::StartMode::Register || line.mode == wrapgenui::StartMode::Unregister) {
        const HRESULT hr = line.mode == wrapgenui::StartMode::Register ? wrapgenui::RegisterServer(programPath())
                                                                       : wrapgenui::UnregisterServer(programPath());
        CoUninitialize();
        return static_cast<int>(hr);
    }
    DWORD cookie = 0;
    if (FAILED(wrapgenui::RegisterClassObjects(cookie))) {
        CoUninitialize();
        return 1;
    }
    HMODULE texts = LoadResourceLibrary("wrapgen");
    int code = 0;
    if (texts == nullptr) {
        const DWORD error = GetLastError();
        const zq::ResourceLibraryFailure* row = zq::resourceLibraryFailure("wrapgen");
        zq::showResourceLibraryFailure(*row, error);
        code = row->exitCode;
    } else {
        wrapgenui::SetTexts(texts);
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        if (line.mode == wrapgenui::StartMode::Server) {
            wrapgenui::WaitForLastRelease();
        } else {
            wrapgenui::MainDialog dialog({line.arguments, line.twoQuoted && line.arguments.size() == 2});
            dialog.RunModal();
        }
    }
    CoRevokeClassObject(cookie);
    CoUninitialize();
    if (texts != nullptr) FreeLibrary(texts);
    return code;
}
