// The launcher's front end: its own options, the home folder, the JVM configuration file
// and the rebuilt command line handed to the launcher core.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zq::launcher {

int jar_main(int argc, char** argv);

// The parent of the folder holding the executable at exePath; false (home emptied) when
// the path has no second separator.
bool GetApplicationHome(const std::string& exePath, std::string& home);
std::string BaseName(const std::string& exePath);
std::string DeriveJarName(const std::string& exePath);
std::string ExpandClassPath(const std::string& list);
std::vector<std::string> SplitQuotedArguments(const std::string& text);
// Drops every blank-separated argument that begins with -X (the jar kesk.jar outside a
// start command).
std::string DropXOptions(const std::string& jvmArgs);
std::vector<std::string> BuildLauncherArguments(const std::vector<std::string>& args, const std::string& jarPath,
                                                const std::optional<std::string>& jvmArgs,
                                                const std::optional<std::string>& classPath);

}  // namespace zq::launcher
