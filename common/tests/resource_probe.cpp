// A tool that searches for its language library and prints text 1 of what it found, or
// the failure as vmregistrarcli shows it.
#include <cstdio>

#include <zq/messages.h>
#include <zq/resource_library.h>

int main() {
    HMODULE library = LoadResourceLibrary("zqprobe");
    if (library == nullptr) {
        const zq::ResourceLibraryFailure* row = zq::resourceLibraryFailure("vmregistrarcli");
        zq::showResourceLibraryFailure(*row, GetLastError());
        return row->exitCode;
    }
    std::printf("%s\n", zq::loadText(library, 1).c_str());
    FreeLibrary(library);
    return 0;
}
