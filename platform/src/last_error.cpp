/*
 * Keeps a separate last error code for each thread.
 */
#include <windows.h>

namespace {
thread_local DWORD lastError = ERROR_SUCCESS;
}

EXTERN_C DWORD WINAPI GetLastError() { return lastError; }
EXTERN_C void WINAPI SetLastError(DWORD code) { lastError = code; }
