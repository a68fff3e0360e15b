// The kernel32 subset the system calls: modules, last error, thread-local storage,
// critical sections, events, threads, waits and interlocked operations.
#pragma once

#include <pthread.h>

#include "errors.h"

EXTERN_C DWORD WINAPI GetLastError();
EXTERN_C void WINAPI SetLastError(DWORD code);

// Modules: LoadLibraryA is dlopen of the given name; GetProcAddress is dlsym.
EXTERN_C HMODULE WINAPI LoadLibraryA(LPCSTR name);
EXTERN_C HMODULE WINAPI LoadLibraryExA(LPCSTR name, HANDLE reserved, DWORD flags);
EXTERN_C BOOL WINAPI FreeLibrary(HMODULE module);
EXTERN_C FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
EXTERN_C DWORD WINAPI GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);
EXTERN_C HMODULE WINAPI GetModuleHandleA(LPCSTR name);
EXTERN_C BOOL WINAPI GetModuleHandleExA(DWORD flags, LPCSTR name, HMODULE* module);
#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x1
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008

// DllMain notifications, for libraries of the system that keep per-thread state.
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

// Thread-local storage.
#define TLS_OUT_OF_INDEXES 0xFFFFFFFFu
EXTERN_C DWORD WINAPI TlsAlloc();
EXTERN_C BOOL WINAPI TlsFree(DWORD index);
EXTERN_C LPVOID WINAPI TlsGetValue(DWORD index);
EXTERN_C BOOL WINAPI TlsSetValue(DWORD index, LPVOID value);

// Critical sections are recursive, as on Windows.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;
EXTERN_C void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C void WINAPI EnterCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION cs);
EXTERN_C void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION cs);

// Kernel objects: events and threads, waited on and closed through HANDLE.
struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    LPVOID lpSecurityDescriptor;
    BOOL bInheritHandle;
};
typedef SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
EXTERN_C HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCSTR name);
EXTERN_C BOOL WINAPI SetEvent(HANDLE event);
EXTERN_C BOOL WINAPI ResetEvent(HANDLE event);
EXTERN_C DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
EXTERN_C BOOL WINAPI CloseHandle(HANDLE handle);

typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);
EXTERN_C HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES sa, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                                    LPVOID parameter, DWORD flags, LPDWORD threadId);
EXTERN_C BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
#define STILL_ACTIVE 259

EXTERN_C DWORD WINAPI GetCurrentThreadId();
EXTERN_C DWORD WINAPI GetCurrentProcessId();
EXTERN_C void WINAPI Sleep(DWORD milliseconds);
EXTERN_C DWORD WINAPI GetTickCount();

inline LONG InterlockedIncrement(LONG volatile* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* p, LONG v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }
inline LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand) {
    __atomic_compare_exchange_n(p, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// Environment.
EXTERN_C DWORD WINAPI GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
EXTERN_C BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
