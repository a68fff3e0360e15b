// Where the report goes: the output file when one is open, else standard output.
#pragma once

#include <cstdio>

namespace configprobe {

// Not owned; null: standard output.
void SetLogFile(std::FILE* file);

}  // namespace configprobe

void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "*** " and then the line: something the administrator has to look at.
void LogProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));
