// Owners of module handles, kernel handles, mapped views and local memory.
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

// A view from MapViewOfFile.
inline void unmapView(void* view) { UnmapViewOfFile(view); }
using UniqueView = UniqueResource<void*, unmapView>;

// Memory that a system call handed out with LocalAlloc (security descriptors, messages).
inline void freeLocal(void* memory) { LocalFree(memory); }
using UniqueLocalMemory = UniqueResource<void*, freeLocal>;

}  // namespace zq
