// Generated Java files as the tests compare them: the generation date masked (it differs
// between runs) and CR LF read as LF (files on disk end their lines so, event texts do not).
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace wrapgen::testing {

inline std::string comparable(std::string text) {
    for (size_t at = text.find('\r'); at != std::string::npos; at = text.find('\r', at)) text.erase(at, 1);
    return std::regex_replace(text, std::regex(" Generated [^\n]*"), " Generated (date)");
}

// Every file of the folder by name.
inline std::map<std::string, std::string> filesIn(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        files[entry.path().filename().string()] = comparable(text.str());
    }
    return files;
}

}  // namespace wrapgen::testing
