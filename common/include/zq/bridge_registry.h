// The bridge's registry tree: HKLM "Software\Orvik\BraxMkr" with the bridge-wide values,
// one key per JVM name (with its `properties` subkey), `CLSIDs` and `jvms`, and the
// HKCR entries that make JVM names and Java classes reachable through BraxMk.
// Every component that reads or writes the tree goes through these names and rules:
// - every value is REG_SZ; named values are written without a terminator (data size
//   = text length), default values with one; a flag is "" with data size 1;
// - readers read into zero-filled buffers of fixed sizes, which bound what a value can
//   hold: a longer value fails to read and counts as missing.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ascii.h"
#include "registry_key.h"

namespace zq::bridge {

// Both spellings of the root occur; the registry compares names without case.
inline constexpr char rootPath[] = "Software\\Orvik\\BraxMkr";
inline constexpr char rootPathUpper[] = "SOFTWARE\\Orvik\\BraxMkr";

// Bridge-wide values of the root (set by hand).
inline constexpr char logFileValue[] = "logFile";
inline constexpr char makeAuthenticatedCallsValue[] = "makeAuthenticatedCalls";
inline constexpr char dontCacheJvmRefValue[] = "dontCacheJvmRef";

// Values of a JVM key.
inline constexpr char bindingValue[] = "binding";
inline constexpr char uuidValue[] = "uuid";
inline constexpr char objrefValue[] = "objref";
inline constexpr char isNativeValue[] = "isNative";
inline constexpr char inprocValue[] = "inproc";
inline constexpr char java2Value[] = "java2";
inline constexpr char classpathValue[] = "classpath";
inline constexpr char mainClassNameValue[] = "mainClassName";
inline constexpr char pathextValue[] = "pathext";
inline constexpr char stdoutFileValue[] = "stdoutFile";
inline constexpr char jvmLaunchCommandValue[] = "jvmLaunchCommand";
inline constexpr char jvmLaunchCommandOptionValue[] = "jvmLaunchCommandOption";
inline constexpr char manualDetachValue[] = "manualDetach";

// Subkeys.
inline constexpr char propertiesKey[] = "properties";
inline constexpr char clsidsKey[] = "CLSIDs";
inline constexpr char jvmsKey[] = "jvms";
// Java 2 style options: the tools write OPTION%d, BraxMk reads option%d (same value).
inline constexpr char optionWriteFormat[] = "OPTION%d";
inline constexpr char optionReadFormat[] = "option%d";
inline constexpr int maxOptions = 255;

// HKCR side.
inline constexpr char monikerClsid[] = "{41C6FBB0-17AE-11D3-B481-204C4F4F5020}";
inline constexpr char classFactoryClsid[] = "{3AF65302-2027-11D3-B4A7-204C4F4F5020}";
inline constexpr char javaClassDescriptionFormat[] = "Java class %s (via Braxonia)";
inline constexpr char safeForScriptingCategory[] = "{7DD95801-9882-11CF-9FA9-00AA006C42C4}";

// Reader buffer sizes.
inline constexpr DWORD valueBufferSize = 4095;     // most values, the root values, CLSIDs mappings
inline constexpr DWORD inprocModeBufferSize = 260;  // BraxMk's read of `inproc` for the mode
inline constexpr DWORD java2BufferSize = 255;
inline constexpr DWORD manualDetachBufferSize = 3;
inline constexpr DWORD pathBufferSize = 4096;  // key paths and texts built by the tools

inline std::string jvmKeyPath(const std::string& jvmName) { return std::string(rootPath) + "\\" + jvmName; }
inline std::string propertiesKeyPath(const std::string& jvmName) {
    return jvmKeyPath(jvmName) + "\\" + propertiesKey;
}
inline std::string clsidMappingPath(const std::string& clsidInBraces) {
    return std::string(rootPathUpper) + "\\" + clsidsKey + "\\" + clsidInBraces;
}
// HKCR "<name>\CLSID": makes the JVM name a ProgID of BraxMk's moniker class.
inline std::string jvmProgIdClsidPath(const std::string& jvmName) { return jvmName + "\\CLSID"; }

// A JVM name: a letter, then letters or digits (ASCII only, as the C locale has it).
inline bool isValidJvmName(const char* name) {
    auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (name == nullptr || !letter(name[0])) return false;
    for (const char* p = name + 1; *p != '\0'; ++p) {
        if (!letter(*p) && !digit(*p)) return false;
    }
    return true;
}

// Walkers of the root skip exactly these two names (with case); "clsids" is a JVM.
inline bool isJvmKeyName(const char* subkey) {
    return std::strcmp(subkey, clsidsKey) != 0 && std::strcmp(subkey, jvmsKey) != 0;
}

// Names of the root's subkeys that walkers treat as JVMs, in enumeration order.
// nameBufferSize is the walker's own name buffer (longer names end the walk).
inline std::vector<std::string> jvmNames(HKEY root, DWORD nameBufferSize, LONG* lastStatus = nullptr) {
    std::vector<std::string> names;
    std::vector<char> name(nameBufferSize);
    LONG status = ERROR_SUCCESS;
    for (DWORD i = 0;; ++i) {
        DWORD length = nameBufferSize;
        status = RegEnumKeyExA(root, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
        if (status != ERROR_SUCCESS) break;
        if (isJvmKeyName(name.data())) names.emplace_back(name.data(), length);
    }
    if (lastStatus != nullptr) *lastStatus = status;
    return names;
}

// Writers.
inline LONG writeText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size()));
}
inline LONG writeFlag(HKEY key, const char* name) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
}
// The default value of subKey (created when missing), stored with its terminator.
inline LONG writeDefault(HKEY key, const char* subKey, const std::string& text) {
    return RegSetValueA(key, subKey, REG_SZ, text.c_str(), static_cast<DWORD>(text.size()));
}

// One read into a zero-filled buffer of the reader's size. A buffer of n bytes holds at
// most n - 1 characters: a text that fills it to the last byte has no terminator and
// counts as too long (ERROR_MORE_DATA), as Windows' own readers would overrun it.
struct ReadResult {
    LONG status = ERROR_FILE_NOT_FOUND;
    DWORD type = REG_NONE;
    std::string text;
    bool ok() const { return status == ERROR_SUCCESS; }
};

inline ReadResult readValue(HKEY key, const char* name, DWORD bufferSize = valueBufferSize) {
    ReadResult result;
    std::vector<char> buffer(bufferSize, '\0');
    DWORD size = bufferSize;
    result.status = RegQueryValueExA(key, name, nullptr, &result.type, reinterpret_cast<BYTE*>(buffer.data()), &size);
    if (result.ok() && size == bufferSize && bufferSize > 0 && buffer[bufferSize - 1] != '\0') {
        result.status = ERROR_MORE_DATA;
    }
    if (result.ok()) result.text.assign(buffer.data());
    return result;
}

// A flag is on when its read succeeds, whatever it holds.
inline bool readFlag(HKEY key, const char* name, DWORD bufferSize = valueBufferSize) {
    return readValue(key, name, bufferSize).ok();
}

// A bridge-wide setting such as makeAuthenticatedCalls: on when it begins with "1".
inline bool settingIsOn(const std::string& text) { return !text.empty() && text[0] == '1'; }

// The connection mode follows from the JVM key alone, in this order.
enum class JvmConnectionMode { Dcom, Native, InProcess };

inline JvmConnectionMode connectionModeOf(HKEY jvmKey) {
    if (!readFlag(jvmKey, isNativeValue)) return JvmConnectionMode::Dcom;
    if (readValue(jvmKey, inprocValue, inprocModeBufferSize).ok()) return JvmConnectionMode::InProcess;
    return JvmConnectionMode::Native;
}

// Java 2 style options of a `properties` key: option0, option1, ... up to option254,
// ending at the first one that is missing, empty or too long for its 4095-byte buffer.
// onRead(name, result) sees every read, the one that ends the list too.
template <typename OnRead>
inline std::vector<std::string> readOptions(HKEY properties, OnRead onRead) {
    std::vector<std::string> options;
    for (int i = 0; i < maxOptions; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, optionReadFormat, i);
        ReadResult option = readValue(properties, name);
        onRead(static_cast<const char*>(name), option);
        if (!option.ok() || option.text.empty()) break;
        options.push_back(option.text);
    }
    return options;
}
inline std::vector<std::string> readOptions(HKEY properties) {
    return readOptions(properties, [](const char*, const ReadResult&) {});
}

// The style of an existing `properties` key, by the first value the enumeration gives:
// OPTION0 (any case) means Java 2 options, anything else JDK 1.1 properties.
inline bool holdsOptions(HKEY properties) {
    char name[256] = {};
    DWORD length = sizeof name;
    if (RegEnumValueA(properties, 0, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return false;
    return equalsNoCase(std::string_view(name, length), "OPTION0");
}

// A class display name: JVM name, colon, Java class (split at the first colon).
struct ClassDisplayName {
    std::string jvmName;
    std::string javaClass;
};

inline bool splitClassDisplayName(const std::string& text, ClassDisplayName& out) {
    size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    out.jvmName = text.substr(0, colon);
    out.javaClass = text.substr(colon + 1);
    return true;
}

// Classes and type libraries registered for the bridge are recognised by their texts.
inline bool isBridgeClassDescription(const std::string& text) {
    return text.find("Java class") != std::string::npos && text.find("(via Braxonia)") != std::string::npos;
}
inline bool isBridgeTypeLibDescription(const std::string& text) {
    return text.find("(Braxonia for COM)") != std::string::npos && text.find("generated from") != std::string::npos;
}

}  // namespace zq::bridge
