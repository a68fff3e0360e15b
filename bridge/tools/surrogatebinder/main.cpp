// surrogatebinder's entry: find the language library, then run the command line.
#include <windows.h>
#include <zq/resource_library.h>

#include <string>
#include <vector>

#include "surrogate_binder.h"

int main(int argc, char** argv) {
    HMODULE texts = LoadResourceLibrary("surrogatebinder");
    if (texts == nullptr) {
        DWORD error = GetLastError();
        const zq::ResourceLibraryFailure* row = zq::resourceLibraryFailure("surrogatebinder");
        zq::showResourceLibraryFailure(*row, error);
        return row->exitCode;
    }
    int code = surrogatebinder::run(std::vector<std::string>(argv, argv + argc),
                                    surrogatebinder::standardEnvironment(texts));
    FreeLibrary(texts);
    return code;
}
