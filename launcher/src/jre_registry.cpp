#include "jre_registry.h"

#include <windows.h>

#include <cstdio>

#include "host.h"
#include "trace.h"

namespace zq::launcher {

#ifdef _WIN32

namespace {

constexpr const char* kJreKey = "Software\\JavaSoft\\Java Runtime Environment";

class Key {
public:
    Key(HKEY parent, const char* name) {
        if (RegOpenKeyExA(parent, name, 0, KEY_READ, &key_) != ERROR_SUCCESS) key_ = nullptr;
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    explicit operator bool() const { return key_ != nullptr; }

    // A REG_SZ value that fits the 260-byte buffer; anything else counts as absent.
    std::optional<std::string> text(const char* name) const {
        char buffer[MAX_PATH + 1] = {};  // one byte more keeps an unterminated value terminated
        DWORD type = 0;
        DWORD size = MAX_PATH;
        if (RegQueryValueExA(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
            type != REG_SZ)
            return std::nullopt;
        return std::string(buffer);
    }

private:
    HKEY key_ = nullptr;
};

bool atLeast13(const std::string& version) {
    int major = 0, minor = 0;
    char tail = 0;
    if (std::sscanf(version.c_str(), "%d.%d%c", &major, &minor, &tail) < 2) return false;
    return major > 1 || (major == 1 && minor >= 3);
}

}  // namespace

std::optional<std::string> registeredJavaHome() {
    Key jre(HKEY_LOCAL_MACHINE, kJreKey);
    if (!jre) return std::nullopt;
    std::optional<std::string> version = jre.text("CurrentVersion");
    if (!version || !atLeast13(*version)) return std::nullopt;
    Key release(HKEY_LOCAL_MACHINE, (std::string(kJreKey) + "\\" + *version).c_str());
    if (!release) return std::nullopt;
    if (traceOn()) {
        std::optional<std::string> micro = release.text("MicroVersion");
        trace("Version major.minor.micro = %s.%s\n", version->c_str(), micro ? micro->c_str() : "");
    }
    std::optional<std::string> home = release.text("JavaHome");
    if (!home || !host::pathExists(*home)) return std::nullopt;
    return home;
}

#else

// The Linux build reads no registry yet.
std::optional<std::string> registeredJavaHome() { return std::nullopt; }

#endif

}  // namespace zq::launcher
