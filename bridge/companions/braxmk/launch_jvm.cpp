/*
 * Starts the process of a registered JVM from the launch command in its registry key. launchJvm
 * reads the command and the window option, closes the key, fills the start-up record and calls
 * CreateProcessA. A missing key or command ends the launch with its registry status, while a
 * missing option does not.
 */
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/module.h>
#include <zq/registry_key.h>

#include <cstring>
#include <string>

#include "connection_modes.h"
#include "log.h"

namespace braxmk {

namespace {

const char context[] = "BraxoniaMoniker:launchJvm";

// jvmLaunchCommandOption, compared with case; anything else is a normal window.
struct WindowOption {
    const char* name;
    bool setShowState;
    WORD showState;
};
const WindowOption windowOptions[] = {
    {"normal", false, 0},
    {"min", true, SW_SHOWMINIMIZED},
    {"max", true, SW_SHOWMAXIMIZED},
    {"invisible", true, SW_HIDE},
};

// The comparison is exact: "min" starts minimized, while "Min", "normal" or an empty text leave
// the record untouched.
void applyWindowOption(const std::string& option, STARTUPINFOA& startup) {
    for (const WindowOption& row : windowOptions) {
        if (option == row.name && row.setShowState) {
            startup.dwFlags |= STARTF_USESHOWWINDOW;
            startup.wShowWindow = row.showState;
        }
    }
}

unsigned hex(LONG status) { return static_cast<unsigned>(status); }

}  // namespace

DWORD launchJvm(const char* jvmName) {
    using namespace zq::bridge;
    std::string subkey = jvmKeyPath(jvmName);
    zq::UniqueHkey key;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ, key.put());
    writeLog(context, "RegOpenKeyEx returned 0x%x and subkey '%s'", hex(status), subkey.c_str());
    if (status != ERROR_SUCCESS) {
        logFailure(context, static_cast<DWORD>(status));
        return static_cast<DWORD>(status);
    }
    ReadResult command = readValue(key.get(), jvmLaunchCommandValue);
    writeLog(context, "RegQueryValueEx on launch command returned status 0x%x, and command '%s'", hex(command.status),
             command.text.c_str());
    if (!command.ok()) {
        logFailure(context, static_cast<DWORD>(command.status));
        return static_cast<DWORD>(command.status);
    }
    ReadResult option = readValue(key.get(), jvmLaunchCommandOptionValue);
    writeLog(context, "RegQueryValueEx on launch command option returned status 0x%x, and option '%s'",
             hex(option.status), option.text.c_str());
    key.reset();
    // Logged only: the launch goes on with a normal window.
    if (!option.ok()) logFailure(context, static_cast<DWORD>(option.status));

    // The command is an administrator's setting and runs as registered: no shell sees it.
    std::string title = std::string("JVM ") + jvmName;
    STARTUPINFOA startup;
    std::memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    // The record keeps only the pointer, so title has to live until CreateProcessA has returned.
    startup.lpTitle = title.data();
    applyWindowOption(option.text, startup);
    PROCESS_INFORMATION process{};
    std::string commandLine = command.text;  // CreateProcessA may write into its command line
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        // Callers take 0 as success, so a failure without an error code is reported as
        // ERROR_INVALID_FUNCTION.
        DWORD error = GetLastError();
        return error != 0 ? error : static_cast<DWORD>(ERROR_INVALID_FUNCTION);
    }
    // BraxMk does not wait for the JVM's process; it only retries the connection.
    zq::UniqueHandle processHandle(process.hProcess);
    zq::UniqueHandle threadHandle(process.hThread);
    return 0;
}

}  // namespace braxmk
