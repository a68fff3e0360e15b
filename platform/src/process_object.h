// The layer's objects that live as long as the process (the interface table, the running
// object table, their class objects): one interface, and no count to keep.
#pragma once

#include <windows.h>

namespace zqplat::detail {

template <typename Interface, const IID& kInterfaceId>
class ProcessObject : public Interface {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == kInterfaceId) {
            *object = static_cast<Interface*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

}  // namespace zqplat::detail
