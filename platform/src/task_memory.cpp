#include <cstdlib>

#include <windows.h>

EXTERN_C LPVOID WINAPI CoTaskMemAlloc(SIZE_T size) { return std::malloc(size); }
EXTERN_C LPVOID WINAPI CoTaskMemRealloc(LPVOID block, SIZE_T size) { return std::realloc(block, size); }
EXTERN_C void WINAPI CoTaskMemFree(LPVOID block) { std::free(block); }
