// The dialog's output directory: the one that follows the Java package as it is typed (the
// folder part before the package is fixed on the first change, the package's folders replace
// the rest), and its making before a generation.
#pragma once

#include <string>

namespace wrapgenui {

constexpr size_t kNoBase = std::string::npos;

// base: kNoBase before the first change (then fixed here), else the length kept from before.
// Returns the new directory; the package part starts at base + 1.
std::string FollowPackage(const std::string& directory, const std::string& package, size_t& base);

// Makes the output directory part by part: a drive path whose every part is a folder or can
// be made one; false for anything else (a UNC or relative path, a part that is a file).
bool MakeOutputDirectory(const std::string& path);

}  // namespace wrapgenui
