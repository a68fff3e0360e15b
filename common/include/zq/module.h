// Owners of module handles and kernel handles.
#pragma once

#include <windows.h>

#include "unique_resource.h"

namespace zq {

inline void freeModule(HMODULE m) { FreeLibrary(m); }
using UniqueModule = UniqueResource<HMODULE, freeModule>;

inline void closeHandle(HANDLE h) { CloseHandle(h); }
using UniqueHandle = UniqueResource<HANDLE, closeHandle>;

}  // namespace zq
