// The diagnostic report, section by section, to the log.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "command_line.h"

namespace configprobe {

// The command line's work: the usage, or the report to standard output or to the file
// named; the exit code.
int run(const std::vector<std::string>& args, HMODULE texts);

// The whole report; the exit code (0, or the error of opening the OLE key).
int writeReport(const ProbeOptions& options, HMODULE texts);

// The 114-dash line, the banner, the 114-dash line.
void writeBanner(HMODULE texts);
// The banner, then the usage texts.
void writeUsage(HMODULE texts);

}  // namespace configprobe
