#include "path_rules.h"

#include <algorithm>
#include <cctype>

namespace zq::protect {

std::string MakeAbsolute(const std::string& path, const FileSystem& fs) {
    if (path.find('\\') != std::string::npos) return path;
    return fs.CurrentDirectory() + "\\" + path;
}

bool IsDirectory(const std::string& path, const FileSystem& fs) {
    return path != "." && path != ".." && fs.DirectoryExists(path);
}

std::string DirectoryPart(const std::string& path, const FileSystem& fs) {
    if (IsDirectory(path, fs)) return path;
    std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LastPart(const std::string& path) {
    std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FilePattern(const std::string& path) {
    if (path.find('.') == std::string::npos) return "*.*";
    return LastPart(path);
}

bool HasWildcard(const std::string& a, const std::string& b) {
    return a.find('*') != std::string::npos || b.find('*') != std::string::npos;
}

std::string JoinPath(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '\\') return directory + name;
    return directory + "\\" + name;
}

std::string WithoutTrailingBackslash(std::string path) {
    while (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':') path.pop_back();
    return path;
}

bool SamePathNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::string MapOutputName(const std::string& outputPath, const std::string& filePath, const std::string& fileName,
                          const std::string& outputDirectory) {
    std::string pattern = FilePattern(outputPath);
    std::string name;
    std::size_t star = pattern.find('*');
    std::size_t dot = pattern.find('.');
    if (pattern == "*.*") {
        // The file's own name; a file without any "." in its path keeps it too.
        name = fileName;
    } else if (star == std::string::npos) {
        name = pattern;
    } else if (dot == std::string::npos || star > dot) {
        // The extension of the file's own name, not of a dotted directory above it.
        std::size_t fileDot = fileName.rfind('.');
        std::string extension = fileDot == std::string::npos ? std::string() : fileName.substr(fileDot + 1);
        name = pattern.substr(0, star) + extension;
    } else {
        name = fileName + pattern.substr(star + 1);
    }
    (void)filePath;
    return JoinPath(outputDirectory, name);
}

}  // namespace zq::protect
