// Runs a program with arguments and captures its exit code (all 32 bits on Windows, where
// this runs on the Windows side of Wine) and its two output streams.
#pragma once

#include <string>
#include <vector>

namespace zq::launcher::testing {

struct ProcessResult {
    unsigned long exitCode = 0;
    std::string out;
    std::string err;
};

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& captureFolder);

}  // namespace zq::launcher::testing
