// Registry scripts as reg.exe export writes them, for tests in both builds: paths masked
// with placeholders (so a script can be compared or checked in), filled in again for this
// machine, and a script replayed into this process's registry (the layer's store in the
// Linux build, the real registry under Wine).
#pragma once

#include <windows.h>
#include <zq/registry_key.h>

#include <string>
#include <utility>
#include <vector>

namespace zqtest {

// A placeholder and what it stands for on this machine, e.g. {"{BRAXMK}", path}.
using RegFillIns = std::vector<std::pair<std::string, std::string>>;

inline void replaceEvery(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// A text as a script's quoted string holds it.
inline std::string regQuoted(std::string text) {
    replaceEvery(text, "\\", "\\\\");
    replaceEvery(text, "\"", "\\\"");
    return text;
}

// Each fill-in's text in the script becomes its placeholder.
inline std::string maskRegScript(std::string script, const RegFillIns& fillIns) {
    for (const auto& [placeholder, text] : fillIns) replaceEvery(script, regQuoted(text), placeholder);
    return script;
}

// Each placeholder becomes its fill-in's text, quoted as the script quotes it.
inline std::string fillRegScript(std::string script, const RegFillIns& fillIns) {
    for (const auto& [placeholder, text] : fillIns) replaceEvery(script, placeholder, regQuoted(text));
    return script;
}

namespace detail {

// A quoted string starting at text[at]; at moves past its closing quote. False when unclosed.
inline bool readQuoted(const std::string& text, size_t& at, std::string& out) {
    out.clear();
    if (at >= text.size() || text[at] != '"') return false;
    for (++at; at < text.size(); ++at) {
        char c = text[at];
        if (c == '"') {
            ++at;
            return true;
        }
        if (c == '\\' && at + 1 < text.size()) c = text[++at];
        out += c;
    }
    return false;
}

inline HKEY rootNamed(const std::string& name) {
    if (name == "HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
    if (name == "HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
    if (name == "HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
    return nullptr;
}

}  // namespace detail

// Writes every key and string value of the script (its header lines may repeat, as in
// exports put one after another). A default value is stored with its terminator and a
// named one without, as the bridge's tools write them. Returns "" or the first line it
// refused, stopping there: only keys and string values are understood.
inline std::string replayRegScript(const std::string& script) {
    zq::UniqueHkey key;
    size_t start = 0;
    while (start < script.size()) {
        size_t end = script.find('\n', start);
        if (end == std::string::npos) end = script.size();
        std::string line = script.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line == "Windows Registry Editor Version 5.00") continue;
        if (line.front() == '[' && line.back() == ']') {
            std::string path = line.substr(1, line.size() - 2);
            size_t slash = path.find('\\');
            HKEY root = slash == std::string::npos ? nullptr : detail::rootNamed(path.substr(0, slash));
            key.reset();
            if (root == nullptr || RegCreateKeyExA(root, path.substr(slash + 1).c_str(), 0, nullptr, 0,
                                                   KEY_ALL_ACCESS, nullptr, key.put(), nullptr) != ERROR_SUCCESS) {
                return line;
            }
            continue;
        }
        bool isDefault = line.front() == '@';
        size_t at = isDefault ? 1 : 0;
        std::string name, data;
        if (!key || (!isDefault && !detail::readQuoted(line, at, name)) || at >= line.size() || line[at] != '=' ||
            !detail::readQuoted(line, ++at, data) || at != line.size()) {
            return line;
        }
        DWORD size = static_cast<DWORD>(data.size() + (isDefault ? 1 : 0));
        if (RegSetValueExA(key.get(), isDefault ? nullptr : name.c_str(), 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(data.c_str()), size) != ERROR_SUCCESS) {
            return line;
        }
    }
    return {};
}

}  // namespace zqtest
