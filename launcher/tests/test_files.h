// A scratch folder for one test, removed afterwards, and small file helpers.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

#include "host.h"

namespace zq::launcher::testing {

class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& name)
        // The process id keeps test runs of several build trees on one machine apart.
        : path_(std::filesystem::temp_directory_path() /
                ("zq_launcher_" + name + "_" + std::to_string(GetCurrentProcessId()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // The folder's path in the host's own spelling, with sub joined by the host separator.
    std::string path(const std::string& sub = "") const {
        std::string p = path_.string();
        if (!sub.empty()) p += host::kDirSep + sub;
        return p;
    }
    std::string write(const std::string& sub, const std::string& content) const {
        std::filesystem::path file = path_ / sub;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }

private:
    std::filesystem::path path_;
};

}  // namespace zq::launcher::testing
