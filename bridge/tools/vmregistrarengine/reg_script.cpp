/*
 * Writes a registry key and everything below it as REGEDIT4 text appended to one output string.
 * appendRegScriptSection emits the values of a key through regScriptStringLine, then calls itself
 * for each subkey with the longer path. What cannot be exported leaves a text from RegScriptTexts
 * in its place, and the walk goes on.
 */
#include "reg_script.h"

#include <zq/registry_key.h>

#include <cstdio>
#include <vector>

namespace vmregistrar {

namespace {

// C:\a becomes "C:\\a", quotes included.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

// Appends the closing zero byte itself: a, line feed, b gives hex(1):61,0a,62,00. The unsigned
// char keeps bytes above 7f at two digits, which the four-byte buffer relies on.
std::string hexString(const std::string& data) {
    std::string out = "hex(1):";
    char byte[4];
    for (unsigned char c : data) {
        std::snprintf(byte, sizeof byte, "%02x,", c);
        out += byte;
    }
    return out + "00";
}

}  // namespace

std::string regScriptStringLine(const std::string& name, const std::string& data) {
    // REGEDIT4 writes the unnamed default value as @.
    std::string lhs = name.empty() ? std::string("@") : quoted(name);
    if (data.find_first_of("\r\n") != std::string::npos) return lhs + " = " + hexString(data) + "\n";
    return lhs + " = " + quoted(data) + "\n";
}

void appendRegScriptSection(HKEY key, const std::string& path, const RegScriptTexts& texts, std::string& out) {
    out += "[" + path + "]\n";
    DWORD maxName = 0, maxData = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData, nullptr,
                     nullptr);
    for (DWORD i = 0;; ++i) {
        // Buffers sized by the key's own longest name and data: no value is cut.
        std::vector<char> name(maxName + 2);
        std::vector<BYTE> data(maxData + 2);
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        LONG rc = RegEnumValueA(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
        if (rc == ERROR_MORE_DATA) {  // changed meanwhile: grow and read it again
            maxName = maxName * 2 + 256;
            maxData = (size > maxData ? size : maxData) * 2 + 256;
            // At index 0 this wraps around, and the loop's ++i brings it back to 0, so the same
            // value is read again.
            --i;
            continue;
        }
        if (rc != ERROR_SUCCESS) break;
        if (type != REG_SZ) {
            out += texts.notAString;
            continue;
        }
        std::string text(reinterpret_cast<char*>(data.data()), size);
        // c_str() ends the text at its first zero, which drops the terminator that size counts.
        out += regScriptStringLine(std::string(name.data(), nameLength), text.c_str());
    }
    std::vector<std::string> children;
    for (DWORD i = 0;; ++i) {
        // Registry key names have at most 255 characters, so this fits one with its terminator.
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        children.emplace_back(name, length);
    }
    for (const std::string& child : children) {
        zq::UniqueHkey sub;
        if (RegOpenKeyExA(key, child.c_str(), 0, KEY_READ, sub.put()) != ERROR_SUCCESS) {
            out += texts.subkeyNotOpened;
            continue;
        }
        appendRegScriptSection(sub.get(), path + "\\" + child, texts, out);
    }
}

}  // namespace vmregistrar
