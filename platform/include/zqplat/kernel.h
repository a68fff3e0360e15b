// The kernel32 subset the system calls: modules, last error, thread-local storage,
// critical sections, events, threads, named mappings and mutexes, waits and interlocked
// operations.
#pragma once

#include <pthread.h>

#include <cstdarg>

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
// A PE file that cannot run here (a resource library) is mapped as data: its string
// table is readable through LoadStringA, nothing of its code runs.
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

// Named kernel objects shared between processes: page-file-backed file mappings and
// mutexes. A name may start with "Global\" (its own namespace) or "Local\" (the same as
// no prefix). The Linux layer keeps each named object in POSIX shared memory, visible to
// the same user only; a security descriptor is accepted and ignored. Each test of the
// Linux build gets a namespace of its own ($ZQ_OBJECT_NAMESPACE).
typedef PVOID PSECURITY_DESCRIPTOR;
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define FILE_MAP_WRITE 0x0002
#define FILE_MAP_READ 0x0004
#define FILE_MAP_ALL_ACCESS 0x000F001F
#define MUTEX_MODIFY_STATE 0x0001
#define MUTEX_ALL_ACCESS 0x001F0001
EXTERN_C HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD sizeHigh,
                                          DWORD sizeLow, LPCSTR name);
EXTERN_C HANDLE WINAPI OpenFileMappingA(DWORD access, BOOL inherit, LPCSTR name);
EXTERN_C LPVOID WINAPI MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
EXTERN_C BOOL WINAPI UnmapViewOfFile(LPCVOID view);
EXTERN_C HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCSTR name);
EXTERN_C HANDLE WINAPI OpenMutexA(DWORD access, BOOL inherit, LPCSTR name);
EXTERN_C BOOL WINAPI ReleaseMutex(HANDLE mutex);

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
// Replaces each %NAME% of a defined variable by its value; others stay as written. The
// result counts the terminating zero; when the buffer is too small, it is the size needed.
EXTERN_C DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR source, LPSTR destination, DWORD size);

// Text in the ANSI code page (Windows-1252 in the Linux build; CP_ACP is the only code
// page it converts). Lengths count the terminator when the source length is -1; with a
// size of 0 the result is the size needed; a buffer too small gives 0 and
// ERROR_INSUFFICIENT_BUFFER.
#define CP_ACP 0
EXTERN_C int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR text, int length, LPSTR out, int size,
                                        LPCSTR defaultChar, LPBOOL usedDefault);
EXTERN_C int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int length, LPWSTR out, int size);

// Locale: the user's default language. The Linux build takes it from LC_ALL, LC_CTYPE or
// LANG, as Wine does, so "ja_JP.UTF-8" is a Japanese user.
EXTERN_C LCID WINAPI GetUserDefaultLCID();
EXTERN_C LANGID WINAPI GetUserDefaultLangID();
#define LANG_GERMAN 0x07
#define LANG_FRENCH 0x0c
#define LANG_SPANISH 0x0a
#define LANG_ITALIAN 0x10
#define LANG_CHINESE 0x04
#define LANG_KOREAN 0x12
#define SUBLANG_ENGLISH_US 0x01

// Local memory: what FormatMessageA's FORMAT_MESSAGE_ALLOCATE_BUFFER hands out.
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
typedef HANDLE HLOCAL;
EXTERN_C HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
EXTERN_C HLOCAL WINAPI LocalFree(HLOCAL memory);

// Messages from a string with %1, %1!x! ... inserts. The Linux build formats from strings
// only (FORMAT_MESSAGE_FROM_STRING); numbered texts come from string tables (LoadStringA).
#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200
#define FORMAT_MESSAGE_FROM_STRING 0x00000400
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FF
EXTERN_C DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                                     LPSTR buffer, DWORD size, va_list* arguments);
