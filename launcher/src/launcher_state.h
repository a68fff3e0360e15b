// What the front end hands the launcher core besides the argument vector.
#pragma once

#include <optional>
#include <string>

namespace zq::launcher {

struct LauncherState {
    bool ignoreConsoleEvents = false;
    bool startCommand = false;
    std::optional<std::string> serviceEvent;
    std::string home;                      // application home, when found
    std::optional<std::string> configuredRuntime;  // from java.home of the configuration file
};

LauncherState& launcherState();

}  // namespace zq::launcher
