// The Windows tools a test runs as the system would (Windows build, under Wine):
// a program without a shell, regsvr32, and reg export of a key as text.
#pragma once

#ifdef _WIN32

#include <windows.h>

#include <fstream>
#include <iterator>
#include <string>

namespace zqtest {

// The program's exit code, or the error of CreateProcessA when it cannot start.
inline DWORD runAndWait(std::string command) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return GetLastError();
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

inline bool regsvr32(const std::string& dll, bool unregister = false) {
    return runAndWait(std::string("regsvr32.exe /s ") + (unregister ? "/u " : "") + "\"" + dll + "\"") == 0;
}

// reg export of one key of HKEY_CLASSES_ROOT, as narrow text with LF line ends.
inline std::string regExport(const std::string& key) {
    char folder[MAX_PATH] = {};
    char file[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    if (GetTempFileNameA(folder, "zqx", 0, file) == 0) return "(no temporary file)";
    DeleteFileA(file);
    if (runAndWait("reg.exe export \"HKCR\\" + key + "\" \"" + file + "\" /y") != 0) return "(reg export failed)";
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    DeleteFileA(file);
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {  // UTF-16LE after its byte-order mark
        char c = bytes[i];
        if (c != '\r') text += c;
    }
    return text;
}

}  // namespace zqtest

#endif
