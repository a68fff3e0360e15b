// typelibbinder's entry: find the language library, then run the command line.
#include <windows.h>
#include <zq/resource_library.h>

#include <string>
#include <vector>

#include "typelib_binder.h"

int main(int argc, char** argv) {
    HMODULE texts = LoadResourceLibrary("typelibbinder");
    if (texts == nullptr) {
        DWORD error = GetLastError();
        const zq::ResourceLibraryFailure* row = zq::resourceLibraryFailure("typelibbinder");
        zq::showResourceLibraryFailure(*row, error);
        return row->exitCode;
    }
    int code = typelibbinder::run(std::vector<std::string>(argv, argv + argc), typelibbinder::standardEnvironment(texts));
    FreeLibrary(texts);
    return code;
}
