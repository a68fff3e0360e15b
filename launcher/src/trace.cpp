/*
 * Formats printf-style messages and flushes the stream after each one, so the text is out even if
 * the process then ends abruptly. The trace functions return early while their shared switch is
 * off; report does not consult it.
 */
#include "trace.h"

#include <chrono>
#include <cstdarg>

namespace zq::launcher {

namespace {
void write(FILE* stream, const char* format, va_list args) {
    std::vfprintf(stream, format, args);
    std::fflush(stream);
}
}  // namespace

// Callers turn tracing on by assigning through the returned reference.
bool& traceOn() {
    static bool on = false;
    return on;
}

void trace(const char* format, ...) {
    if (!traceOn()) return;
    va_list args;
    va_start(args, format);
    write(stderr, format, args);
    va_end(args);
}

void traceOut(const char* format, ...) {
    if (!traceOn()) return;
    va_list args;
    va_start(args, format);
    write(stdout, format, args);
    va_end(args);
}

void report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write(stderr, format, args);
    va_end(args);
}

long microseconds() {
    using namespace std::chrono;
    return static_cast<long>(duration_cast<std::chrono::microseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace zq::launcher
