// configprobe's entry: its language library, then the command line.
#include <windows.h>
#include <zq/resource_library.h>

#include <string>
#include <vector>

#include "report.h"

int main(int argc, char** argv) {
    HMODULE texts = LoadResourceLibrary("configprobe");
    if (texts == nullptr) {
        const DWORD error = GetLastError();
        const zq::ResourceLibraryFailure* row = zq::resourceLibraryFailure("configprobe");
        zq::showResourceLibraryFailure(*row, error);
        return row->exitCode;
    }
    const int code = configprobe::run(std::vector<std::string>(argv + 1, argv + argc), texts);
    FreeLibrary(texts);
    return code;
}
