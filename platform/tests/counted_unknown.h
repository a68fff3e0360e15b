// A minimal COM object whose reference count a test can read.
#pragma once

#include <windows.h>

class CountedUnknown final : public IUnknown {
public:
    CountedUnknown() = default;
    // Also answers `also` with itself, as an object of an interface the test only names.
    explicit CountedUnknown(const IID& also) : also_(&also) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || (also_ != nullptr && riid == *also_)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    ULONG refs = 1;

private:
    const IID* also_ = nullptr;
};
