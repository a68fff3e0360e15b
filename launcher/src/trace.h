// Messages and the trace switched on by _JAVA_LAUNCHER_DEBUG.
#pragma once

#include <cstdio>

namespace zq::launcher {

bool& traceOn();

// Trace lines on standard error / standard output, only while the trace is on.
[[gnu::format(printf, 1, 2)]] void trace(const char* format, ...);
[[gnu::format(printf, 1, 2)]] void traceOut(const char* format, ...);
// Messages on standard error.
[[gnu::format(printf, 1, 2)]] void report(const char* format, ...);

// Microseconds since an arbitrary start, for the timing lines.
long microseconds();

}  // namespace zq::launcher
