// progidbinder's entry: find the language library, then run the command line.
#include <windows.h>
#include <zq/resource_library.h>

#include <string>
#include <vector>

#include "progid_binder.h"

int main(int argc, char** argv) {
    HMODULE texts = LoadResourceLibrary("progidbinder");
    if (texts == nullptr) {
        // Read at once, before a later call can replace the thread's last error.
        DWORD error = GetLastError();
        const zq::ResourceLibraryFailure* row = zq::resourceLibraryFailure("progidbinder");
        zq::showResourceLibraryFailure(*row, error);
        return row->exitCode;
    }
    int code = progidbinder::run(std::vector<std::string>(argv, argv + argc), progidbinder::standardEnvironment(texts));
    // Freed only after the run, because the environment takes its message texts from this module.
    FreeLibrary(texts);
    return code;
}
