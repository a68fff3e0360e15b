// What the encoder asks of the file system, so that the walk and the command line run
// against the real one on Windows and against a table in the tests.
#pragma once

#include <string>
#include <vector>

namespace zq::protect {

struct FoundEntry {
    std::string name;
    bool isDirectory = false;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    virtual std::string CurrentDirectory() const = 0;
    // True for an existing directory.
    virtual bool DirectoryExists(const std::string& path) const = 0;
    // The entries that the system's file search returns for a path whose last part may
    // hold wildcards, in its order.
    virtual std::vector<FoundEntry> Find(const std::string& pathWithPattern) const = 0;
    // Creates a directory; an existing one counts as made.
    virtual bool MakeDirectory(const std::string& path) = 0;
};

#ifdef _WIN32
FileSystem& WindowsFileSystem();
#endif

}  // namespace zq::protect
