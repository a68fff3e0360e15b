// What a console program prints: written whole and flushed at once, so that a prompt or a
// message is out before the program waits for input or ends.
#pragma once

#include <cstdio>
#include <string>

namespace zq {

inline void writeStandardOutput(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace zq
