// Whether an output path names the input: the command line may double its backslashes.
#pragma once

#include <string>

namespace zq::protect {

std::string CollapseDoubledBackslashes(const std::string& path);
// True when b is empty or equals a once b's doubled backslashes are collapsed.
bool SamePath(const std::string& a, const std::string& b);

}  // namespace zq::protect
