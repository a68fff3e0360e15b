/*
 * Turns an error number into the runtime's message, by a different route in each build. Windows
 * asks strerror_s, while the other build looks the number up in a constant table whose positions
 * are the error numbers. Unassigned numbers inside that table hold "Unknown error" as
 * placeholders, because dropping one would shift every later text.
 */
#include "zq/crt_error_text.h"

#include <cstring>

namespace zq {

#ifdef _WIN32

std::string crtErrorText(long code) {
    char text[128] = {};  // the tools' buffer size
    // A longer message is cut to 127 characters plus the terminator.
    strerror_s(text, sizeof text, static_cast<int>(code));
    return text;
}

#else

namespace {

// The Windows runtime's table, by error number; every other number is "Unknown error".
constexpr const char* kTexts[] = {
    "No error", "Operation not permitted", "No such file or directory", "No such process",
    "Interrupted function call", "Input/output error", "No such device or address", "Arg list too long",
    "Exec format error", "Bad file descriptor", "No child processes", "Resource temporarily unavailable",
    "Not enough space", "Permission denied", "Bad address", "Unknown error", "Resource device", "File exists",
    "Improper link", "No such device", "Not a directory", "Is a directory", "Invalid argument",
    "Too many open files in system", "Too many open files", "Inappropriate I/O control operation", "Unknown error",
    "File too large", "No space left on device", "Invalid seek", "Read-only file system", "Too many links",
    "Broken pipe", "Domain error", "Result too large", "Unknown error", "Resource deadlock avoided", "Unknown error",
    "Filename too long", "No locks available", "Function not implemented", "Directory not empty",
    "Illegal byte sequence",
};

}  // namespace

std::string crtErrorText(long code) {
    constexpr long count = static_cast<long>(sizeof kTexts / sizeof kTexts[0]);
    // Both bounds are needed because code is signed: 13 gives "Permission denied", while -1 and
    // 126 lie outside the table's 0 to 42.
    return code >= 0 && code < count ? kTexts[code] : "Unknown error";
}

#endif

}  // namespace zq
