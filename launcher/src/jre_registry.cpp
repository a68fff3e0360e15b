/*
 * Looks the Java runtime up in two steps under HKEY_LOCAL_MACHINE: CurrentVersion names a version,
 * and the subkey of that name holds JavaHome. A missing key, a value that is not a plain string, a
 * version below 1.3 or a path that does not exist ends the search with nullopt, so the caller gets
 * an existing path or nothing.
 */
#include "jre_registry.h"

#include <windows.h>

#include <cstdio>

#include "host.h"
#include "trace.h"
#include "zq/registry_key.h"

namespace zq::launcher {

namespace {

constexpr const char* kJreKey = "Software\\JavaSoft\\Java Runtime Environment";

UniqueHkey openKey(const std::string& path) {
    UniqueHkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) key.release();
    return key;
}

// A REG_SZ value that fits the 260-byte buffer; anything else counts as absent.
std::optional<std::string> text(const UniqueHkey& key, const char* name) {
    char buffer[MAX_PATH + 1] = {};  // one byte more keeps an unterminated value terminated
    DWORD type = 0;
    DWORD size = MAX_PATH;
    if (RegQueryValueExA(key.get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    return std::string(buffer);
}

// Compares the two parts as numbers, so "1.10" passes while "1.2" does not; the rest of "1.8.0" is
// ignored. Text without both numbers counts as too old.
bool atLeast13(const std::string& version) {
    int major = 0, minor = 0;
    if (std::sscanf(version.c_str(), "%d.%d", &major, &minor) < 2) return false;
    return major > 1 || (major == 1 && minor >= 3);
}

}  // namespace

std::optional<std::string> registeredJavaHome() {
    UniqueHkey jre = openKey(kJreKey);
    if (!jre) return std::nullopt;
    std::optional<std::string> version = text(jre, "CurrentVersion");
    if (!version || !atLeast13(*version)) return std::nullopt;
    UniqueHkey release = openKey(std::string(kJreKey) + "\\" + *version);
    if (!release) return std::nullopt;
    if (traceOn()) {
        // Read for the trace line alone; a missing MicroVersion does not change the result.
        std::optional<std::string> micro = text(release, "MicroVersion");
        trace("Version major.minor.micro = %s.%s\n", version->c_str(), micro ? micro->c_str() : "");
    }
    std::optional<std::string> home = text(release, "JavaHome");
    if (!home || !host::pathExists(*home)) return std::nullopt;
    return home;
}

}  // namespace zq::launcher
