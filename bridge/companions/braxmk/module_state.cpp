// Sockets first: Windows wants winsock2.h before windows.h.
#include <winsock2.h>

#include <objbase.h>

#include "module_state.h"

#include "settings.h"

namespace braxmk {

namespace {

struct State {
    HMODULE module = nullptr;
    std::string path;
    IGlobalInterfaceTable* git = nullptr;
};

State& state() {
    static State s;
    return s;
}

#ifdef _WIN32
constexpr bool quoteFolder = true;
#else
// PATH of a Linux process takes no quotes.
constexpr bool quoteFolder = false;
#endif

}  // namespace

HMODULE moduleHandle() { return state().module; }
const std::string& modulePath() { return state().path; }
IGlobalInterfaceTable* globalInterfaceTable() { return state().git; }

std::string moduleFolder() {
    const std::string& path = state().path;
    size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

void appendFolderToPath(const std::string& folder) {
    constexpr DWORD bufferSize = 4095;
    char path[bufferSize] = {};
    DWORD length = GetEnvironmentVariableA("PATH", path, bufferSize);
    if (length == 0 || length >= bufferSize) return;
    std::string extended = std::string(path, length) + pathListSeparator;
    extended += quoteFolder ? "\"" + folder + "\"" : folder;
    if (extended.size() >= bufferSize) return;
    SetEnvironmentVariableA("PATH", extended.c_str());
}

void processAttach(HMODULE module) {
    State& s = state();
    s.module = module;
    // A failure here shows later, when a bind asks the table to cache a JVM.
    CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                     reinterpret_cast<void**>(&s.git));
    char name[4096] = {};
    DWORD length = GetModuleFileNameA(module, name, sizeof name);
    if (length > 0 && length < sizeof name) {
        s.path.assign(name, length);
        appendFolderToPath(moduleFolder());
    }
    loadSettings();
    // The socket library stays started for the life of the process.
    WSADATA data;
    WSAStartup(0x0302, &data);
}

void processDetach() {}

}  // namespace braxmk
