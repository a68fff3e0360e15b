// Owner of one block from the COM task allocator.
#pragma once

#include <windows.h>

#include "unique_resource.h"

namespace zq {

inline void freeTaskMemory(void* block) { CoTaskMemFree(block); }
using TaskMemPtr = UniqueResource<void*, freeTaskMemory>;

}  // namespace zq
