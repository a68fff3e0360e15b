#include "directory_walk.h"

#include <vector>

namespace zq::protect {

bool WalkDirectory(const FileSystem& fs, DirectoryVisitor& visitor, const std::string& pattern,
                   const std::string& directory, int depth, bool recurse) {
    std::string base = directory;
    if (base.empty() || base.back() != '\\') base += '\\';
    // Listed before anything is written, so that files the visitor makes here are not
    // found again by the same search.
    std::vector<FoundEntry> files = fs.Find(base + pattern);
    bool ok = true;
    for (const FoundEntry& entry : files) {
        ok = visitor.HandleFile(base, entry, depth);
        if (!ok) return false;
    }
    if (!recurse) return ok;
    std::vector<FoundEntry> entries = fs.Find(base + "*.*");
    for (const FoundEntry& entry : entries) {
        if (!entry.isDirectory || entry.name == "." || entry.name == "..") continue;
        std::string path = base + entry.name;
        if (visitor.SkipSubdirectory(path)) continue;
        ok = visitor.EnterSubdirectory(path, depth + 1) && WalkDirectory(fs, visitor, pattern, path, depth + 1, recurse);
        if (!ok) return false;
    }
    return ok;
}

}  // namespace zq::protect
