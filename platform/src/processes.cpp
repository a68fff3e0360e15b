// Processes started without a shell: posix_spawn of the program that the command line
// names, its arguments split by the Windows C runtime's rules. A reaper thread waits for
// the child and signals its handles, so no ended child stays a zombie.
#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "kernel_objects.h"

extern char** environ;

namespace {

// The child's start-up information travels in one variable of its environment:
// "<flags>:<show state>:<title>". The layer takes it out again when it loads, so the
// child's own children do not inherit it.
const char startupVariable[] = "ZQPLAT_STARTUP_INFO";

struct StartupRecord {
    DWORD flags = 0;
    WORD show = 0;
    bool hasTitle = false;
    std::string title;
};

StartupRecord& ownStartup() {
    static StartupRecord record;
    return record;
}

__attribute__((constructor)) void takeStartupInfo() {
    const char* text = std::getenv(startupVariable);
    if (text == nullptr) return;
    StartupRecord& record = ownStartup();
    unsigned long flags = 0, show = 0;
    int used = 0;
    if (std::sscanf(text, "%lx:%lu:%n", &flags, &show, &used) >= 2 && used > 0) {
        record.flags = static_cast<DWORD>(flags);
        record.show = static_cast<WORD>(show);
        // A title is there when the text goes on after its colon (an empty title counts).
        record.hasTitle = text[used] == '+';
        if (record.hasTitle) record.title = text + used + 1;
    }
    unsetenv(startupVariable);
}

// The program token: quoted up to the next quote, else up to the first blank.
std::string programToken(const char* line) {
    while (*line == ' ' || *line == '\t') ++line;
    if (*line == '"') {
        const char* end = std::strchr(line + 1, '"');
        return end != nullptr ? std::string(line + 1, end) : std::string(line + 1);
    }
    const char* end = line;
    while (*end != '\0' && *end != ' ' && *end != '\t') ++end;
    return std::string(line, end);
}

// The C runtime's split: blanks separate; quotes group and are dropped; 2n backslashes
// before a quote give n and the quote groups, 2n+1 give n and a literal quote; "" inside
// a quoted part is a literal quote. The first argument is the program token as written.
std::vector<std::string> splitArguments(const char* line) {
    std::vector<std::string> args;
    while (*line == ' ' || *line == '\t') ++line;
    if (*line == '\0') return args;
    args.push_back(programToken(line));
    if (*line == '"') {
        const char* end = std::strchr(line + 1, '"');
        line = end != nullptr ? end + 1 : line + std::strlen(line);
    }
    while (*line != '\0' && *line != ' ' && *line != '\t') ++line;
    for (;;) {
        while (*line == ' ' || *line == '\t') ++line;
        if (*line == '\0') break;
        std::string arg;
        bool quoted = false;
        while (*line != '\0' && (quoted || (*line != ' ' && *line != '\t'))) {
            size_t backslashes = 0;
            while (*line == '\\') {
                ++backslashes;
                ++line;
            }
            if (*line == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    arg += '"';
                    ++line;
                } else if (quoted && line[1] == '"') {
                    arg += '"';
                    line += 2;
                } else {
                    quoted = !quoted;
                    ++line;
                }
            } else {
                arg.append(backslashes, '\\');
                if (*line != '\0' && (quoted || (*line != ' ' && *line != '\t'))) arg += *line++;
            }
        }
        args.push_back(arg);
    }
    return args;
}

bool isProgramFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string folderOf(const std::string& path) {
    size_t cut = path.find_last_of('/');
    return cut == std::string::npos ? std::string(".") : path.substr(0, cut);
}

// Windows' search order without its system folders: the caller's own folder, the
// current folder, then PATH.
std::string findProgram(const std::string& name, const char* currentDirectory) {
    if (name.find('/') != std::string::npos) {
        if (name[0] == '/' || currentDirectory == nullptr) return name;
        return std::string(currentDirectory) + "/" + name;
    }
    std::vector<std::string> folders;
    char self[4096] = {};
    if (GetModuleFileNameA(nullptr, self, sizeof self) > 0) folders.push_back(folderOf(self));
    folders.push_back(currentDirectory != nullptr ? currentDirectory : ".");
    if (const char* path = std::getenv("PATH")) {
        std::string list = path;
        for (size_t start = 0; start <= list.size();) {
            size_t end = list.find(':', start);
            if (end == std::string::npos) end = list.size();
            if (end > start) folders.push_back(list.substr(start, end - start));
            start = end + 1;
        }
    }
    for (const std::string& folder : folders) {
        std::string candidate = folder + "/" + name;
        if (isProgramFile(candidate)) return candidate;
    }
    return {};
}

DWORD errorOfErrno(int error) {
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOMEM:
    case EAGAIN: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_BAD_EXE_FORMAT;
    }
}

// The caller's environment, with the start-up record for the child in place of ours.
std::vector<std::string> childEnvironment(const STARTUPINFOA* startup) {
    std::vector<std::string> entries;
    const size_t nameLength = std::strlen(startupVariable);
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, startupVariable, nameLength) == 0 && (*e)[nameLength] == '=') continue;
        entries.emplace_back(*e);
    }
    if (startup != nullptr && ((startup->dwFlags & STARTF_USESHOWWINDOW) != 0 || startup->lpTitle != nullptr)) {
        char head[64];
        std::snprintf(head, sizeof head, "%s=%lx:%u:", startupVariable, static_cast<unsigned long>(startup->dwFlags),
                      static_cast<unsigned>(startup->wShowWindow));
        std::string entry = head;
        if (startup->lpTitle != nullptr) entry += std::string("+") + startup->lpTitle;
        entries.push_back(entry);
    }
    return entries;
}

template <typename T>
T* handleAs(HANDLE h) {
    auto* typed = dynamic_cast<T*>(static_cast<zqplat::KernelObject*>(h));
    if (typed == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return typed;
}

}  // namespace

EXTERN_C BOOL WINAPI CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES,
                                    LPSECURITY_ATTRIBUTES, BOOL, DWORD creationFlags, LPVOID environment,
                                    LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                                    LPPROCESS_INFORMATION processInformation) {
    if (processInformation == nullptr || startupInfo == nullptr || (applicationName == nullptr && commandLine == nullptr) ||
        environment != nullptr || (creationFlags & ~static_cast<DWORD>(CREATE_NEW_CONSOLE)) != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<std::string> args = splitArguments(commandLine != nullptr ? commandLine : applicationName);
    std::string program = applicationName != nullptr ? std::string(applicationName) : args.empty() ? std::string() : args[0];
    if (program.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    std::string path = applicationName != nullptr ? program : findProgram(program, currentDirectory);
    if (path.empty() || !isProgramFile(path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (args.empty()) args.push_back(program);
    std::vector<std::string> env = childEnvironment(startupInfo);
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (currentDirectory != nullptr) posix_spawn_file_actions_addchdir_np(&actions, currentDirectory);
    pid_t child = 0;
    int rc = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        SetLastError(errorOfErrno(rc));
        return FALSE;
    }
    auto* process = new zqplat::Process();
    auto* thread = new zqplat::Thread();
    process->addRef();  // the reaper's references
    thread->addRef();
    std::thread([child, process, thread] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        DWORD code = WIFEXITED(status) ? static_cast<DWORD>(WEXITSTATUS(status)) : 128u + WTERMSIG(status);
        thread->finish(code);
        process->finish(code);
        thread->release();
        process->release();
    }).detach();
    processInformation->hProcess = static_cast<zqplat::KernelObject*>(process);
    processInformation->hThread = static_cast<zqplat::KernelObject*>(thread);
    processInformation->dwProcessId = static_cast<DWORD>(child);
    processInformation->dwThreadId = static_cast<DWORD>(child);  // the first thread's id is the process id
    return TRUE;
}

EXTERN_C BOOL WINAPI GetExitCodeProcess(HANDLE h, LPDWORD exitCode) {
    auto* process = handleAs<zqplat::Process>(h);
    if (process == nullptr || exitCode == nullptr) return FALSE;
    *exitCode = process->exitCode();
    return TRUE;
}

EXTERN_C void WINAPI GetStartupInfoA(LPSTARTUPINFOA info) {
    if (info == nullptr) return;
    std::memset(info, 0, sizeof *info);
    info->cb = sizeof *info;
    const StartupRecord& record = ownStartup();
    info->dwFlags = record.flags;
    info->wShowWindow = record.show;
    info->lpTitle = record.hasTitle ? const_cast<char*>(record.title.c_str()) : nullptr;
}
