// Self-registration from tables: each script lists keys (relative to one root, usually
// HKEY_CLASSES_ROOT) with a default value and named values; "%MODULE%" in a value
// stands for the server's full path. Keys marked replaceWhole are deleted with
// everything below them before they are written; keys marked removeOnUnregister go on
// unregistration (with everything below them). Values are stored with their terminator,
// as registrar scripts store them.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "../registry_key.h"

namespace zq::com {

struct RegistrarValue {
    const char* name;
    const char* data;
};

struct RegistrarKey {
    const char* path;
    const char* defaultValue;  // nullptr: the key has no default value
    std::initializer_list<RegistrarValue> values;
    bool replaceWhole;
    bool removeOnUnregister;
};

struct RegistrarScript {
    int resourceId;  // the number under which this server's script is known
    std::initializer_list<RegistrarKey> keys;
};

inline std::string expandModule(const char* text, const std::string& modulePath) {
    std::string out = text;
    const std::string token = "%MODULE%";
    for (size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + modulePath.size())) {
        out.replace(at, token.size(), modulePath);
    }
    return out;
}

inline LONG setTerminatedText(HKEY key, const char* name, const std::string& text) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>(text.size() + 1));
}

inline HRESULT registerScript(HKEY root, const RegistrarScript& script, const std::string& modulePath) {
    for (const RegistrarKey& k : script.keys) {
        if (k.replaceWhole) {
            LONG rc = RegDeleteTreeA(root, k.path);
            if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return HRESULT_FROM_WIN32(rc);
        }
        UniqueHkey key;
        LONG rc = RegCreateKeyExA(root, k.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
        if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
        if (k.defaultValue != nullptr) {
            rc = setTerminatedText(key.get(), nullptr, expandModule(k.defaultValue, modulePath));
            if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
        }
        for (const RegistrarValue& v : k.values) {
            rc = setTerminatedText(key.get(), v.name, expandModule(v.data, modulePath));
            if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
        }
    }
    return S_OK;
}

// Removes the script's removable keys; keys already gone are no failure.
inline HRESULT unregisterScript(HKEY root, const RegistrarScript& script) {
    HRESULT result = S_OK;
    std::vector<const RegistrarKey*> keys;
    for (const RegistrarKey& k : script.keys) keys.push_back(&k);
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        if (!(*it)->removeOnUnregister) continue;
        LONG rc = RegDeleteTreeA(root, (*it)->path);
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND && SUCCEEDED(result)) result = HRESULT_FROM_WIN32(rc);
    }
    return result;
}

}  // namespace zq::com
