#include "drive_scan.h"

#include <commctrl.h>

#include <vector>

#include "control_ids.h"

namespace vmregistrar {

namespace {

const char* const kLibraries[] = {"javai.dll", "jvm.dll", "msjava.dll"};

std::vector<std::string> fixedDrives() {
    char drives[512] = {};
    std::vector<std::string> fixed;
    const DWORD length = GetLogicalDriveStringsA(sizeof drives - 1, drives);
    for (const char* at = drives; length > 0 && length < sizeof drives && *at != '\0'; at += strlen(at) + 1) {
        if (GetDriveTypeA(at) == DRIVE_FIXED) fixed.emplace_back(at);
    }
    return fixed;
}

INT_PTR CALLBACK quietProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

void step(HWND progress) {
    SendMessageA(progress, PBM_STEPIT, 0, 0);
    UpdateWindow(progress);
}

}  // namespace

void searchDirectory(const std::string& directory, const char* file, const FoundLibrary& found) {
    // Messages sent by other threads (the system asking whether the program still answers)
    // are served between folders; input stays queued until the scan ends.
    MSG pending;
    PeekMessageA(&pending, nullptr, 0, 0, PM_NOREMOVE);
    if (!SetCurrentDirectoryA(directory.c_str())) return;
    WIN32_FIND_DATAA data{};
    HANDLE hit = FindFirstFileA(file, &data);
    if (hit != INVALID_HANDLE_VALUE) {
        do {
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
            char full[MAX_PATH] = {};
            if (GetFullPathNameA(data.cFileName, sizeof full, full, nullptr) > 0) found(full);
        } while (FindNextFileA(hit, &data));
        FindClose(hit);
    }
    std::vector<std::string> folders;
    HANDLE entry = FindFirstFileA("*", &data);
    if (entry != INVALID_HANDLE_VALUE) {
        char here[MAX_PATH] = {};
        GetCurrentDirectoryA(sizeof here, here);
        std::string base = here;
        if (base.back() != '\\') base += '\\';
        do {
            const std::string name = data.cFileName;
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || name == "." || name == "..") continue;
            // A link to a folder can lead back above itself: the search would not end.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;
            if (name.find("RECYCLE") != std::string::npos) continue;
            folders.push_back(base + name);
        } while (FindNextFileA(entry, &data));
        FindClose(entry);
    }
    for (const std::string& folder : folders) searchDirectory(folder, file, found);
}

void scanFixedDrives(HMODULE texts, HWND owner, const FoundLibrary& found) {
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    HWND window = CreateDialogParamA(texts, MAKEINTRESOURCEA(IDD_SCAN), owner, quietProc, 0);
    HWND progress = GetDlgItem(window, IDC_PROGRESS);
    HCURSOR previous = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    const std::vector<std::string> drives = fixedDrives();
    SendMessageA(progress, PBM_SETRANGE32, 0, static_cast<LPARAM>(3 * drives.size()));
    SendMessageA(progress, PBM_SETSTEP, 1, 0);
    UpdateWindow(window);
    for (const std::string& drive : drives) {
        for (const char* library : kLibraries) {
            searchDirectory(drive, library, found);
            step(progress);
        }
    }
    step(progress);
    SetCursor(previous);
    DestroyWindow(window);
}

}  // namespace vmregistrar
