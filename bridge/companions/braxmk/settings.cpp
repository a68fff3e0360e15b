/*
 * Keeps one process-wide settings object, which loadSettings() refills from the bridge's root key;
 * values stay as text, and the two switches are interpreted at each query.
 */
#include "settings.h"

#include <windows.h>
#include <zq/bridge_registry.h>

namespace braxmk {

bool Settings::authenticatedCalls() const { return zq::bridge::settingIsOn(makeAuthenticatedCalls); }
bool Settings::dontCacheJvmRefOn() const { return zq::bridge::settingIsOn(dontCacheJvmRef); }

Settings& settings() {
    static Settings instance;
    return instance;
}

void loadSettings() {
    using namespace zq::bridge;
    Settings& s = settings();
    // Emptied first, so values from an earlier load do not survive when the root key fails to
    // open.
    s = Settings{};
    zq::UniqueHkey root;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, rootPath, 0, KEY_READ, root.put()) != ERROR_SUCCESS) return;
    s.logFile = readValue(root.get(), logFileValue).text;
    s.makeAuthenticatedCalls = readValue(root.get(), makeAuthenticatedCallsValue).text;
    s.dontCacheJvmRef = readValue(root.get(), dontCacheJvmRefValue).text;
}

}  // namespace braxmk
