// COM core: IUnknown, IClassFactory, the task allocator, apartments and GUID helpers.
// Interfaces are plain classes of pure virtual ms_abi methods with no destructor, so a
// g++ vtable is laid out exactly like a COM vtable.
#pragma once

#include "kernel.h"

EXTERN_C const IID IID_NULL;
EXTERN_C const IID GUID_NULL;
EXTERN_C const IID IID_IUnknown;
EXTERN_C const IID IID_IClassFactory;

struct IUnknown {
    STDMETHOD(QueryInterface)(REFIID riid, void** object) PURE;
    STDMETHOD_(ULONG, AddRef)() PURE;
    STDMETHOD_(ULONG, Release)() PURE;
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** object) PURE;
    STDMETHOD(LockServer)(BOOL lock) PURE;
};

typedef WCHAR OLECHAR;
typedef OLECHAR* LPOLESTR;
typedef const OLECHAR* LPCOLESTR;

// Task allocator.
EXTERN_C LPVOID WINAPI CoTaskMemAlloc(SIZE_T size);
EXTERN_C LPVOID WINAPI CoTaskMemRealloc(LPVOID block, SIZE_T size);
EXTERN_C void WINAPI CoTaskMemFree(LPVOID block);

// Apartments: per-thread initialisation count and model.
#define COINIT_MULTITHREADED 0x0
#define COINIT_APARTMENTTHREADED 0x2
#define COINIT_DISABLE_OLE1DDE 0x4
#define COINIT_SPEED_OVER_MEMORY 0x8
EXTERN_C HRESULT WINAPI CoInitialize(LPVOID reserved);
EXTERN_C HRESULT WINAPI CoInitializeEx(LPVOID reserved, DWORD coinit);
EXTERN_C void WINAPI CoUninitialize();

// GUIDs and their text forms.
EXTERN_C HRESULT WINAPI CoCreateGuid(GUID* guid);
EXTERN_C int WINAPI StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size);
EXTERN_C HRESULT WINAPI StringFromCLSID(REFCLSID clsid, LPOLESTR* text);
EXTERN_C HRESULT WINAPI StringFromIID(REFIID iid, LPOLESTR* text);
EXTERN_C HRESULT WINAPI CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
EXTERN_C HRESULT WINAPI IIDFromString(LPCOLESTR text, LPIID iid);

// The RPC runtime's UUID text: no braces, lower case.
typedef LONG RPC_STATUS;
typedef unsigned char* RPC_CSTR;
EXTERN_C RPC_STATUS WINAPI UuidCreate(UUID* uuid);
EXTERN_C RPC_STATUS WINAPI UuidToStringA(const UUID* uuid, RPC_CSTR* text);
EXTERN_C RPC_STATUS WINAPI UuidFromStringA(RPC_CSTR text, UUID* uuid);
EXTERN_C RPC_STATUS WINAPI RpcStringFreeA(RPC_CSTR* text);

#define CLSCTX_INPROC_SERVER 0x1
#define CLSCTX_INPROC_HANDLER 0x2
#define CLSCTX_LOCAL_SERVER 0x4
#define CLSCTX_REMOTE_SERVER 0x10
#define CLSCTX_INPROC (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER)
#define CLSCTX_SERVER (CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
#define CLSCTX_ALL (CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER)
