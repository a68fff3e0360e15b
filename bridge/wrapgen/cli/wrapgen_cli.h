// wrapgencli: the console front end of the wrapper generator. Configured from one settings
// file or from flags and type-library arguments; prints only error and usage texts.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wrapgencli {

constexpr int kUsageError = 1;
constexpr DWORD kSettingsUnusable = 0x80004005;  // E_FAIL

// Runs one command line (arguments after the program name) with the texts of the "wrapgen"
// language library; the result is the process exit code. COM is initialised by the caller.
DWORD run(const std::vector<std::string>& args, HMODULE texts);

}  // namespace wrapgencli
