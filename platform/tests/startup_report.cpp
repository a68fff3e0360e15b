// Started by the process cases: writes what it was started with into the file named by
// its first argument (through a temporary name, so a reader never sees half of it), then
// ends with exit code 3.
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    std::string report;
    if (startup.dwFlags & STARTF_USESHOWWINDOW) {
        report += "show " + std::to_string(startup.wShowWindow) + "\n";
    } else {
        report += "show default\n";
    }
    report += std::string("title ") + (startup.lpTitle != nullptr ? startup.lpTitle : "") + "\n";
    for (int i = 2; i < argc; ++i) report += std::string("arg ") + argv[i] + "\n";
    std::string partial = std::string(argv[1]) + ".part";
    FILE* out = std::fopen(partial.c_str(), "wb");
    if (out == nullptr) return 1;
    std::fwrite(report.data(), 1, report.size(), out);
    std::fclose(out);
    std::remove(argv[1]);
    return std::rename(partial.c_str(), argv[1]) == 0 ? 3 : 1;
}
