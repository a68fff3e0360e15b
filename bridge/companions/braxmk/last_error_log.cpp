/*
 * Turns Windows error codes into log lines; the helpers for returned codes all end in
 * logLastError, which asks the system for the text.
 */
#include <windows.h>

#include "log.h"

namespace braxmk {

void logLastError(const char* context) {
    DWORD code = GetLastError();
    if (code == 0 || code == ERROR_ALREADY_EXISTS) return;
    char text[4096] = {};
    // Inserts are ignored because no arguments are passed for placeholders such as %1.
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                   MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, sizeof text, nullptr);
    writeLog(context, "%s", text);
}

void logFailure(const char* context, unsigned long code) {
    SetLastError(static_cast<DWORD>(code));
    logLastError(context);
}

bool logReturned(const char* context, const char* call, unsigned long code, bool failed) {
    writeLog(context, "%s returned 0x%x", call, static_cast<unsigned>(code));
    if (failed) logFailure(context, code);
    return failed;
}

}  // namespace braxmk
