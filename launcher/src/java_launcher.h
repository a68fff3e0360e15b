// The launcher core: finds a Java runtime, picks and loads a JVM, runs the jar's main class.
#pragma once

#include <string>
#include <vector>

#include "jvm_kinds.h"

namespace zq::launcher {

int LauncherMain(std::vector<std::string> args);
bool get_jre_path(std::string& runtime);

// What the launcher's own options ask for, and the options for the JVM.
struct ParsedArguments {
    std::vector<std::string> jvmOptions;
    std::string what;  // the class or the jar file; empty when none was given
    bool isJar = false;
    bool printVersion = false;  // -version: print and end
    bool showVersion = false;   // -showversion: print and go on
    std::vector<std::string> appArgs;
    bool ends = false;  // the run ends here with exitCode
    int exitCode = 0;
};

// The arguments after the program path; jvmFolder holds the chosen JVM library (for -X).
ParsedArguments ParseArguments(const std::vector<std::string>& args, const std::string& programName,
                               const std::vector<VmEntry>& vms, const std::string& jvmFolder);
void PrintUsage(const std::string& programName, const std::vector<VmEntry>& vms);
bool IgnoreConsoleEvents(unsigned long event);

}  // namespace zq::launcher
