// progidbinder: makes one Java class creatable under a ProgID (a new class identifier
// served by BraxMk and mapped in the bridge's CLSIDs), removes such a ProgID and lists
// the mapped classes. The whole program below the resource-library search.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace progidbinder {

struct Environment {
    HMODULE texts = nullptr;                        // the language resource library
    std::function<void(const std::string&)> write;  // standard output
    std::string bridgeFolder;  // BraxMk.dll is loaded from here by full path, with separator
};

// Standard output and the program's own folder.
Environment standardEnvironment(HMODULE texts);

// Runs one command line (args[0] is the program); returns the exit code.
int run(const std::vector<std::string>& args, const Environment& env);

}  // namespace progidbinder
