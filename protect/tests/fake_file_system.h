// A file system held in a table: Windows paths, names compared without regard to case,
// entries found in the order they were added, "*.*" matching every name.
#pragma once

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "file_system.h"

namespace zq::protect::testing {

// Tests fill the table with chained Dir and File calls, then pass the object wherever a FileSystem
// is expected. Parents are not added implicitly; a directory exists only if it has its own entry.
class FakeFileSystem : public FileSystem {
public:
    std::string current = "C:\\work";
    // Each MakeDirectory request in order, including those for directories that already existed.
    std::vector<std::string> made;

    // The path is stored as given, while lookups trim theirs, so leave out a trailing backslash
    // except on a root such as "C:\".
    FakeFileSystem& Dir(const std::string& path) {
        entries_.push_back({path, true});
        return *this;
    }
    FakeFileSystem& File(const std::string& path) {
        entries_.push_back({path, false});
        return *this;
    }

    std::string CurrentDirectory() const override { return current; }
    bool DirectoryExists(const std::string& path) const override {
        std::string p = Trim(path);
        return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.dir && Same(e.path, p); });
    }
    // Splits at the last backslash and returns direct children only. For "C:\*.*" the parent is
    // "C:", which equals the part before the last backslash of "C:\work", so roots work too.
    std::vector<FoundEntry> Find(const std::string& pathWithPattern) const override {
        std::size_t slash = pathWithPattern.rfind('\\');
        std::string parent = Trim(pathWithPattern.substr(0, slash));
        std::string pattern = pathWithPattern.substr(slash + 1);
        std::vector<FoundEntry> found;
        if (pattern.empty()) return found;
        for (const Entry& e : entries_) {
            std::size_t s = e.path.rfind('\\');
            if (!Same(e.path.substr(0, s), parent)) continue;
            std::string name = e.path.substr(s + 1);
            if (Matches(pattern, name)) found.push_back({name, e.dir});
        }
        return found;
    }
    bool MakeDirectory(const std::string& path) override {
        made.push_back(path);
        if (!DirectoryExists(path)) Dir(Trim(path));
        return true;
    }

private:
    struct Entry {
        std::string path;
        bool dir;
    };
    // Stops at three characters so that "C:\" keeps its backslash.
    static std::string Trim(std::string p) {
        while (p.size() > 3 && p.back() == '\\') p.pop_back();
        return p;
    }
    static bool Same(const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }
    static bool Glob(const char* p, const char* n) {
        if (*p == '\0') return *n == '\0';
        // A star matches nothing, or takes one character and stays in force. For "*.c" and "a.c",
        // the first try compares ".c" with "a.c" and fails; the second drops the "a" and succeeds.
        if (*p == '*') return Glob(p + 1, n) || (*n != '\0' && Glob(p, n + 1));
        if (*n == '\0') return false;
        return (*p == '?' || std::tolower(static_cast<unsigned char>(*p)) == std::tolower(static_cast<unsigned char>(*n))) &&
               Glob(p + 1, n + 1);
    }
    static bool Matches(const std::string& pattern, const std::string& name) {
        // Glob alone would demand a dot, so "*.*" would miss a name like "README".
        return pattern == "*.*" || Glob(pattern.c_str(), name.c_str());
    }
    std::vector<Entry> entries_;
};

}  // namespace zq::protect::testing
