// Text rules for the encoder's Windows paths ("\" separators).
#pragma once

#include <string>

#include "file_system.h"

namespace zq::protect {

// A path without any "\" is taken relative to the current directory.
std::string MakeAbsolute(const std::string& path, const FileSystem& fs);
bool IsDirectory(const std::string& path, const FileSystem& fs);
// The path itself when it is a directory, else everything up to and with its last "\".
std::string DirectoryPart(const std::string& path, const FileSystem& fs);
// "*.*" when the path holds no "." at all, else its last part.
std::string FilePattern(const std::string& path);
std::string LastPart(const std::string& path);
bool HasWildcard(const std::string& a, const std::string& b);
// directory + "\" + name, without doubling a "\" the directory already ends with.
std::string JoinPath(const std::string& directory, const std::string& name);
std::string WithoutTrailingBackslash(std::string path);
// The path as Windows resolves it, for telling whether two spellings name one folder or
// file: absolute (from the current directory), "/" as "\\", empty, "." and ".." parts
// resolved, a part's last single "." and the trailing dots and blanks of the last part
// dropped, lower-cased, without a trailing "\\".
std::string FullPath(const std::string& path, const FileSystem& fs);
// The output file for one input file, chosen by the output path's pattern.
std::string MapOutputName(const std::string& outputPath, const std::string& filePath, const std::string& fileName,
                          const std::string& outputDirectory);

}  // namespace zq::protect
