/*
 * Starts a child process with its two output streams redirected into files in the capture folder,
 * waits for it to end and reads the files back into the result. Plain files need no reader while
 * the child runs, so a child with much output cannot block on a full pipe. The folder must already
 * exist. Each run overwrites the same two files, so runs that overlap need separate folders.
 */
#include "process_runner.h"

#include <fstream>
#include <sstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zq::launcher::testing {

namespace {
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
}  // namespace

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& captureFolder) {
    const std::string outPath = captureFolder + "/stdout.txt";
    const std::string errPath = captureFolder + "/stderr.txt";
    ProcessResult result;
#ifdef _WIN32
    // The program is passed only as the first word of the command line, so it is quoted to survive
    // spaces in its path. An argument such as a b becomes "a b", while -x stays bare.
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& a : args) commandLine += a.find_first_of(" \t") == std::string::npos ? " " + a : " \"" + a + "\"";
    // The TRUE makes both file handles inheritable; without it the child could not write to them.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE out = CreateFileA(outPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE err = CreateFileA(errPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    // Under a loaded Wine server a process start now and then fails at once; try again
    // before reporting it, so a busy machine does not fail a test of the launcher.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) Sleep(200);
        started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                 &startup, &process);
    }
    if (started) {
        // There is no time limit, so a child that hangs also hangs the test.
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.exitCode = code;
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        // This code marks a child that never started; both captured texts are then empty.
        result.exitCode = 0xDEADu;
    }
    CloseHandle(out);
    CloseHandle(err);
#else
    pid_t child = fork();
    if (child == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output copied
        // from the parent.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal reports 128 plus its number, so SIGKILL (9) gives 137.
    result.exitCode = WIFEXITED(status) ? static_cast<unsigned long>(WEXITSTATUS(status))
                                        : 128u + static_cast<unsigned long>(WTERMSIG(status));
#endif
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    return result;
}

}  // namespace zq::launcher::testing
