#include "report_log.h"

#include <cstdarg>

namespace {

std::FILE* logFile = nullptr;

void write(const char* format, va_list args) {
    std::FILE* out = logFile != nullptr ? logFile : stdout;
    std::vfprintf(out, format, args);
}

}  // namespace

namespace configprobe {

void SetLogFile(std::FILE* file) { logFile = file; }

}  // namespace configprobe

void LogLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write(format, args);
    va_end(args);
}

void LogProblem(const char* format, ...) {
    LogLine("*** ");
    va_list args;
    va_start(args, format);
    write(format, args);
    va_end(args);
}
