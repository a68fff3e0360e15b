/*
 * Creates COM objects here or on a named host, and puts an interface reference into the form in
 * which it is kept. The creators hand the caller one reference through object, and storeInterface
 * takes over the reference it is given. That ends as a cookie in the global interface table or,
 * without a table or when registering fails, as the raw pointer.
 */
#include "objects/com_creation.h"

#include <zq/bstr.h>
#include <zq/com_ptr.h>

#include <utility>

namespace zq::bridge {

HRESULT createLocalObject(REFCLSID clsid, REFIID iid, void** object, HRESULT* firstAttempt) {
    *object = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, object);
    if (hr == S_OK) return hr;
    // A success code other than S_OK may still have brought an object; it must not leak.
    zq::ComPtr<IUnknown>::attach(static_cast<IUnknown*>(std::exchange(*object, nullptr)));
    // Written only when the first attempt did not return S_OK, so a caller that reads it must set
    // it beforehand.
    if (firstAttempt != nullptr) *firstAttempt = hr;
    // CLSCTX_SERVER is CLSCTX_ALL without in-process handlers.
    return CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, iid, object);
}

HRESULT createRemoteObject(REFCLSID clsid, REFIID iid, const OLECHAR* host, void** object) {
    *object = nullptr;
    zq::Bstr name = zq::Bstr::fromText(host);
    COSERVERINFO server{};
    server.pwszName = name.get();
    MULTI_QI query{&iid, nullptr, S_OK};
    HRESULT hr = CoCreateInstanceEx(clsid, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &query);
    if (FAILED(hr)) return hr;
    if (FAILED(query.hr)) return query.hr;
    *object = query.pItf;
    return hr;
}

StoredInterface storeInterface(IGlobalInterfaceTable* table, IUnknown* object, REFIID iid) {
    auto owned = zq::ComPtr<IUnknown>::attach(object);
    StoredInterface stored;
    if (table != nullptr && SUCCEEDED(table->RegisterInterfaceInGlobal(object, iid, &stored.cookie))) {
        return stored;  // the table holds a reference of its own; ours goes
    }
    stored.cookie = 0;
    stored.pointer = owned.detach();
    return stored;
}

}  // namespace zq::bridge
