// Owner of an open registry key.
#pragma once

#include <windows.h>

#include "unique_resource.h"

namespace zq {

inline void closeKey(HKEY key) { RegCloseKey(key); }
using UniqueHkey = UniqueResource<HKEY, closeKey>;

}  // namespace zq
