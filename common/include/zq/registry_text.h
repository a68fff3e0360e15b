// A registry key tree as text: "[path]" lines, then the key's values sorted by name ("@"
// is the default value) as name=text for strings (up to the first zero byte) or
// name=type:hex, then its subkeys in the registry's order. Wine enumerates values sorted
// and Windows in creation order, so sorting keeps the text the same everywhere.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "registry_key.h"

namespace zq {

inline bool registryKeyExists(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

inline void appendRegistryText(HKEY root, const std::string& path, std::string& out) {
    UniqueHkey key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        out += "(no key " + path + ")\n";
        return;
    }
    out += "[" + path + "]\n";
    std::vector<std::pair<std::string, std::string>> values;
    for (DWORD i = 0;; ++i) {
        char name[16384];
        DWORD nameLength = sizeof name;
        unsigned char data[8192];
        DWORD size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueA(key.get(), i, name, &nameLength, nullptr, &type, data, &size) != ERROR_SUCCESS) break;
        std::string text;
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            text.assign(reinterpret_cast<char*>(data), size);
            text = text.c_str();
        } else {
            char hex[4];
            text = std::to_string(type) + ":";
            for (DWORD b = 0; b < size; ++b) {
                std::snprintf(hex, sizeof hex, "%02x", data[b]);
                text += hex;
            }
        }
        values.emplace_back(nameLength == 0 ? "@" : std::string(name, nameLength), text);
    }
    std::sort(values.begin(), values.end());
    for (const auto& [name, text] : values) out += name + "=" + text + "\n";
    std::vector<std::string> children;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.emplace_back(name, length);
    }
    key.reset();
    for (const std::string& child : children) appendRegistryText(root, path + "\\" + child, out);
}

inline std::string registryText(HKEY root, const std::string& path) {
    std::string out;
    appendRegistryText(root, path, out);
    return out;
}

}  // namespace zq
