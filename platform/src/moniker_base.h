// Shared ground of the layer's monikers: counting, identity and the IMoniker methods that
// none of them supports. A moniker overrides what it does.
#pragma once

#include <atomic>
#include <string>

#include <windows.h>

namespace zqplat {

using OleText = std::u16string;

// A copy of `text` in task memory, as GetDisplayName hands it out.
LPOLESTR taskText(const OleText& text);
// Case-insensitive for ASCII letters, as moniker and ProgID names compare.
bool sameNameIgnoringCase(const OleText& a, const OleText& b);

class MonikerBase : public IMoniker {
public:
    virtual ~MonikerBase() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHODIMP BindToStorage(IBindCtx*, IMoniker*, REFIID, void** object) override;
    STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** reduced) override;
    STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker** composite) override;
    STDMETHODIMP Enum(BOOL, IEnumMoniker** monikers) override;
    STDMETHODIMP IsEqual(IMoniker* other) override;
    STDMETHODIMP Hash(DWORD* hash) override;
    STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override;
    STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override { return MK_E_UNAVAILABLE; }
    STDMETHODIMP Inverse(IMoniker** inverse) override;
    STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker** prefix) override;
    STDMETHODIMP RelativePathTo(IMoniker*, IMoniker** relative) override;
    STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) override;
    STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* eaten, IMoniker** out) override;
    STDMETHODIMP IsSystemMoniker(DWORD* kind) override;

    // The display name this moniker stands for; equality and hashing follow it.
    virtual OleText displayName() = 0;
    // MKSYS_ number of IsSystemMoniker.
    virtual DWORD systemKind() { return 0; }

private:
    std::atomic<ULONG> refs_{1};
};

// The process's running object table (one for every thread).
IRunningObjectTable* runningObjectTable();

}  // namespace zqplat
