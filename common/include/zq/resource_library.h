// The language resource library: every module of the bridge takes its user texts, by
// number, from a library found next to its own file.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

// Loads the resource library of the module this code is compiled into, for the user's
// language; none when no candidate loads (the last error is that of the last attempt).
HMODULE LoadResourceLibrary(const char* toolWord);

namespace zq {

enum class UserLanguage { English, Japanese };

// Japanese when the primary language of the user's default locale is Japanese.
UserLanguage userLanguage();

// The folder of the module that holds this code, with its trailing separator; empty when
// the system cannot name it.
std::string ownModuleDirectory();

// The six paths the search tries, in order (repeats included).
std::vector<std::string> resourceLibraryCandidates(std::string_view moduleDirectory, std::string_view toolWord,
                                                   UserLanguage language);

// The search over any loader: tries each candidate in order, the first that loads wins.
// Candidates too long for a 260-byte path are not tried and count as failed with
// ERROR_FILENAME_EXCED_RANGE.
template <typename Loader>
HMODULE loadFirstCandidate(const std::vector<std::string>& candidates, Loader&& load) {
    for (const std::string& path : candidates) {
        if (path.size() >= MAX_PATH) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            continue;
        }
        if (HMODULE module = load(path.c_str())) return module;
    }
    return nullptr;
}

// How each module reports a missing resource library, and what it does next.
enum class FailureDisplay { MessageBox, StandardOutput };
struct ResourceLibraryFailure {
    const char* module;
    const char* toolWord;
    const char* message;  // printf format, %d the last error
    FailureDisplay display;
    int exitCode;  // for the programs that end on it
};

// The row of a module (by its deliverable name); null for a module not in the table.
const ResourceLibraryFailure* resourceLibraryFailure(std::string_view module);
// The message with the error code, as it is shown (cut to 259 characters).
std::string resourceLibraryFailureText(const ResourceLibraryFailure& row, DWORD error);
// Shows it: a message box captioned "<module> fatal error." with the error icon, or the
// text on standard output.
void showResourceLibraryFailure(const ResourceLibraryFailure& row, DWORD error);

}  // namespace zq
