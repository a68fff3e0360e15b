// BraxMk's log: one line "MM/DD/YY HH:MM:SS context: message\n" per call, appended to
// the file named by the logFile setting, which is opened and closed for every line so
// that processes and threads can share it.
#pragma once

#include <ctime>

namespace braxmk {

// The message is cut at 4095 characters.
void writeLog(const char* context, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Logs the system's text for the thread's last error (nothing for 0 and
// ERROR_ALREADY_EXISTS). The text goes in as data, never as a format.
void logLastError(const char* context);

// logLastError for the code a failing call returned (a registry status or an HRESULT),
// which such calls do not leave as the thread's last error.
void logFailure(const char* context, unsigned long code);

// The line "<call> returned 0x<code>" and, when failed, logFailure for the code. Returns
// failed, so a step reads: if (logReturned(context, "CreateBindCtx", hr, FAILED(hr))) return ...;
bool logReturned(const char* context, const char* call, unsigned long code, bool failed);

// Where the local date and time of each line come from; tests set a fixed clock.
using LogClock = std::tm (*)();
void setLogClock(LogClock clock);  // nullptr: the local time

}  // namespace braxmk
