// vmregistrarcli's entry: find the language library, then run the command line.
#include <windows.h>
#include <zq/resource_library.h>

#include <string>
#include <vector>

#include "registrar_cli.h"

int main(int argc, char** argv) {
    HMODULE texts = LoadResourceLibrary("vmregistrarcli");
    if (texts == nullptr) {
        // Read at once, before a later call can change the thread's last error.
        DWORD error = GetLastError();
        const zq::ResourceLibraryFailure* row = zq::resourceLibraryFailure("vmregistrarcli");
        zq::showResourceLibraryFailure(*row, error);
        return row->exitCode;
    }
    vmregistrarcli::Environment env = vmregistrarcli::standardEnvironment(texts);
    int code = vmregistrarcli::run(std::vector<std::string>(argv, argv + argc), env);
    // The environment holds this handle and the messages are read from it, so it is freed only
    // after run() has returned.
    FreeLibrary(texts);
    return code;
}
