// wrapgencli's entry: the language library, COM on this thread, then the command line.
#include <windows.h>
#include <zq/resource_library.h>

#include <string>
#include <vector>

#include "wrapgen_cli.h"

int main(int argc, char** argv) {
    HMODULE texts = LoadResourceLibrary("wrapgen");
    if (texts == nullptr) {
        // Read at once, before another call can replace it.
        const DWORD error = GetLastError();
        const zq::ResourceLibraryFailure* row = zq::resourceLibraryFailure("wrapgencli");
        zq::showResourceLibraryFailure(*row, error);
        return row->exitCode;
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The argument list skips the program's name. All generator objects live inside this call, so
    // they are gone before CoUninitialize.
    const DWORD code = wrapgencli::run(std::vector<std::string>(argv + 1, argv + argc), texts);
    CoUninitialize();
    FreeLibrary(texts);
    // Keeps the 32 bits, so 0x80004005 reaches the shell unchanged.
    return static_cast<int>(code);
}
