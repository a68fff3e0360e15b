// vmregistrarcli: registers Java virtual machines for the bridge from the command line.
// The whole program below the resource-library search, so tests run it in-process.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace vmregistrarcli {

struct Environment {
    HMODULE texts = nullptr;                              // the language resource library
    std::function<void(const std::string&)> write;        // standard output
    std::function<HMODULE(const char*)> loadLibrary;      // BraxMk, Ole32 and JVM libraries
};

// The defaults: standard output and LoadLibraryA (BraxMk.dll found by the system's search).
Environment standardEnvironment(HMODULE texts);

// Runs one command line (args[0] is the program) after the resource library was found:
// BraxMk's self-registration, then the command. Returns the process's exit code.
int run(const std::vector<std::string>& args, Environment& env);

}  // namespace vmregistrarcli
