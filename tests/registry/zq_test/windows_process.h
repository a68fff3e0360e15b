// Windows-side harness for tests under Wine: a program run as a process with its output
// captured and its exit code read whole, the system's regsvr32 and reg.exe export of a key
// as text. Every test that starts a program goes through runProcess.
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace zqtest {

struct ProcessOutcome {
    DWORD code;          // the full 32-bit exit code; 0xFFFFFFFF when it did not start
    std::string output;  // standard output and error, CR LF read as LF
};

// Runs "program" arguments in folder (the test's own when empty), input as its stdin.
inline ProcessOutcome runProcess(const std::string& program, const std::string& arguments,
                                 const std::string& folder = {}, const std::string& input = {}) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) return {0xFFFFFFFFu, "no pipe"};
    if (!CreatePipe(&inRead, &inWrite, &inherit, 0)) return {0xFFFFFFFFu, "no pipe"};
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = outWrite;
    startup.hStdError = outWrite;
    startup.hStdInput = inRead;
    PROCESS_INFORMATION process{};
    std::string command = "\"" + program + "\" " + arguments;
    BOOL started = CreateProcessA(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                  folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    const DWORD startError = started ? 0 : GetLastError();
    CloseHandle(outWrite);
    CloseHandle(inRead);
    DWORD written = 0;
    if (started && !input.empty()) WriteFile(inWrite, input.data(), static_cast<DWORD>(input.size()), &written, nullptr);
    CloseHandle(inWrite);  // the end of input
    ProcessOutcome outcome{0xFFFFFFFFu, started ? "" : "CreateProcess failed with error " + std::to_string(startError)};
    if (started) {
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(outRead, buffer, sizeof buffer, &got, nullptr) && got > 0) outcome.output.append(buffer, got);
        WaitForSingleObject(process.hProcess, INFINITE);
        GetExitCodeProcess(process.hProcess, &outcome.code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(outRead);
    for (size_t at = outcome.output.find('\r'); at != std::string::npos; at = outcome.output.find('\r', at)) {
        outcome.output.erase(at, 1);
    }
    return outcome;
}

inline std::string systemProgram(const char* file) {
    char system[MAX_PATH] = {};
    GetSystemDirectoryA(system, sizeof system);
    return std::string(system) + "\\" + file;
}

// regsvr32 /s on a server DLL (with /u to unregister it); true when it exits with 0.
inline bool regsvr32(const std::string& dll, bool unregister = false) {
    return runProcess(systemProgram("regsvr32.exe"), std::string("/s ") + (unregister ? "/u " : "") + "\"" + dll + "\"")
               .code == 0;
}

// reg export of one key ("HKCR\..." or "HKLM\...") as narrow text with LF line ends;
// "(reg export failed)" when reg.exe refuses (a missing key).
inline std::string regExport(const std::string& key) {
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    std::string file = std::string(folder) + "zq-reg-export-" + std::to_string(GetCurrentProcessId()) + ".reg";
    DeleteFileA(file.c_str());
    ProcessOutcome run = runProcess(systemProgram("reg.exe"), "export \"" + key + "\" \"" + file + "\" /y");
    if (run.code != 0) return "(reg export failed)";
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(file.c_str());
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {  // UTF-16LE after its byte-order mark
        if (bytes[i] != '\r') text += bytes[i];
    }
    return text;
}

}  // namespace zqtest
#endif
