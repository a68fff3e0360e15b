// COM object services: class objects behind CoCreateInstance, the free-threaded
// marshaler, the Global Interface Table and the running object table of the process.
#pragma once

#include "com.h"

EXTERN_C const IID IID_IMarshal;
EXTERN_C const IID IID_IGlobalInterfaceTable;
EXTERN_C const CLSID CLSID_StdGlobalInterfaceTable;

// Only referred to: the layer marshals nothing across processes.
struct IStream;

#define MSHCTX_LOCAL 0
#define MSHCTX_NOSHAREDMEM 1
#define MSHCTX_DIFFERENTMACHINE 2
#define MSHCTX_INPROC 3
#define MSHLFLAGS_NORMAL 0
#define MSHLFLAGS_TABLESTRONG 1
#define MSHLFLAGS_TABLEWEAK 2

struct IMarshal : IUnknown {
    STDMETHOD(GetUnmarshalClass)(REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags,
                                 CLSID* clsid) PURE;
    STDMETHOD(GetMarshalSizeMax)(REFIID riid, void* object, DWORD destContext, void* reserved, DWORD flags,
                                 DWORD* size) PURE;
    STDMETHOD(MarshalInterface)(IStream* stream, REFIID riid, void* object, DWORD destContext, void* reserved,
                                DWORD flags) PURE;
    STDMETHOD(UnmarshalInterface)(IStream* stream, REFIID riid, void** object) PURE;
    STDMETHOD(ReleaseMarshalData)(IStream* stream) PURE;
    STDMETHOD(DisconnectObject)(DWORD reserved) PURE;
};

// The marshaler aggregates with `outer`; *marshal receives its inner unknown.
EXTERN_C HRESULT WINAPI CoCreateFreeThreadedMarshaler(LPUNKNOWN outer, LPUNKNOWN* marshal);

struct IGlobalInterfaceTable : IUnknown {
    STDMETHOD(RegisterInterfaceInGlobal)(IUnknown* object, REFIID riid, DWORD* cookie) PURE;
    STDMETHOD(RevokeInterfaceFromGlobal)(DWORD cookie) PURE;
    STDMETHOD(GetInterfaceFromGlobal)(DWORD cookie, REFIID riid, void** object) PURE;
};

// Class objects: registered in the process (CoRegisterClassObject) or built into the
// layer (the Global Interface Table).
#define REGCLS_SINGLEUSE 0
#define REGCLS_MULTIPLEUSE 1
#define REGCLS_MULTI_SEPARATE 2
#define REGCLS_SUSPENDED 4

typedef struct _COAUTHINFO COAUTHINFO;
typedef struct _COSERVERINFO {
    DWORD dwReserved1;
    LPWSTR pwszName;
    COAUTHINFO* pAuthInfo;
    DWORD dwReserved2;
} COSERVERINFO;

typedef struct tagMULTI_QI {
    const IID* pIID;
    IUnknown* pItf;
    HRESULT hr;
} MULTI_QI;

EXTERN_C HRESULT WINAPI CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN factory, DWORD context, DWORD flags,
                                              LPDWORD cookie);
EXTERN_C HRESULT WINAPI CoRevokeClassObject(DWORD cookie);
EXTERN_C HRESULT WINAPI CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID riid,
                                         LPVOID* object);
EXTERN_C HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid,
                                         LPVOID* object);
EXTERN_C HRESULT WINAPI CoCreateInstanceEx(REFCLSID clsid, LPUNKNOWN outer, DWORD context, COSERVERINFO* server,
                                           DWORD count, MULTI_QI* results);
