// By-reference storage: the value a by-reference VARIANT or a record field points at, and
// the task-memory block itself when the bridge allocated it. One releaser for every
// conversion and invoker.
#pragma once

#include <windows.h>

namespace nativeinvoke {

// Frees what storage of type base (VT_BYREF cleared; VT_ARRAY set: a SAFEARRAY*) holds:
// a string, an interface, a VARIANT's contents or an array. Pointer slots are left NULL;
// they need not be aligned.
void releaseByRefValue(VARTYPE base, void* storage);

// releaseByRefValue on a task-memory block of type base, then the block itself (NULL is
// nothing to free).
void releaseTaskBlock(VARTYPE base, void* block);

// For a by-reference VARIANT whose storage came from the bridge's task memory: its value
// and the block are freed and v is left VT_EMPTY. Anything else is left alone.
void releaseByRefStorage(VARIANT* v);

}  // namespace nativeinvoke
