// Owners of module handles and kernel handles.
#pragma once

#include <windows.h>

#include "unique_resource.h"

namespace zq {

inline void freeModule(HMODULE m) { FreeLibrary(m); }
using UniqueModule = UniqueResource<HMODULE, freeModule>;

// GetProcAddress with the export's real function type.
template <typename Fn>
Fn procAddress(HMODULE module, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

inline void closeHandle(HANDLE h) { CloseHandle(h); }
using UniqueHandle = UniqueResource<HANDLE, closeHandle>;

}  // namespace zq
