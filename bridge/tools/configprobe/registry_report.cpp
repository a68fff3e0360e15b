#include "registry_report.h"

#include <zq/ascii.h>
#include <zq/registry_key.h>

#include <cstring>
#include <vector>

#include "accounts.h"
#include "report_log.h"

namespace configprobe {

namespace {

const char* const kAuthenticationLevels[] = {
    "RPC_C_AUTHN_LEVEL_DEFAULT", "RPC_C_AUTHN_LEVEL_NONE",         "RPC_C_AUTHN_LEVEL_CONNECT",
    "RPC_C_AUTHN_LEVEL_CALL",    "RPC_C_AUTHN_LEVEL_PKT",          "RPC_C_AUTHN_LEVEL_PKT_INTEGRITY",
    "RPC_C_AUTHN_LEVEL_PKT_PRIVACY"};

bool isAnyOf(const std::string& name, std::initializer_list<const char*> names) {
    for (const char* candidate : names) {
        if (zq::equalsNoCase(name, candidate)) return true;
    }
    return false;
}

// An AppID key being dumped does not follow the AppIDs it names in turn.
bool dumpingAppId = false;

struct Value {
    std::string name;
    std::string storedName;  // the value's own name; a subkey's line shows the subkey's
    LONG error = ERROR_SUCCESS;  // of the enumeration
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Value `index` of the key, its buffers sized from the key so that nothing is cut.
Value enumValue(HKEY key, DWORD index) {
    DWORD maxName = 0, maxData = 0;
    RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxName, &maxData, nullptr,
                     nullptr);
    Value value;
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::vector<char> name(maxName + 2);
        value.data.assign(maxData + 2, 0);
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(value.data.size());
        value.error = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &value.type, value.data.data(), &size);
        if (value.error == ERROR_MORE_DATA) {  // changed meanwhile: grow and read it again
            maxName = maxName * 2 + 256;
            maxData = (size > maxData ? size : maxData) * 2 + 256;
            continue;
        }
        value.name.assign(name.data(), value.error == ERROR_SUCCESS ? nameLength : 0);
        value.storedName = value.name;
        value.data.resize(value.error == ERROR_SUCCESS ? size : 0);
        break;
    }
    return value;
}

std::string stringData(const Value& value) {
    std::string text(reinterpret_cast<const char*>(value.data.data()), value.data.size());
    return text.substr(0, text.find('\0'));
}

DWORD numberData(const Value& value) {
    BYTE bytes[4] = {};
    std::memcpy(bytes, value.data.data(), value.data.size() < 4 ? value.data.size() : 4);
    if (value.type == REG_DWORD_BIG_ENDIAN) {
        return static_cast<DWORD>(bytes[0]) << 24 | static_cast<DWORD>(bytes[1]) << 16 |
               static_cast<DWORD>(bytes[2]) << 8 | bytes[3];
    }
    DWORD number = 0;
    std::memcpy(&number, bytes, 4);
    return number;
}

// The program of a server's command line: without its switches, its quotes and, for an
// expandable string, with its environment variables filled in.
std::string serverFile(const Value& value) {
    std::string file = stringData(value);
    if (value.type == REG_EXPAND_SZ) {
        char expanded[MAX_PATH * 4] = {};
        DWORD length = ExpandEnvironmentStringsA(file.c_str(), expanded, sizeof expanded);
        if (length > 0 && length <= sizeof expanded) file = expanded;
    }
    if (!file.empty() && file[0] == '"') {
        const size_t close = file.find('"', 1);
        return file.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    file = file.substr(0, file.find(" /"));
    return file.substr(0, file.find(" -"));
}

void followAppId(const std::string& prefix, const std::string& appId) {
    zq::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("AppId\\" + appId).c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        LogProblem("No registry entry for %s\n", appId.c_str());
        return;
    }
    const std::string inner = prefix + "  ";
    std::string name;
    if (defaultValue(key.get(), name)) LogLine("%s%s = %s\n", inner.c_str(), appId.c_str(), name.c_str());
    if (dumpingAppId) return;
    dumpingAppId = true;
    DumpRegistryKey(key.get(), inner);
    DumpRegistryValues(key.get(), inner);
    dumpingAppId = false;
}

void printString(const std::string& prefix, const Value& value) {
    const std::string data = stringData(value);
    const char* name = value.name.c_str();
    LogLine("%s%s = %s\n", prefix.c_str(), name, data.c_str());
    if (isAnyOf(value.name, {"AppID"})) {
        followAppId(prefix, data);
    } else if (isAnyOf(value.name, {"LocalServer", "LocalServer32", "InProcServer", "InProcServer32", "DllSurrogate"})) {
        if (data.empty()) return;
        const std::string file = serverFile(value);
        if (GetFileAttributesA(file.c_str()) != INVALID_FILE_ATTRIBUTES) {
            LogLine("%s(\"%s\" file exists)\n", prefix.c_str(), file.c_str());
        } else {
            LogProblem("\"%s\" file DOES NOT exist\n", file.c_str());
        }
    } else if (isAnyOf(value.name, {"EnableDCOM"}) && zq::equalsNoCase(data, "N")) {
        LogProblem("DCOM is not enabled, check in dcomcnfg\n");
    } else if (isAnyOf(value.name, {"EnableRemoteConnect"}) && zq::equalsNoCase(data, "N")) {
        LogProblem("DCOM enable remote connect is not enabled, check in dcomcnfg\n");
    }
}

// One value (of `key`) by its name and type.
void printValue(HKEY key, const std::string& prefix, const Value& value) {
    const char* p = prefix.c_str();
    const char* name = value.name.c_str();
    if (value.error != ERROR_SUCCESS) {
        LogLine("%s%s = no value(%d)\n", p, name, static_cast<int>(value.error));
        return;
    }
    switch (value.type) {
    case REG_NONE:
        LogLine("%s%s\n", p, name);
        LogLine("%s%s = Unsupported entry type(%d)\n", p, name, static_cast<int>(value.type));
        return;
    case REG_SZ:
    case REG_EXPAND_SZ: printString(prefix, value); return;
    case REG_BINARY:
        if (isAnyOf(value.name,
                    {"AccessPermission", "LaunchPermission", "DefaultAccessPermission", "DefaultLaunchPermission"})) {
            LogLine("%s%s:\n", p, name);
            PrintPermissionValue(key, value.storedName, prefix);
        } else {
            LogLine("%s%s = unknown binary value\n", p, name);
        }
        return;
    case REG_DWORD:
    case REG_DWORD_BIG_ENDIAN: {
        const DWORD number = numberData(value);
        if (!isAnyOf(value.name, {"AuthenticationLevel", "LegacyAuthenticationLevel"})) {
            LogLine("%s%s = %d\n", p, name, static_cast<int>(number));
        } else if (number < std::size(kAuthenticationLevels)) {
            LogLine("%s%s = %s\n", p, name, kAuthenticationLevels[number]);
        } else {
            LogProblem("%s = unrecognised authentication level (%d)\n", name, static_cast<int>(number));
        }
        return;
    }
    default: LogLine("%s%s = Unsupported entry type(%d)\n", p, name, static_cast<int>(value.type)); return;
    }
}

}  // namespace

bool defaultValue(HKEY key, std::string& value, LONG* error) {
    char buffer[256] = {};
    DWORD size = sizeof buffer - 1;
    DWORD type = REG_NONE;
    LONG rc = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (rc == ERROR_SUCCESS && type != REG_SZ && type != REG_EXPAND_SZ) rc = ERROR_INVALID_DATA;
    if (error != nullptr) *error = rc;
    if (rc != ERROR_SUCCESS) return false;
    value.assign(buffer, size);
    value = value.substr(0, value.find('\0'));
    return true;
}

void DumpKey(HKEY key, const std::string& prefix) {
    DumpRegistryValues(key, prefix);
    DumpRegistryKey(key, prefix);
}

void DumpRegistryValues(HKEY key, const std::string& prefix) {
    for (DWORD i = 0;; ++i) {
        Value value = enumValue(key, i);
        if (value.error == ERROR_NO_MORE_ITEMS) break;
        if (value.error == ERROR_SUCCESS && value.name.empty()) continue;  // the default value
        printValue(key, prefix, value);
        if (value.error != ERROR_SUCCESS) break;
    }
}

void DumpRegistryKey(HKEY key, const std::string& prefix) {
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        zq::UniqueHkey sub;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, sub.put()) != ERROR_SUCCESS) {
            LogProblem("Error accessing registry\n");
            continue;
        }
        // The subkey's line: its name with its first value's data.
        Value first = enumValue(sub.get(), 0);
        first.name = name;
        printValue(sub.get(), prefix, first);
        const std::string inner = prefix + "  ";
        DumpRegistryKey(sub.get(), inner);
        DumpRegistryValues(sub.get(), inner);
    }
}

}  // namespace configprobe
