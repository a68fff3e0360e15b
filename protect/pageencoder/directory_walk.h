// Walks a directory (and, on request, every directory below it) with a visitor.
#pragma once

#include <string>

#include "file_system.h"

namespace zq::protect {

class DirectoryVisitor {
public:
    virtual ~DirectoryVisitor() = default;
    virtual void Begin() {}
    virtual void End() {}
    virtual bool AcceptTopDirectory(const std::string& directory) { return true; }
    virtual bool EnterSubdirectory(const std::string& path, int depth) { return true; }
    virtual bool HandleFile(const std::string& directory, const FoundEntry& entry, int depth) { return true; }
    // A directory the walk must not enter, such as the one it writes into.
    virtual bool SkipSubdirectory(const std::string& path) const { return false; }
};

bool WalkDirectory(const FileSystem& fs, DirectoryVisitor& visitor, const std::string& pattern,
                   const std::string& directory, int depth, bool recurse);

}  // namespace zq::protect
