/*
 * Finds and loads the DLL with a tool's texts in the user's language, and reports a failed load.
 * LoadResourceLibrary takes the directory of the module this code is linked into, has the
 * candidate paths built from it, the tool word and the language, and hands them to
 * loadFirstCandidate with LoadLibraryA as loader. Reporting is a separate path: the caller looks
 * up its row by module name, and the row decides the text and whether it goes to a message box or
 * standard output.
 */
#include "zq/resource_library.h"

#include <cstdio>

namespace zq {
namespace {

// Its address names the module this code is linked into.
const char kThisModule = 0;

#ifdef _WIN32
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// Each message is used as a printf format with one int argument, so it must hold exactly one %d
// and no other conversion. The second column is the tool word for the search: wrapgencli looks for
// wrapgen's library.
constexpr ResourceLibraryFailure kFailures[] = {
    {"nativeinvoke", "nativeinvoke", "nativeinvoke Resource DLL not found errno=[%d].\n", FailureDisplay::MessageBox, 0},
    {"authshim", "authshim", "authshim Resource DLL not found errno=[%d].", FailureDisplay::MessageBox, 0},
    {"wrapgen", "wrapgen", "wrapgen Resource DLL not found errno=[%d].", FailureDisplay::MessageBox, 0},
    {"wrapgencli", "wrapgen", "wrapgen Resource DLL not found errno=[%d].", FailureDisplay::StandardOutput, 0},
    {"configprobe", "configprobe", "configprobe Resource DLL not found errno=[%d].", FailureDisplay::StandardOutput, 0},
    {"vmregistrar", "vmregistrar", "vmregistrar Resource DLL not found errno=[%d].", FailureDisplay::MessageBox, 0},
    {"vmregistrarcli", "vmregistrarcli", "vmregistrarcli Resource DLL not found errno=[%d].\n",
     FailureDisplay::StandardOutput, 1},
    {"typelibbinder", "typelibbinder", "typelibbinder Resource DLL not found errno=[%d].",
     FailureDisplay::StandardOutput, 0},
    {"progidbinder", "progidbinder", "progidbinder Resource DLL not found errno=[%d].", FailureDisplay::StandardOutput,
     0},
    {"surrogatebinder", "surrogatebinder", "surrogatebinder Resource DLL not found errno=[%d].\n",
     FailureDisplay::StandardOutput, 0},
};

}  // namespace

UserLanguage userLanguage() {
    // Masking off the sublanguage lets any Japanese locale match: 0x0411 & 0x3ff is 0x11,
    // LANG_JAPANESE.
    return PRIMARYLANGID(GetUserDefaultLCID()) == LANG_JAPANESE ? UserLanguage::Japanese : UserLanguage::English;
}

std::string ownModuleDirectory() {
    HMODULE self = nullptr;
    // The lookup by address yields the DLL when this code sits in one, not the program. No
    // reference is taken, so there is no handle to free.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            &kThisModule, &self))
        return {};
    char path[1024];
    DWORD n = GetModuleFileNameA(self, path, sizeof path);
    if (n == 0 || n >= sizeof path) return {};  // a cut path would name another folder
    std::string directory(path, n);
    size_t cut = directory.rfind(kSeparator);
    // The separator is kept, since the candidates append names directly: "C:\app\x.dll" gives
    // "C:\app\".
    return cut == std::string::npos ? std::string() : directory.substr(0, cut + 1);
}

std::vector<std::string> resourceLibraryCandidates(std::string_view d, std::string_view tool, UserLanguage language) {
    std::string l = language == UserLanguage::Japanese ? "japanese" : "english";
    std::string L = language == UserLanguage::Japanese ? "Japanese" : "English";
    std::string D(d), t(tool), s(1, kSeparator);
    std::string folder = D + t + s + "toolstrings" + s + "International" + s;
    return {
        D + "International" + s + t + l + "toolstrings.dll",
        D + t + l + "toolstrings.dll",
        D + "International" + s + t + "english" + "toolstrings.dll",
        D + t + "english" + "toolstrings.dll",
        folder + L + s + "toolstrings.dll",
        folder + "English" + s + "toolstrings.dll",
    };
}

const ResourceLibraryFailure* resourceLibraryFailure(std::string_view module) {
    for (const ResourceLibraryFailure& row : kFailures)
        if (module == row.module) return &row;
    return nullptr;
}

std::string resourceLibraryFailureText(const ResourceLibraryFailure& row, DWORD error) {
    // Holds 259 characters and the terminator; snprintf cuts a longer text.
    char text[260];
    std::snprintf(text, sizeof text, row.message, static_cast<int>(error));
    return text;
}

void showResourceLibraryFailure(const ResourceLibraryFailure& row, DWORD error) {
    std::string text = resourceLibraryFailureText(row, error);
    if (row.display == FailureDisplay::MessageBox) {
        std::string caption = std::string(row.module) + " fatal error.";
        MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
    } else {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace zq

HMODULE LoadResourceLibrary(const char* toolWord) {
    std::string directory = zq::ownModuleDirectory();
    // With an empty directory the candidates would become relative paths, which LoadLibraryA
    // resolves through its own search order.
    if (directory.empty()) return nullptr;
    return zq::loadFirstCandidate(zq::resourceLibraryCandidates(directory, toolWord, zq::userLanguage()),
                                  [](const char* path) { return LoadLibraryA(path); });
}
