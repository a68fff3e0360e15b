/*
 * Starts the tool's programs, waits for them and reports what went wrong. A Command goes by its
 * reader either to appcmd through ShellExecuteExA or to cmd.exe through CreateProcessA, and both
 * end in finished(), which turns the exit status into a bool. Listings take a third path, with
 * standard output sent to a temporary file that is then moved into place. The object holds no
 * data, so calls do not depend on one another.
 */
#include <windows.h>
#include <shellapi.h>

#include "windows_host.h"

#include <cstdio>
#include <cstdlib>

#include "config_cleanup.h"
#include "temporary_file.h"
#include "zq/module.h"

namespace zq::webconfig {

namespace {

std::string lastError() { return "error " + std::to_string(GetLastError()); }

// CreateFileA signals failure with INVALID_HANDLE_VALUE, which is not null. Mapping it to null
// lets the caller test the result with a plain !file.
UniqueHandle ownFile(HANDLE h) { return UniqueHandle(h == INVALID_HANDLE_VALUE ? nullptr : h); }

}  // namespace

std::optional<std::string> WindowsHost::environment(const char* name) const {
    const char* value = std::getenv(name);
    if (!value) return std::nullopt;
    return std::string(value);
}

void WindowsHost::report(const std::string& line) {
    std::fputs(line.c_str(), stderr);
    std::fputc('\n', stderr);
}

bool WindowsHost::run(const Command& command, const ToolPaths& tools) {
    return command.reader == Reader::Appcmd ? runAppcmd(tools.appcmd, command.text)
                                            : runThroughShell(tools.cmd, command.text);
}

bool WindowsHost::finished(HANDLE process, const std::string& what) {
    // No time limit: a program that never ends holds the tool here.
    WaitForSingleObject(process, INFINITE);
    DWORD status = 0;
    if (!GetExitCodeProcess(process, &status)) {
        report("webconfigtool: no status from " + what + " (" + lastError() + ")");
        return false;
    }
    if (status != 0) {
        // The status is unsigned; the cast prints 0xFFFFFFFF as -1.
        report("webconfigtool: " + what + " ended with status " + std::to_string(static_cast<int>(status)));
        return false;
    }
    return true;
}

bool WindowsHost::runAppcmd(const std::string& appcmd, const std::string& parameters) {
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof info;
    // No error dialog: the tool runs unattended and hidden.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = "open";
    info.lpFile = appcmd.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_HIDE;
    const std::string what = "appcmd " + parameters;
    // Success means only that the launch was accepted. The handle is there because of
    // SEE_MASK_NOCLOSEPROCESS, and can still be null when the shell started no new process, so it
    // is tested separately.
    if (!ShellExecuteExA(&info)) {
        report("webconfigtool: cannot start " + appcmd + " (" + lastError() + ")");
        return false;
    }
    UniqueHandle process(info.hProcess);
    if (!process) {
        report("webconfigtool: no process to wait for: " + what);
        return false;
    }
    return finished(process.get(), what);
}

bool WindowsHost::runThroughShell(const std::string& cmd, const std::string& commandLine) {
    // cmd.exe reads its switches after its own name, as every C runtime program does.
    std::string line = "\"" + cmd + "\" " + commandLine;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // The program is named in the first argument, so no search path is used. The command line has
    // to be a writable buffer, hence line.data() on a local copy.
    if (!CreateProcessA(cmd.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        report("webconfigtool: cannot start " + cmd + " (" + lastError() + ")");
        return false;
    }
    UniqueHandle process(started.hProcess);
    UniqueHandle thread(started.hThread);
    return finished(process.get(), "cmd.exe " + commandLine);
}

void WindowsHost::runToFile(const Listing& listing) {
    // A unique new file in TEMP takes the listing's name only once the listing is complete, so
    // the tool never writes through whatever already sits under that name.
    const size_t slash = listing.file.find_last_of('\\');
    // The new file goes in the listing's own folder, because the move at the end does not allow a
    // copy to another volume. "C:\Temp\ISSite" gives "C:\Temp"; a bare name gives an empty folder,
    // passed as ".".
    const std::string folder = listing.file.substr(0, slash == std::string::npos ? 0 : slash);
    char name[MAX_PATH];
    if (GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "zqw", 0, name) == 0) {
        report("webconfigtool: cannot create a file in " + folder + " (" + lastError() + ")");
        return;
    }
    TemporaryFile output(name);
    {
        // The handle must be inheritable, and CreateProcessA below must be told to inherit, or the
        // program could not write to it. The block closes the file before the move, which an open
        // handle without delete sharing would block.
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        UniqueHandle file = ownFile(CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) {
            report("webconfigtool: cannot open " + output.path() + " (" + lastError() + ")");
            return;
        }
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
        startup.hStdOutput = file.get();
        std::string line = listing.commandLine;
        PROCESS_INFORMATION started{};
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                           &startup, &started)) {
            UniqueHandle process(started.hProcess);
            UniqueHandle thread(started.hThread);
            // The result is not used: a non-zero status is reported and the output still takes the
            // listing's name.
            finished(process.get(), listing.commandLine);
        } else {
            report("webconfigtool: cannot start " + listing.commandLine + " (" + lastError() + ")");
        }
    }
    if (!MoveFileExA(name, listing.file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        report("webconfigtool: cannot write " + listing.file + " (" + lastError() + ")");
        return;
    }
    // The temporary name no longer exists after the move, so the guard has nothing left to remove.
    output.keep();
}

bool WindowsHost::clearRemoveElements(std::string_view site) {
    std::optional<std::string> drive = environment("SystemDrive");
    if (!drive) return true;  // no file to open
    const std::string path = configurationPath(*drive);
    CleanupOutcome outcome = webconfig::clearRemoveElements(path, site);
    // A missing file, an unchanged one and a rewritten one all count as success; the two reported
    // cases leave the file as it was.
    switch (outcome.result) {
    case CleanupResult::Malformed:
        report("webconfigtool: " + path + " does not parse (" + outcome.detail + "); left unchanged");
        return false;
    case CleanupResult::WriteFailed:
        report("webconfigtool: " + path + " left unchanged: " + outcome.detail);
        return false;
    default: return true;
    }
}

}  // namespace zq::webconfig
