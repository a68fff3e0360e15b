// A file the tool made for a moment: removed when its owner goes, unless kept.
#pragma once

#include <cstdio>
#include <string>
#include <utility>

namespace zq::webconfig {

class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }
    // It has taken its final place under another name.
    void keep() { path_.clear(); }

private:
    std::string path_;
};

}  // namespace zq::webconfig
