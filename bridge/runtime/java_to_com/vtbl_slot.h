// Early-bound calls: one COM method called through entry `slot` of its function table,
// its arguments placed by the Windows x64 convention. Free of JNI; vtbl_call.cpp converts
// Java values around it.
#pragma once

#include <windows.h>

#include <cstdint>

namespace nativeinvoke {

// The status of a call refused before it is made: an argument type that cannot be passed.
constexpr HRESULT kCallRefused = 1726;  // RPC_S_CALL_FAILED_DNE's number, as callers know it

// The hand-written call (vtbl_call_slot.S): kinds are CallArgKind values, argumentPointers[i]
// the address of the bytes argument i is loaded from, scratch room for 16 bytes per kind 5
// and 24 per kind 6. Returns the method's rax, or 1726 for a kind above 6 (no call).
extern "C" uint64_t WINAPI callVtblSlot(void* function, IUnknown* object, int count, const int* kinds,
                                        void** argumentPointers, void* scratch);

// The kinds of the VARTYPEs (VT_BYREF: a pointer), the scratch block, the call. Returns the
// method's 32-bit return value; 1726 without a call when a VARTYPE cannot be passed;
// DISP_E_EXCEPTION with *raised set when a C++ exception escaped the method or, in the
// Windows build, it raised a software exception (processor faults are not caught).
HRESULT invokeVtblSlot(void* function, IUnknown* object, int count, const int* vartypes, void** argumentPointers,
                       bool* raised = nullptr);

// The function in entry slot of object's function table.
inline void* vtblEntry(IUnknown* object, int slot) { return (*reinterpret_cast<void***>(object))[slot]; }

}  // namespace nativeinvoke
