// Registry keys in the report: every value and subkey, each printed by what its name and
// type say about it (server files checked, AppIDs followed once, DCOM switches and
// authentication levels read, permission values shown as access lists).
#pragma once

#include <windows.h>

#include <string>

namespace configprobe {

// The key's values, then its subkeys.
void DumpKey(HKEY key, const std::string& prefix);

void DumpRegistryValues(HKEY key, const std::string& prefix);
void DumpRegistryKey(HKEY key, const std::string& prefix);

// The key's default string; false when it has none that can be read (error in *error).
bool defaultValue(HKEY key, std::string& value, LONG* error = nullptr);

}  // namespace configprobe
