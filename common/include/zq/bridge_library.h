// BraxMk's full path for the registration tools that write it as a class's in-process
// server: the library is loaded by full path from a known folder (never through the
// search path, so a planted BraxMk.dll elsewhere is not run), its path taken and the
// library unloaded again.
#pragma once

#include <windows.h>

#include <string>

#include "module.h"

namespace zq::bridge {

struct BridgeLibraryLookup {
    bool loaded = false;
    DWORD error = 0;   // of the load, or of reading the path when path is empty
    std::string path;  // empty when the load or the path failed
};

inline BridgeLibraryLookup lookUpBridgeLibrary(const std::string& folder) {
    BridgeLibraryLookup found;
    const std::string candidate = folder + "BraxMk.dll";
    UniqueModule bridge(LoadLibraryExA(candidate.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!bridge) {
        found.error = GetLastError();
        return found;
    }
    found.loaded = true;
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(bridge.get(), path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        found.error = length == 0 ? GetLastError() : static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER);
        if (found.error == 0) found.error = ERROR_INVALID_FUNCTION;
        return found;
    }
    found.path.assign(path, length);
    return found;
}

}  // namespace zq::bridge
