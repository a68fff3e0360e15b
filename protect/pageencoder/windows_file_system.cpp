// The real file system of the Windows build: the system's file search, in its order.
#include <windows.h>

#include "file_system.h"

namespace zq::protect {

namespace {

class Win32FileSystem : public FileSystem {
public:
    std::string CurrentDirectory() const override {
        char buffer[MAX_PATH] = {};
        DWORD n = GetCurrentDirectoryA(MAX_PATH, buffer);
        // When the buffer is too small, the call returns the size it needs instead of a length, so
        // a value of MAX_PATH or more means no path was stored.
        if (n == 0 || n >= MAX_PATH) return ".";
        return std::string(buffer, n);
    }

    bool DirectoryExists(const std::string& path) const override {
        DWORD attributes = GetFileAttributesA(path.c_str());
        // The invalid value has every bit set, so the directory bit alone would report a missing
        // path as a folder.
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }

    // The list is complete before it is returned, so files the caller writes afterwards do not
    // appear in it. No match and a failed search both give an empty list.
    std::vector<FoundEntry> Find(const std::string& pathWithPattern) const override {
        std::vector<FoundEntry> found;
        WIN32_FIND_DATAA data;
        HANDLE search = FindFirstFileA(pathWithPattern.c_str(), &data);
        if (search == INVALID_HANDLE_VALUE) return found;
        do {
            found.push_back({data.cFileName, (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0});
        } while (FindNextFileA(search, &data));
        FindClose(search);
        return found;
    }

    bool MakeDirectory(const std::string& path) override {
        // Creates one level only, so the parent must exist. An existing folder counts as success.
        return CreateDirectoryA(path.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
    }
};

}  // namespace

FileSystem& WindowsFileSystem() {
    static Win32FileSystem fs;
    return fs;
}

}  // namespace zq::protect
