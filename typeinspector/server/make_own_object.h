// Result objects are made through COM by their class identifier in the in-process
// context (so the classes must be registered); the made object is used as this module's
// own C++ object only after it answers its class's private identity.
#pragma once

#include <windows.h>
#include <zq/com_ptr.h>

#include "dual_object.h"

namespace typeinspector {

template <typename T>
HRESULT makeOwnObject(REFCLSID clsid, zq::ComPtr<T>& out) {
    zq::ComPtr<IDispatch> made;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, made.putVoid());
    if (FAILED(hr)) return hr;
    zq::ComPtr<IOwnObject<T>> own;
    hr = made.queryInterface(zq::com::InterfaceId<IOwnObject<T>>::value(), own);
    if (FAILED(hr)) return hr;
    out = zq::ComPtr<T>::attach(static_cast<T*>(own.detach()));
    return S_OK;
}

}  // namespace typeinspector
