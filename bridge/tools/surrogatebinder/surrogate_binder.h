// surrogatebinder: lets in-process COM servers run in the system's default surrogate. It
// self-registers each DLL given, points every class served by one of them at one new
// AppID that names the surrogate, lists the AppIDs with a surrogate and removes them.
// The whole program below the resource-library search.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace surrogatebinder {

struct Environment {
    HMODULE texts = nullptr;                        // the language resource library
    std::function<void(const std::string&)> write;  // standard output
};

// Standard output.
Environment standardEnvironment(HMODULE texts);

// Runs one command line (args[0] is the program); returns the exit code.
int run(const std::vector<std::string>& args, const Environment& env);

}  // namespace surrogatebinder
