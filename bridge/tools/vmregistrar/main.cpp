// vmregistrar's entry: its language library, no arguments, then the main dialog.
#include <windows.h>
#include <zq/messages.h>
#include <zq/resource_library.h>

#include "main_dialog.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    HMODULE texts = LoadResourceLibrary("vmregistrar");
    if (texts == nullptr) {
        const DWORD error = GetLastError();
        const zq::ResourceLibraryFailure* row = zq::resourceLibraryFailure("vmregistrar");
        zq::showResourceLibraryFailure(*row, error);
        return row->exitCode;
    }
    if (commandLine != nullptr && commandLine[0] != '\0') {
        MessageBoxA(nullptr, zq::loadText(texts, 10031).c_str(), zq::loadText(texts, 10032).c_str(),
                    MB_OK | MB_ICONWARNING);
    } else {
        vmregistrar::MainDialog(texts).run();
    }
    FreeLibrary(texts);
    return 0;
}
