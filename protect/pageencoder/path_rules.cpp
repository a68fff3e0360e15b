/*
 * Turns the path texts a user gives the encoder into folders, patterns and output names, by string
 * work alone except where a FileSystem is asked for the current directory or whether a folder
 * exists. MakeAbsolute comes first, since DirectoryPart finds no folder in a bare name.
 * FilePattern then supplies the pattern that MapOutputName combines with each input name. FullPath
 * stands apart: its lower-cased result serves to compare paths.
 */
#include "path_rules.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace zq::protect {

std::string MakeAbsolute(const std::string& path, const FileSystem& fs) {
    if (path.find('\\') != std::string::npos) return path;
    return fs.CurrentDirectory() + "\\" + path;
}

// "." and ".." answer false although both exist, so DirectoryPart(".") is an empty string.
bool IsDirectory(const std::string& path, const FileSystem& fs) {
    return path != "." && path != ".." && fs.DirectoryExists(path);
}

// A directory comes back as it was written, perhaps without a final "\", while a file path keeps
// its last one: "C:\in\a.htm" gives "C:\in\". JoinPath accepts both forms.
std::string DirectoryPart(const std::string& path, const FileSystem& fs) {
    if (IsDirectory(path, fs)) return path;
    std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LastPart(const std::string& path) {
    std::size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The dot is sought in the whole path, so "C:\v1.0\in" gives "in" and not "*.*".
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

// Stops at "C:\", because "C:" alone would mean the current folder of that drive, and at a lone
// "\".
std::string WithoutTrailingBackslash(std::string path) {
    while (path.size() > 1 && path.back() == '\\' && path[path.size() - 2] != ':') path.pop_back();
    return path;
}

namespace {

std::string LowerCase(std::string s) {
    // The bytes go through unsigned char because tolower is undefined for negative values.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

}  // namespace

// Splits the path into a root and a rest by its first characters, then rebuilds the rest part by
// part. With "C:\work" current, "C:a\..\b" becomes "c:\work\b".
std::string FullPath(const std::string& path, const FileSystem& fs) {
    std::string p = path;
    std::replace(p.begin(), p.end(), '/', '\\');
    const std::string current = fs.CurrentDirectory();
    std::string root;  // "c:" or "\\\\server\\share"
    std::string rest;
    if (p.rfind("\\\\", 0) == 0) {
        std::size_t server = p.find('\\', 2);
        std::size_t share = server == std::string::npos ? std::string::npos : p.find('\\', server + 1);
        // Without a share the whole text becomes the root, as substr takes npos to mean up to the
        // end.
        root = p.substr(0, share);
        rest = share == std::string::npos ? std::string() : p.substr(share);
    } else if (HasDrive(p)) {
        root = p.substr(0, 2);
        rest = p.substr(2);
        // "C:name" is relative to the current folder when that is on the same drive.
        if (rest.empty() || rest[0] != '\\') {
            bool sameDrive = HasDrive(current) && std::tolower(static_cast<unsigned char>(current[0])) ==
                                                      std::tolower(static_cast<unsigned char>(p[0]));
            rest = (sameDrive ? current.substr(2) : std::string()) + "\\" + rest;
        }
    } else if (!p.empty() && p[0] == '\\') {
        root = HasDrive(current) ? current.substr(0, 2) : std::string();
        rest = p;
    } else {
        // The joined path normally starts with a drive or "\\", so the second call takes one of
        // the branches above.
        return FullPath(current + "\\" + p, fs);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= rest.size()) {
        // After the last part find gives npos, min turns it into the size, and start then passes
        // the size and ends the loop.
        std::size_t end = std::min(rest.find('\\', start), rest.size());
        std::string part = rest.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // With no part left ".." is ignored, so a path cannot climb above its root.
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        if (part.size() >= 2 && part.back() == '.' && part[part.size() - 2] != '.') part.pop_back();
        parts.push_back(part);
    }
    if (!parts.empty() && !rest.empty() && rest.back() != '\\') {
        std::string& last = parts.back();
        while (!last.empty() && (last.back() == '.' || last.back() == ' ')) last.pop_back();
        // A last part made only of dots and blanks, such as "...", vanishes entirely.
        if (last.empty()) parts.pop_back();
    }
    std::string full = root;
    for (const std::string& part : parts) full += "\\" + part;
    // A bare root keeps its "\", so "C:\x\.." gives "c:\".
    if (parts.empty()) full += "\\";
    return LowerCase(full);
}

// With "index.html" as the file name, "*.*" gives "index.html", "page.htm" gives "page.htm",
// "page.*" gives "page.html" and "*.enc" gives "index.html.enc".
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
