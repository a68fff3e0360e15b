// Native COM objects that stand for Java objects: one ProxyThunk per Java
// NativeObjectProxy and interface identifier, all sharing one 1000-entry virtual table.
// QueryInterface, AddRef and Release are answered here by asking the Java side; every
// other slot is an assembly entry that captures the arguments and hands the call on.
#pragma once

#include <jni.h>
#include <windows.h>

#include <cstdint>

namespace zq::bridge {

constexpr int kProxySlotCount = 1000;
constexpr int kProxyParamCacheSlots = 256;

// Layout fixed: the table pointer first (the thunk is the COM object), then the Java side.
struct ProxyThunk {
    const void* const* table;
    jobject proxy;  // global reference to the Java NativeObjectProxy
    BYTE isDispatch;
    GUID iid;
    jobject paramCache[kProxyParamCacheSlots];  // global references, filled by the callback side
    IUnknown* marshaler;  // inner unknown of the aggregated free-threaded marshaler
    void* callbackShapes;  // the callback side's decoded Param arrays, freed by it
};

// The interface without methods whose query detaches the calling thread on request.
extern const IID IID_IBraxoniaDetach;

// What the thunks ask of the Java side. nativeinvoke installs the JNI implementation;
// tests install their own.
struct ProxyJavaSide {
    ULONG (*addRef)(ProxyThunk* thunk);
    ULONG (*release)(ProxyThunk* thunk);
    // A counted interface pointer for riid, or null when the Java object has none.
    void* (*queryInterface)(ProxyThunk* thunk, REFIID riid);
    // IID_IBraxoniaDetach was asked for: detach the thread when manual detach is on.
    void (*detachRequested)();
    // Runs the Java method of `slot`. True: it returned, its result in *result. False: an
    // exception escaped; *failure is the HRESULT it stands for (error info already set).
    bool (*invokeSlot)(ProxyThunk* thunk, int slot, void** cursor, int64_t* result, HRESULT* failure);
};

// Installs the Java side; the thunks keep the pointer, so `side` must outlive them.
void setProxyJavaSide(const ProxyJavaSide* side);

// A new thunk for `proxy` (a global reference the thunk takes over) and `iid`, with the
// free-threaded marshaler aggregated (left null when that fails). Null when out of memory.
ProxyThunk* createThunk(jobject proxy, REFIID iid);
// Frees the native part; the caller deletes the global references (proxy, cache) first.
void destroyThunk(ProxyThunk* thunk);

// The shared table, for tests and for recognising our own objects.
const void* const* proxyThunkTable();

// Whether the low 32 bits of the Java result are the call's HRESULT: the built-in
// IDispatch methods of an IDispatch thunk and the connection-point interfaces answer
// their own HRESULT; any other method answers S_OK when it returns.
bool slotAnswersJavaResult(const ProxyThunk& thunk, int slot);

}  // namespace zq::bridge

// The COM entries of the shared table (Windows x64 convention in both builds).
extern "C" {
HRESULT WINAPI proxyQueryInterface(zq::bridge::ProxyThunk* thunk, REFIID riid, void** ppv);
ULONG WINAPI proxyAddRef(zq::bridge::ProxyThunk* thunk);
ULONG WINAPI proxyRelease(zq::bridge::ProxyThunk* thunk);
// Called by entries 3 to 999 with the slot number and the address of the argument cursor.
HRESULT WINAPI proxyVtblEntry(zq::bridge::ProxyThunk* thunk, int slot, void** cursor);
}
