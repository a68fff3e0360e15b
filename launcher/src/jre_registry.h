// The Java runtime registered in the system registry.
#pragma once

#include <optional>
#include <string>

namespace zq::launcher {

// JavaHome of the registered current runtime version (1.3 or later), when it exists.
std::optional<std::string> registeredJavaHome();

}  // namespace zq::launcher
