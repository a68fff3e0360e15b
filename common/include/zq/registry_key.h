// Owner of an open registry key.
#pragma once

#include <windows.h>

#include <string>

#include "unique_resource.h"

namespace zq {

inline void closeKey(HKEY key) { RegCloseKey(key); }
using UniqueHkey = UniqueResource<HKEY, closeKey>;

// Deletes a key and everything below it, first subkey first (the tools' own walk, which
// needs no newer registry call). A subkey that cannot be deleted ends the walk, so an
// undeletable key never makes it loop; the result is that of deleting the key itself,
// or of opening it (a key that does not open counts as failed).
inline LONG deleteKeyTree(HKEY parent, const std::string& path) {
    {
        UniqueHkey key;
        LONG status = RegOpenKeyExA(parent, path.c_str(), 0, KEY_ALL_ACCESS, key.put());
        if (status != ERROR_SUCCESS) return status;
        char name[MAX_PATH];
        while (RegEnumKeyA(key.get(), 0, name, sizeof name) == ERROR_SUCCESS &&
               deleteKeyTree(key.get(), name) == ERROR_SUCCESS) {
        }
    }
    return RegDeleteKeyA(parent, path.c_str());
}

}  // namespace zq
