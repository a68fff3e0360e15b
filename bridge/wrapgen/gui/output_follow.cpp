#include "output_follow.h"

#include <windows.h>

#include <cctype>

#include "window_text.h"

namespace wrapgenui {

namespace {

std::string packagePath(const std::string& package) {
    std::string path = package;
    for (char& c : path) c = c == '.' ? '\\' : c;
    return path;
}

}  // namespace

std::string FollowPackage(const std::string& directory, const std::string& package, size_t& base) {
    if (base == kNoBase || base > directory.size()) {
        std::string trimmed = directory;
        if (!trimmed.empty() && trimmed.back() == '\\') trimmed.pop_back();
        base = trimmed.size();
        // The package's folders, less the character just typed, already in the directory: the
        // base is what comes before them. A lone backslash (a one-letter package) would match
        // the drive's and cut the directory to the drive, so it never counts.
        std::string typed = "\\" + packagePath(package);
        typed.pop_back();
        if (typed.size() > 1) {
            const size_t at = directory.rfind(typed);
            if (at != std::string::npos && at >= 1) base = at;
        }
    }
    return directory.substr(0, base) + "\\" + packagePath(package);
}

bool MakeOutputDirectory(const std::string& path) {
    if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return false;
    for (size_t end = path.find('\\', 3); ; end = path.find('\\', end + 1)) {
        const std::string part = path.substr(0, end);
        if (part.size() > 3 || (part.size() == 3 && part[2] != '\\')) {
            const DWORD attributes = GetFileAttributesW(Wide(part).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES) {
                if (!CreateDirectoryW(Wide(part).c_str(), nullptr)) return false;
            } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return false;
            }
        }
        if (end == std::string::npos) return true;
    }
}

}  // namespace wrapgenui
