/*
 * Formats each message and appends it to the log file, doing nothing when logging is off or the
 * file does not open. The time comes from a replaceable clock.
 */
#include "log.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "settings.h"

#include <zq/local_time.h>

namespace braxmk {

namespace {

LogClock currentClock = zq::localTimeNow;

}  // namespace

void setLogClock(LogClock clock) { currentClock = clock != nullptr ? clock : zq::localTimeNow; }

namespace {

// Callers log a failure and then its last error: the file's own calls must not change it.
class KeepLastError {
public:
    KeepLastError() : error_(GetLastError()) {}
    ~KeepLastError() { SetLastError(error_); }

private:
    DWORD error_;
};

}  // namespace

void writeLog(const char* context, const char* format, ...) {
    const Settings& s = settings();
    if (!s.logOn()) return;
    // Constructed before the file is opened, so its destructor restores the error after fclose and
    // also on the early return.
    KeepLastError keep;
    FILE* file = std::fopen(s.logFile.c_str(), "ab");
    if (file == nullptr) return;
    char message[4096];
    va_list args;
    va_start(args, format);
    // Cuts a longer message to fit and still ends it with a null.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    std::tm now = currentClock();
    char date[16], time[16];
    std::strftime(date, sizeof date, "%m/%d/%y", &now);
    std::strftime(time, sizeof time, "%H:%M:%S", &now);
    std::fprintf(file, "%s %s %s: %s\n", date, time, context, message);
    std::fclose(file);
}

}  // namespace braxmk
