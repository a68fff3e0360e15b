// Small text helpers shared by the launcher's parts.
#pragma once

#include <string>

namespace zq::launcher {

inline bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

}  // namespace zq::launcher
