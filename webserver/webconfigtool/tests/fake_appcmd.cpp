// A stand-in for IIS's appcmd.exe under Wine: appends what it was given (command line,
// arguments as the C runtime split them, standard input when it is a pipe or a file) to the
// log named by ZQ_FAKE_APPCMD_LOG, answers "list" with canned output, and ends with status
// 183 when its command line holds the text of ZQ_FAKE_APPCMD_FAIL.
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* answerTo(int argc, char** argv) {
    if (argc < 3 || std::strcmp(argv[1], "list") != 0) return "";
    const std::string object = argv[2];
    if (object == "app") {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<appcmd>\r\n"
               "    <APP APP.NAME=\"Default Web Site/\" path=\"/\" SITE.NAME=\"Default Web Site\" />\r\n"
               "    <APP APP.NAME=\"Site A/\" path=\"/\" SITE.NAME=\"Site A\" />\r\n</appcmd>\r\n";
    }
    if (object == "vdirs") {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<appcmd>\r\n"
               "    <VDIR VDIR.NAME=\"Default Web Site/jakarta\" APP.NAME=\"Default Web Site/\" />\r\n</appcmd>\r\n";
    }
    if (object == "SITE") return "SITE \"Default Web Site\" (id:1,bindings:http/*:80:,state:Started)\r\n";
    if (object == "config") {
        return "<system.webServer>\r\n    <isapiFilters>\r\n"
               "        <filter name=\"tomcat\" path=\"C:\\zq\\isapi.dll\" />\r\n    </isapiFilters>\r\n</system.webServer>\r\n";
    }
    return "";
}

std::string standardInput() {
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    if (!in || in == INVALID_HANDLE_VALUE) return "(none)";
    DWORD type = GetFileType(in);
    if (type != FILE_TYPE_PIPE && type != FILE_TYPE_DISK) return "(none)";
    std::string text;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(in, buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
    return text;
}

// Line ends inside a field are written as \n so that one field is one line of the log.
std::string oneLine(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '\r') continue;
        if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string record = "call\nline " + oneLine(GetCommandLineA()) + "\n";
    for (int i = 1; i < argc; ++i) record += "arg " + oneLine(argv[i]) + "\n";
    record += "stdin " + oneLine(standardInput()) + "\n";
    _setmode(_fileno(stdout), _O_BINARY);  // the answers carry their own CR LF
    std::fputs(answerTo(argc, argv), stdout);
    std::fflush(stdout);

    if (const char* log = std::getenv("ZQ_FAKE_APPCMD_LOG")) {
        // Both sides of a pipe may write at once.
        HANDLE lock = CreateMutexA(nullptr, FALSE, "Local\\zq-fake-appcmd-log");
        WaitForSingleObject(lock, INFINITE);
        if (FILE* f = std::fopen(log, "ab")) {
            std::fputs(record.c_str(), f);
            std::fclose(f);
        }
        ReleaseMutex(lock);
        CloseHandle(lock);
    }
    const char* fail = std::getenv("ZQ_FAKE_APPCMD_FAIL");
    if (fail && *fail && std::strstr(GetCommandLineA(), fail)) return 183;  // as appcmd on a duplicate entry
    return 0;
}
