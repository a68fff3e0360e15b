// Set-up failures of a benchmark program end it with the reason.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace zqbench {

[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "bench setup: %s failed\n", what);
    std::exit(1);
}

}  // namespace zqbench
