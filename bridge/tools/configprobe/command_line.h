// configprobe's command line: switches in any order, a value after each, the output file.
#pragma once

#include <string>
#include <vector>

namespace configprobe {

constexpr size_t kMaxField = 255;

struct ProbeOptions {
    std::string remoteHost, typeLibrary, progId, outputFile;
    bool usage = false;  // "/?", an unknown switch, a switch without its value, a bad file name
};

ProbeOptions parseCommandLine(const std::vector<std::string>& args);

}  // namespace configprobe
