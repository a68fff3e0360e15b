// Bind contexts, monikers, display names and the running object table of the process.
// Display names of the form "ProgID:rest" bind through the ProgID's class object (its
// IParseDisplayName); "objref:<Base64 OBJREF>:" names an object of this process.
#pragma once

#include "objects.h"
#include "registry.h"

// Turns display names into monikers and monikers into objects. MkParseDisplayName yields a
// moniker, and BindToObject on it yields the object, both working within a bind context that
// carries the options and named object parameters of the operation. The running object table maps
// monikers to live objects and is reached through the context or directly.
EXTERN_C const IID IID_IBindCtx;
EXTERN_C const IID IID_IMoniker;
EXTERN_C const IID IID_IRunningObjectTable;
EXTERN_C const IID IID_IParseDisplayName;
EXTERN_C const IID IID_IEnumMoniker;
EXTERN_C const IID IID_IEnumString;
EXTERN_C const IID IID_IPersist;
EXTERN_C const IID IID_IPersistStream;

union ULARGE_INTEGER {
    // The two halves overlay QuadPart, low half first to suit a little-endian machine: LowPart 0
    // with HighPart 1 reads as 4294967296.
    struct {
        DWORD LowPart;
        DWORD HighPart;
    };
    ULONGLONG QuadPart;
};

struct IMoniker;
struct IRunningObjectTable;

typedef struct tagBIND_OPTS {
    // The caller sets this to the structure's size before passing it on: four DWORDs, so 16.
    DWORD cbStruct;
    DWORD grfFlags;
    DWORD grfMode;
    // A time on the GetTickCount clock in milliseconds, not a duration; 0 means no deadline.
    DWORD dwTickCountDeadline;
} BIND_OPTS;

struct IEnumString : IUnknown {
    // By COM convention each string returned is task memory, which the caller releases with
    // CoTaskMemFree.
    STDMETHOD(Next)(ULONG count, LPOLESTR* items, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumString** copy) PURE;
};

struct IEnumMoniker : IUnknown {
    STDMETHOD(Next)(ULONG count, IMoniker** items, ULONG* fetched) PURE;
    STDMETHOD(Skip)(ULONG count) PURE;
    STDMETHOD(Reset)() PURE;
    STDMETHOD(Clone)(IEnumMoniker** copy) PURE;
};

struct IBindCtx : IUnknown {
    // The context holds a reference to the object, so it stays alive between binds until it is
    // revoked, ReleaseBoundObjects runs or the context itself goes away.
    STDMETHOD(RegisterObjectBound)(IUnknown* object) PURE;
    STDMETHOD(RevokeObjectBound)(IUnknown* object) PURE;
    STDMETHOD(ReleaseBoundObjects)() PURE;
    STDMETHOD(SetBindOptions)(BIND_OPTS* options) PURE;
    STDMETHOD(GetBindOptions)(BIND_OPTS* options) PURE;
    STDMETHOD(GetRunningObjectTable)(IRunningObjectTable** table) PURE;
    STDMETHOD(RegisterObjectParam)(LPOLESTR key, IUnknown* object) PURE;
    STDMETHOD(GetObjectParam)(LPOLESTR key, IUnknown** object) PURE;
    STDMETHOD(EnumObjectParam)(IEnumString** keys) PURE;
    STDMETHOD(RevokeObjectParam)(LPOLESTR key) PURE;
};

struct IPersist : IUnknown {
    STDMETHOD(GetClassID)(CLSID* clsid) PURE;
};

struct IPersistStream : IPersist {
    // S_OK means changed and S_FALSE unchanged. Both are success codes, so compare with S_OK
    // instead of using SUCCEEDED.
    STDMETHOD(IsDirty)() PURE;
    STDMETHOD(Load)(IStream* stream) PURE;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) PURE;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) PURE;
};

// The inherited methods fill the first eight table slots (three of IUnknown, GetClassID, four of
// IPersistStream), so BindToObject sits at index 8. Adding or moving a method in a base shifts
// every slot below it.
struct IMoniker : IPersistStream {
    STDMETHOD(BindToObject)(IBindCtx* bc, IMoniker* left, REFIID riid, void** object) PURE;
    STDMETHOD(BindToStorage)(IBindCtx* bc, IMoniker* left, REFIID riid, void** object) PURE;
    STDMETHOD(Reduce)(IBindCtx* bc, DWORD howFar, IMoniker** toLeft, IMoniker** reduced) PURE;
    STDMETHOD(ComposeWith)(IMoniker* right, BOOL onlyIfNotGeneric, IMoniker** composite) PURE;
    STDMETHOD(Enum)(BOOL forward, IEnumMoniker** monikers) PURE;
    STDMETHOD(IsEqual)(IMoniker* other) PURE;
    STDMETHOD(Hash)(DWORD* hash) PURE;
    STDMETHOD(IsRunning)(IBindCtx* bc, IMoniker* left, IMoniker* newlyRunning) PURE;
    STDMETHOD(GetTimeOfLastChange)(IBindCtx* bc, IMoniker* left, FILETIME* time) PURE;
    STDMETHOD(Inverse)(IMoniker** inverse) PURE;
    STDMETHOD(CommonPrefixWith)(IMoniker* other, IMoniker** prefix) PURE;
    STDMETHOD(RelativePathTo)(IMoniker* other, IMoniker** relative) PURE;
    STDMETHOD(GetDisplayName)(IBindCtx* bc, IMoniker* left, LPOLESTR* name) PURE;
    STDMETHOD(ParseDisplayName)(IBindCtx* bc, IMoniker* left, LPOLESTR name, ULONG* eaten, IMoniker** out) PURE;
    STDMETHOD(IsSystemMoniker)(DWORD* kind) PURE;
};

struct IParseDisplayName : IUnknown {
    STDMETHOD(ParseDisplayName)(IBindCtx* bc, LPOLESTR name, ULONG* eaten, IMoniker** out) PURE;
};

// With this flag the table holds a strong reference, keeping the object alive until Revoke;
// without it the registration is weak.
#define ROTFLAGS_REGISTRATIONKEEPSALIVE 0x1
#define ROTFLAGS_ALLOWANYCLIENT 0x2

struct IRunningObjectTable : IUnknown {
    // The cookie is the only key that Revoke and NoteChangeTime accept, so the registrant must
    // keep it.
    STDMETHOD(Register)(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) PURE;
    STDMETHOD(Revoke)(DWORD cookie) PURE;
    STDMETHOD(IsRunning)(IMoniker* name) PURE;
    STDMETHOD(GetObject)(IMoniker* name, IUnknown** object) PURE;
    STDMETHOD(NoteChangeTime)(DWORD cookie, FILETIME* time) PURE;
    STDMETHOD(GetTimeOfLastChange)(IMoniker* name, FILETIME* time) PURE;
    STDMETHOD(EnumRunning)(IEnumMoniker** monikers) PURE;
};

EXTERN_C HRESULT WINAPI CreateBindCtx(DWORD reserved, IBindCtx** bc);
EXTERN_C HRESULT WINAPI GetRunningObjectTable(DWORD reserved, IRunningObjectTable** table);
EXTERN_C HRESULT WINAPI MkParseDisplayName(IBindCtx* bc, LPCOLESTR name, ULONG* eaten, IMoniker** moniker);
EXTERN_C HRESULT WINAPI CreateObjrefMoniker(IUnknown* object, IMoniker** moniker);
EXTERN_C HRESULT WINAPI CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker);
EXTERN_C HRESULT WINAPI CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
// Parses the name and binds its moniker, with a bind context of its own.
EXTERN_C HRESULT WINAPI CoGetObject(LPCWSTR name, BIND_OPTS* options, REFIID riid, void** object);

// The active objects of OLE Automation: running-object-table entries named by a CLSID.
#define ACTIVEOBJECT_STRONG 0x0
// Bit 1 has the opposite sense to ROTFLAGS_REGISTRATIONKEEPSALIVE: here it asks for a weak
// registration, there for a strong one. The two sets of flags must not be passed through
// unchanged.
#define ACTIVEOBJECT_WEAK 0x1
EXTERN_C HRESULT WINAPI RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* cookie);
EXTERN_C HRESULT WINAPI RevokeActiveObject(DWORD cookie, void* reserved);
EXTERN_C HRESULT WINAPI GetActiveObject(REFCLSID clsid, void* reserved, IUnknown** object);
