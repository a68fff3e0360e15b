/*
 * Supplies the host calls for Windows and for POSIX systems, chosen by _WIN32. The functions
 * before the large split share one body and differ at most in a path or a single call; those
 * inside it exist in two versions with the same signature. Failures come back as empty values,
 * false or an Access value and are not reported here, so the caller words the message. The one
 * shared state is g_handler, which installConsoleHandler must set before it registers the system
 * callback that reads it.
 */
#include "host.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

#ifdef _WIN32
#include <io.h>
#else
#include <dirent.h>
#include <strings.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace zq::launcher::host {

// Holds for folders as well as files. Each stat failure counts as absent, so a path below a folder
// that may not be searched is also false.
bool pathExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::optional<std::string> readFile(const std::string& path) {
    // Binary mode keeps Windows from translating line ends. An empty file gives an empty string,
    // which differs from the nothing of a failed open.
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    std::string data;
    char buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) data.append(buffer, got);
    std::fclose(file);
    return data;
}

Access readAccess(const std::string& path) {
#ifdef _WIN32
    // 4 is the run-time library's mode value for read permission, the counterpart of R_OK.
    if (_access(path.c_str(), 4) == 0) return Access::Readable;
#else
    if (access(path.c_str(), R_OK) == 0) return Access::Readable;
#endif
    // errno has to be read before another call can change it. Errors other than EACCES count as
    // Missing, such as a path that leads through a plain file.
    return errno == EACCES ? Access::Denied : Access::Missing;
}

std::string executablePath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        // The returned length leaves out the terminator when the path fits and equals the buffer
        // size when it was cut. Only n below the size is therefore complete; otherwise the buffer
        // goes from 260 to 520, 1040 and so on.
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);  // a path longer than MAX_PATH was cut: grow
    }
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// On Linux, runtime "/opt/jre" and kind "server" give "/opt/jre/lib/server/libjvm.so".
std::string jvmLibrary(const std::string& runtime, const std::string& kind) {
#ifdef _WIN32
    return runtime + "\\bin\\" + kind + "\\jvm.dll";
#else
    return runtime + "/lib/" + kind + "/libjvm.so";
#endif
}

std::vector<std::string> jvmCfgFiles(const std::string& runtime) {
#ifdef _WIN32
    return {runtime + "\\lib\\i386\\jvm.cfg", runtime + "\\lib\\jvm.cfg"};
#else
    return {runtime + "/lib/amd64/jvm.cfg", runtime + "/lib/jvm.cfg"};
#endif
}

std::string runtimeMarker(const std::string& folder) {
#ifdef _WIN32
    return folder + "\\bin\\java.dll";
#else
    return folder + "/lib/libjava.so";
#endif
}

#ifdef _WIN32

void debugOutput(const std::string& text) { OutputDebugStringA(text.c_str()); }

std::vector<std::string> filesWithExtension(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*." + extension).c_str(), &found);
    // Also the result when nothing matches, which simply gives an empty list.
    if (search == INVALID_HANDLE_VALUE) return names;
    // The first name is already in found when the search opens, so it is stored before asking for
    // the next.
    do {
        names.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
}

bool setWorkingFolder(const std::string& path) { return SetCurrentDirectoryA(path.c_str()) != FALSE; }

void putEnvironment(const std::string& name, const std::string& value) {
    // Through the C run-time, so that its copy and the process environment agree.
    _putenv_s(name.c_str(), value.c_str());
}

namespace {
ConsoleHandler g_handler;
// FALSE lets Windows pass the event on to the next handler, in the end the default one.
BOOL WINAPI consoleEvent(DWORD event) { return g_handler(event) ? TRUE : FALSE; }
}  // namespace

void installConsoleHandler(ConsoleHandler handler) {
    // Stored before the registration, because Windows calls the handler on another thread and may
    // do so at once.
    g_handler = handler;
    SetConsoleCtrlHandler(consoleEvent, TRUE);
}

bool setNamedEvent(const std::string& name) {
    // Opens and never creates the event, asking only for the right to set it. A null handle covers
    // refused access as well as an absent event.
    HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, name.c_str());
    if (event == nullptr) return false;
    SetEvent(event);
    CloseHandle(event);
    return true;
}

#else

void debugOutput(const std::string&) {}

std::vector<std::string> filesWithExtension(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) return names;
    const std::string suffix = "." + extension;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        // The size test keeps the pointer inside the name and leaves out a file called just
        // ".jar".
        if (name.size() > suffix.size() &&
            strcasecmp(name.c_str() + name.size() - suffix.size(), suffix.c_str()) == 0)
            names.push_back(std::move(name));
    }
    closedir(dir);
    return names;
}

bool setWorkingFolder(const std::string& path) { return chdir(path.c_str()) == 0; }

void putEnvironment(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

namespace {
ConsoleHandler g_handler;
// The console events that reach a Linux process as signals. SIGTERM is not one of them: it
// is how a service manager stops the server, and the JVM's own handling of it stays.
constexpr struct {
    int signal;
    unsigned long event;
} kConsoleSignals[] = {{SIGINT, 0 /* Ctrl-C */}, {SIGHUP, 2 /* console closed */}};

void onSignal(int signal) {
    for (const auto& s : kConsoleSignals) {
        if (s.signal != signal) continue;
        if (g_handler(s.event)) return;
    }
    // Not handled: the default action, as Windows' default handler would end the process.
    ::signal(signal, SIG_DFL);
    // The signal is blocked while its own handler runs, so it stays pending here and takes the
    // default action once onSignal returns.
    raise(signal);
}
}  // namespace

void installConsoleHandler(ConsoleHandler handler) {
    g_handler = handler;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that the signal interrupts are resumed where possible instead of failing with
    // EINTR, which matters when the handler swallows the event.
    action.sa_flags = SA_RESTART;
    for (const auto& s : kConsoleSignals) sigaction(s.signal, &action, nullptr);
}

// The Linux build has no named events shared between processes: none exists.
bool setNamedEvent(const std::string&) { return false; }

#endif

}  // namespace zq::launcher::host
