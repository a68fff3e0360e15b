// Creating COM objects for Java references and keeping them: the creation sequences of
// NativeObjRef and the rule by which a new pointer becomes a Global Interface Table cookie
// or stays a raw pointer. Free of JNI.
#pragma once

#include <windows.h>

namespace zq::bridge {

// CoCreateInstance with CLSCTX_ALL and, when that does not give S_OK, once more with
// CLSCTX_SERVER. *firstAttempt receives the first HRESULT when a second attempt was made.
HRESULT createLocalObject(REFCLSID clsid, REFIID iid, void** object, HRESULT* firstAttempt);

// CoCreateInstanceEx on `host` (CLSCTX_REMOTE_SERVER, no authentication information).
HRESULT createRemoteObject(REFCLSID clsid, REFIID iid, const OLECHAR* host, void** object);

// Where a NativeObjRef keeps its interface: a raw pointer (one reference owned) or a
// cookie of the interface table, never both.
struct StoredInterface {
    void* pointer = nullptr;
    DWORD cookie = 0;
};

// Takes over the caller's reference on `object`: a cookie when there is a table and it
// accepts the interface (our reference is then released, the table holds its own),
// otherwise the pointer itself.
StoredInterface storeInterface(IGlobalInterfaceTable* table, IUnknown* object, REFIID iid);

}  // namespace zq::bridge
