// Replacing a file's contents as one step: the new bytes go to a new file beside it, are
// flushed, and only then take the old file's place. A failure on the way leaves the old file
// whole and no new file behind.
#pragma once

#include <string>
#include <string_view>

namespace zq::webconfig {

// False with a readable reason when the file could not be replaced.
bool replaceFileContents(const std::string& path, std::string_view bytes, std::string& reason);

}  // namespace zq::webconfig
