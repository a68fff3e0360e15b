// The few file operations an encoded template needs, on Win32 in the Windows build and on
// POSIX in the Linux build.
#pragma once

#include <cstddef>
#include <string>

namespace zq::protect {

// Creates or truncates the file (no sharing while it is written) and writes all bytes.
bool WriteWholeFile(const std::string& path, const void* data, std::size_t size);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& content);

// Permission bits of an existing file (st_mode); false when its status cannot be read.
bool FileMode(const std::string& path, int& mode);
bool SetFileMode(const std::string& path, int mode);

// Moves `from` over `to`, replacing it in one step.
bool ReplaceFileWith(const std::string& from, const std::string& to);
bool RemoveFile(const std::string& path);
bool FileExists(const std::string& path);

// A name beside `path` that no other writer of this process uses at the same time.
std::string TemporaryNameBeside(const std::string& path);

}  // namespace zq::protect
