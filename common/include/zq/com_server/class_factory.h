// Class objects of an in-process server and the DllGetClassObject table walk.
#pragma once

#include <windows.h>

#include "object.h"

namespace zq::com {

// Makes T (default-constructible, an Object<...>) for each CreateInstance; no aggregation.
template <typename T>
class ClassFactory : public Object<IClassFactory> {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        ComPtr<T> instance = make<T>();
        if (!instance) return E_OUTOFMEMORY;
        // QueryInterface takes the caller's own reference before instance drops its one. If riid
        // is not supported, that drop is the last and the new object goes away.
        return instance->QueryInterface(riid, object);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        // A lock keeps canUnloadNow at S_FALSE even with no live objects, so each one needs its
        // matching unlock.
        if (lock) {
            moduleCounts().lock();
        } else {
            moduleCounts().unlock();
        }
        return S_OK;
    }
};

template <typename T>
HRESULT createClassFactory(REFIID riid, void** object) {
    ComPtr<ClassFactory<T>> factory = make<ClassFactory<T>>();
    if (!factory) return E_OUTOFMEMORY;
    return factory->QueryInterface(riid, object);
}

struct ClassEntry {
    const CLSID* clsid;
    // Has the signature of createClassFactory, so an instantiation of it for the class fits here.
    HRESULT (*createFactory)(REFIID riid, void** object);
};

template <size_t N>
HRESULT getClassObject(const ClassEntry (&classes)[N], REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // N comes from the array itself, so the table needs no end marker. The first matching entry
    // decides, even when its factory fails.
    for (const ClassEntry& entry : classes) {
        if (IsEqualCLSID(*entry.clsid, clsid)) return entry.createFactory(riid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

}  // namespace zq::com
