// Owners of blocks from the COM task allocator: any block, and a UTF-16 text (what
// display-name and string-conversion calls hand out).
#pragma once

#include <windows.h>

#include "unique_resource.h"

namespace zq {

inline void freeTaskMemory(void* block) { CoTaskMemFree(block); }
using TaskMemPtr = UniqueResource<void*, freeTaskMemory>;

inline void freeTaskString(LPOLESTR text) { CoTaskMemFree(text); }
using TaskMemString = UniqueResource<LPOLESTR, freeTaskString>;

}  // namespace zq
