// Error information objects and the per-thread error info slot.
#include <atomic>
#include <new>

#include <windows.h>

namespace {

// Keeps error details in a reference-counted object that is filled through ICreateErrorInfo and
// read through IErrorInfo, plus one slot per thread that carries such an object from SetErrorInfo
// to GetErrorInfo. Texts are copied on the way in and again on the way out, so the object and its
// callers never share a string.
BSTR copyText(LPCOLESTR text) { return text != nullptr ? SysAllocString(text) : nullptr; }

// The caller owns the copy. A text that was never set gives S_OK with a null string, not an error.
HRESULT handOut(BSTR text, BSTR* out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = nullptr;
    if (text == nullptr) return S_OK;
    *out = SysAllocStringLen(text, SysStringLen(text));
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

class ErrorInfo final : public ICreateErrorInfo, public IErrorInfo {
public:
    ~ErrorInfo() {
        SysFreeString(source_);
        SysFreeString(description_);
        SysFreeString(helpFile_);
    }

    // IUnknown is answered through the ICreateErrorInfo base whichever interface is asked, since
    // COM compares object identity by that pointer.
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ICreateErrorInfo) {
            *object = static_cast<ICreateErrorInfo*>(this);
        } else if (riid == IID_IErrorInfo) {
            *object = static_cast<IErrorInfo*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is kept in a local because the object may be gone by the return.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    STDMETHODIMP SetGUID(REFGUID guid) override {
        guid_ = guid;
        return S_OK;
    }
    STDMETHODIMP SetSource(LPOLESTR text) override { return replace(source_, text); }
    STDMETHODIMP SetDescription(LPOLESTR text) override { return replace(description_, text); }
    STDMETHODIMP SetHelpFile(LPOLESTR text) override { return replace(helpFile_, text); }
    STDMETHODIMP SetHelpContext(DWORD context) override {
        helpContext_ = context;
        return S_OK;
    }

    STDMETHODIMP GetGUID(GUID* guid) override {
        if (guid == nullptr) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    STDMETHODIMP GetSource(BSTR* out) override { return handOut(source_, out); }
    STDMETHODIMP GetDescription(BSTR* out) override { return handOut(description_, out); }
    STDMETHODIMP GetHelpFile(BSTR* out) override { return handOut(helpFile_, out); }
    STDMETHODIMP GetHelpContext(DWORD* context) override {
        if (context == nullptr) return E_INVALIDARG;
        *context = helpContext_;
        return S_OK;
    }

private:
    static HRESULT replace(BSTR& field, LPCOLESTR text) {
        // Copying before freeing leaves the old text in place when memory runs out. A null text
        // clears the field.
        BSTR copy = copyText(text);
        if (text != nullptr && copy == nullptr) return E_OUTOFMEMORY;
        SysFreeString(field);
        field = copy;
        return S_OK;
    }

    // Starts at 1: that reference belongs to whoever called CreateErrorInfo.
    std::atomic<ULONG> refs_{1};
    GUID guid_{};
    BSTR source_ = nullptr;
    BSTR description_ = nullptr;
    BSTR helpFile_ = nullptr;
    DWORD helpContext_ = 0;
};

// The thread's current error info, released when the thread ends.
struct ThreadErrorInfo {
    IErrorInfo* info = nullptr;
    ~ThreadErrorInfo() {
        if (info != nullptr) info->Release();
    }
};
thread_local ThreadErrorInfo current;

}  // namespace

EXTERN_C HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo** out) {
    if (out == nullptr) return E_INVALIDARG;
    *out = new (std::nothrow) ErrorInfo();
    return *out != nullptr ? S_OK : E_OUTOFMEMORY;
}

EXTERN_C HRESULT WINAPI SetErrorInfo(ULONG, IErrorInfo* info) {
    // The new reference is taken before the old one is dropped, so setting the object already in
    // the slot cannot destroy it. Null just empties the slot.
    if (info != nullptr) info->AddRef();
    if (current.info != nullptr) current.info->Release();
    current.info = info;
    return S_OK;
}

// Hands the caller the thread's error info and clears it; S_FALSE when there is none.
EXTERN_C HRESULT WINAPI GetErrorInfo(ULONG, IErrorInfo** info) {
    if (info == nullptr) return E_INVALIDARG;
    *info = current.info;
    // The slot's reference moves to the caller, so there is no AddRef here, and a second call in a
    // row returns S_FALSE.
    current.info = nullptr;
    return *info != nullptr ? S_OK : S_FALSE;
}
