// The test programs' names for the registry text of zq/registry_text.h.
#pragma once

#include <zq/registry_text.h>

#include <string>

namespace zqtest {

inline bool keyExists(HKEY root, const std::string& path) { return zq::registryKeyExists(root, path); }
inline void dumpInto(HKEY root, const std::string& path, std::string& out) { zq::appendRegistryText(root, path, out); }
inline std::string dumpKey(HKEY root, const std::string& path) { return zq::registryText(root, path); }

}  // namespace zqtest
