// A program run as a process with its standard output and error captured and its exit code
// read whole through GetExitCodeProcess (Windows build, under Wine).
#pragma once

#include <windows.h>

#include <string>

namespace zqtest {

struct ProgramOutcome {
    // 0xFFFFFFFF when the pipe cannot be made (output "no pipe") or the program does not start
    // (output empty).
    DWORD code;
    std::string output;  // CR LF read as LF
};

inline ProgramOutcome runProgram(const std::string& program, const std::string& arguments) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return {0xFFFFFFFFu, "no pipe"};
    // Both pipe ends are created inheritable, but the child needs only the write end, so the read
    // end is withdrawn from inheritance.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = writeEnd;
    startup.hStdError = writeEnd;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    // The quotes keep a program path with spaces in one piece; arguments go in as given, so the
    // caller quotes them.
    std::string command = "\"" + program + "\" " + arguments;
    BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &process);
    // ReadFile reports the end of the pipe only once every write handle is closed, so this copy
    // must go before the read loop.
    CloseHandle(writeEnd);
    ProgramOutcome outcome{0xFFFFFFFFu, ""};
    if (started) {
        // Reading comes before waiting: a child blocked on a full pipe would never exit.
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) outcome.output.append(buffer, got);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &outcome.code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(readEnd);
    for (size_t at = outcome.output.find('\r'); at != std::string::npos; at = outcome.output.find('\r', at)) {
        outcome.output.erase(at, 1);
    }
    return outcome;
}

}  // namespace zqtest
