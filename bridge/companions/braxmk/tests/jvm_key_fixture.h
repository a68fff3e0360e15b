// A fresh HKLM key of one JVM name for a test, removed again with the fixture.
#pragma once

#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/registry_key.h>

#include <string>

class JvmKey {
public:
    explicit JvmKey(const char* jvmName) : path_(zq::bridge::jvmKeyPath(jvmName)) {}
    ~JvmKey() { remove(); }
    // False when the key could not be made.
    bool create() {
        remove();
        return RegCreateKeyExA(HKEY_LOCAL_MACHINE, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.put(),
                               nullptr) == ERROR_SUCCESS;
    }
    void remove() {
        key_.reset();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, path_.c_str());
    }
    HKEY get() const { return key_.get(); }

private:
    std::string path_;
    zq::UniqueHkey key_;
};
