// Local memory over the C heap.
#include <cstdlib>

#include <windows.h>

EXTERN_C HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
    // Zero bytes are requested as one, because malloc(0) may return null, which would look like a
    // failure.
    void* p = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
    if (p == nullptr) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return p;
}

EXTERN_C HLOCAL WINAPI LocalFree(HLOCAL memory) {
    std::free(memory);
    // Null reports success.
    return nullptr;
}
