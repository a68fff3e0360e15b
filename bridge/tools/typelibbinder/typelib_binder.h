// typelibbinder: registers a type library that describes Java classes and, for a JVM
// name, every coclass of it as a class served by BraxMk (class key, ProgID and the
// bridge's CLSIDs mapping); removes such registrations for one library or for all.
// The whole program below the resource-library search.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace typelibbinder {

struct Environment {
    HMODULE texts = nullptr;                        // the language resource library
    std::function<void(const std::string&)> write;  // standard output
    // One whitespace-delimited word of standard input; false at the end of input.
    std::function<bool(std::string&)> readWord;
    std::string bridgeFolder;  // BraxMk.dll is loaded from here by full path, with separator
};

// Standard output and input, and the program's own folder.
Environment standardEnvironment(HMODULE texts);

// Runs one command line (args[0] is the program); returns the exit code.
int run(const std::vector<std::string>& args, const Environment& env);

}  // namespace typelibbinder
