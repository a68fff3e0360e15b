// Basic Windows types with the Windows x64 sizes, for the Linux build.
// LONG, DWORD and HRESULT are 32 bits (Windows is LLP64), OLECHAR/WCHAR are 16 bits.
#pragma once

#include <cstddef>
#include <cstdint>

// COM methods and API entry points use the Windows x64 calling convention in both
// builds, so vtables and hand-written thunks are one design.
#define ZQ_MSABI __attribute__((ms_abi))
#define STDMETHODCALLTYPE ZQ_MSABI
#define STDAPICALLTYPE ZQ_MSABI
#define WINAPI ZQ_MSABI
#define APIENTRY ZQ_MSABI
#define CALLBACK ZQ_MSABI
#define WINAPIV
// Functions marked __cdecl or WINAPIV keep the Linux convention, so a pointer to one can't stand
// in for a CALLBACK pointer.
#define __stdcall ZQ_MSABI
#define __cdecl
#define DECLSPEC_NOVTABLE
#define DECLSPEC_IMPORT
// Swallows its whole argument, so an alignment or export requested through __declspec has no
// effect in this build.
#define __declspec(x)

#define EXTERN_C extern "C"
// C linkage keeps the exported name unmangled, so a lookup by plain name can find it.
#define STDAPI EXTERN_C HRESULT STDAPICALLTYPE
#define STDAPI_(type) EXTERN_C type STDAPICALLTYPE
// Declaration order fixes the vtable slot, so reordering or inserting methods breaks callers built
// against the old layout.
#define STDMETHOD(method) virtual HRESULT STDMETHODCALLTYPE method
#define STDMETHOD_(type, method) virtual type STDMETHODCALLTYPE method
#define STDMETHODIMP HRESULT STDMETHODCALLTYPE
#define STDMETHODIMP_(type) type STDMETHODCALLTYPE
#define PURE = 0
#define interface struct

typedef void VOID;
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef int BOOL;
typedef int* LPBOOL;
typedef unsigned char BYTE;
typedef BYTE* LPBYTE;
typedef BYTE BOOLEAN;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef uint16_t WORD;
typedef int INT;
typedef unsigned int UINT;
// Plain long is 64 bits on x64 Linux, hence the fixed-width type. LONG, INT and BOOL are therefore
// one type, as are DWORD and UINT, and overloads can't tell them apart.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef ULONG* PULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t LONG64;
typedef uint64_t ULONG64;
typedef uint64_t DWORD64;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef float FLOAT;
typedef double DOUBLE;

// wchar_t is 32 bits on Linux, so L"" literals and the wcs functions don't fit WCHAR strings.
typedef char16_t WCHAR;
typedef WCHAR* LPWSTR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* PWSTR;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef char* PSTR;
typedef const char* PCSTR;
typedef char TCHAR;
typedef LPSTR LPTSTR;
typedef LPCSTR LPCTSTR;

typedef LONG HRESULT;
typedef LONG SCODE;
typedef DWORD LCID;
typedef WORD LANGID;

typedef void* HANDLE;
typedef HANDLE* LPHANDLE;
// Each handle points to its own dummy struct, so passing an HWND as an HKEY fails to compile,
// while either still converts to HANDLE.
#define ZQ_DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
ZQ_DECLARE_HANDLE(HINSTANCE);
ZQ_DECLARE_HANDLE(HWND);
ZQ_DECLARE_HANDLE(HKEY);
ZQ_DECLARE_HANDLE(HRSRC);
ZQ_DECLARE_HANDLE(HGLOBAL_);
typedef HINSTANCE HMODULE;
typedef HANDLE HGLOBAL;
typedef HKEY* PHKEY;
typedef INT_PTR(WINAPI* FARPROC)();

typedef WORD ATOM;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL nullptr
#endif
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu
// All 64 bits are set, so a null check doesn't catch this value.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)

#define MAKEWORD(lo, hi) ((WORD)(((BYTE)(lo)) | ((WORD)((BYTE)(hi))) << 8))
// The high word is widened to DWORD before the shift, so 0x8000 moves into the sign bit without
// signed overflow.
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | ((DWORD)((WORD)(hi))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))

// The primary language takes the low 10 bits and the sublanguage the bits above: English with
// SUBLANG_DEFAULT gives 0x0400 | 0x09 = 0x0409.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#define LANG_NEUTRAL 0x00
#define LANG_ENGLISH 0x09
#define LANG_JAPANESE 0x11
#define SUBLANG_DEFAULT 0x01
#define SUBLANG_NEUTRAL 0x00
#define LOCALE_USER_DEFAULT 0x0400
#define LOCALE_SYSTEM_DEFAULT 0x0800

// A signed 64-bit value that can also be read as two 32-bit halves.
union LARGE_INTEGER {
    // Low half first, matching little-endian order: a QuadPart of 0x100000002 reads as LowPart 2
    // and HighPart 1.
    struct {
        DWORD LowPart;
        LONG HighPart;
    };
    LONGLONG QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8);

// GUID with the Windows byte order: Data1..Data3 little-endian integers, Data4 bytes.
struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);
typedef GUID IID;
typedef GUID CLSID;
typedef GUID UUID;
typedef GUID* LPGUID;
typedef IID* LPIID;
typedef CLSID* LPCLSID;
typedef const GUID& REFGUID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;

// Comparing raw bytes works because the 4 + 2 + 2 + 8 bytes of a GUID leave no padding.
inline bool IsEqualGUID(REFGUID a, REFGUID b) {
    return __builtin_memcmp(&a, &b, sizeof(GUID)) == 0;
}
#define IsEqualIID(a, b) IsEqualGUID(a, b)
#define IsEqualCLSID(a, b) IsEqualGUID(a, b)
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }

// Only declares the name and drops the values; one source file must define it, or linking fails.
#define DEFINE_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    EXTERN_C const GUID name
#define ZQ_GUID_VALUE(l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    { l, w1, w2, { b1, b2, b3, b4, b5, b6, b7, b8 } }

// Text literals of 16-bit characters.
#define OLESTR(s) u##s
#define TEXT(s) s
#define _T(s) s

static_assert(sizeof(LONG) == 4 && sizeof(DWORD) == 4 && sizeof(HRESULT) == 4);
static_assert(sizeof(WCHAR) == 2);
