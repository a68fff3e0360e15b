// A key tree a test expects, and the two texts it compares against: zqtest::dumpKey's
// and reg.exe export's (Windows build).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zqtest {

// Each key with its values in name order ("" the default value).
struct ExpectedKey {
    std::string path;
    std::vector<std::pair<std::string, std::string>> values;
};
using ExpectedTree = std::vector<ExpectedKey>;

// As zqtest::dumpKey writes it.
inline std::string asDump(const ExpectedTree& tree) {
    std::string out;
    for (const ExpectedKey& key : tree) {
        out += "[" + key.path + "]\n";
        for (const auto& [name, value] : key.values) out += (name.empty() ? "@" : name) + "=" + value + "\n";
    }
    return out;
}

// As reg.exe export writes a tree under HKEY_CLASSES_ROOT (read back with LF line ends).
inline std::string asRegExport(const ExpectedTree& tree) {
    auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out + "\"";
    };
    std::string out = "Windows Registry Editor Version 5.00\n\n";
    for (const ExpectedKey& key : tree) {
        out += "[HKEY_CLASSES_ROOT\\" + key.path + "]\n";
        for (const auto& [name, value] : key.values) out += (name.empty() ? "@" : quoted(name)) + "=" + quoted(value) + "\n";
        out += "\n";
    }
    return out;
}

}  // namespace zqtest
