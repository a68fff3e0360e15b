// BraxMk's bridge-wide settings, read once when the library is loaded.
#pragma once

#include <string>

namespace braxmk {

struct Settings {
    std::string logFile;
    std::string makeAuthenticatedCalls;
    std::string dontCacheJvmRef;

    bool logOn() const { return !logFile.empty(); }
    bool authenticatedCalls() const;
    bool dontCacheJvmRefOn() const;
};

Settings& settings();

// Reads the three values of the bridge root; a missing root or value leaves it empty.
void loadSettings();

}  // namespace braxmk
