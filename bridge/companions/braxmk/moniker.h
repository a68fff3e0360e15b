// BraxoniaMoniker: parses "JVM name:Java class" into itself and binds to a new Java
// object of the class in that JVM.
#pragma once

#include <windows.h>
#include <zq/bstr.h>
#include <zq/com_server/object.h>

#include <string>

#include "jvm_interfaces.h"

namespace braxmk {

class BraxoniaMoniker : public zq::com::Object<IParseDisplayName, IMoniker> {
public:
    // IParseDisplayName
    STDMETHODIMP ParseDisplayName(IBindCtx* bc, LPOLESTR name, ULONG* eaten, IMoniker** out) override;

    // IPersist, IPersistStream: nothing to persist.
    STDMETHODIMP GetClassID(CLSID*) override { return E_NOTIMPL; }
    STDMETHODIMP IsDirty() override { return E_NOTIMPL; }
    STDMETHODIMP Load(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP Save(IStream*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }

    // IMoniker: the bind; the other methods are logged as unimplemented.
    STDMETHODIMP BindToObject(IBindCtx* bc, IMoniker* left, REFIID riid, void** out) override;
    STDMETHODIMP BindToStorage(IBindCtx*, IMoniker*, REFIID, void**) override;
    STDMETHODIMP Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) override;
    STDMETHODIMP ComposeWith(IMoniker*, BOOL, IMoniker**) override;
    STDMETHODIMP Enum(BOOL, IEnumMoniker**) override;
    STDMETHODIMP IsEqual(IMoniker*) override;
    STDMETHODIMP Hash(DWORD*) override;
    STDMETHODIMP IsRunning(IBindCtx*, IMoniker*, IMoniker*) override;
    STDMETHODIMP GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) override;
    STDMETHODIMP Inverse(IMoniker**) override;
    STDMETHODIMP CommonPrefixWith(IMoniker*, IMoniker**) override;
    STDMETHODIMP RelativePathTo(IMoniker*, IMoniker**) override;
    STDMETHODIMP GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR*) override;
    STDMETHODIMP ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) override;
    STDMETHODIMP IsSystemMoniker(DWORD*) override;

    const std::string& jvmName() const { return jvmNameText_; }
    const std::string& javaClass() const { return javaClassText_; }

private:
    zq::Bstr jvmName_;
    std::string jvmNameText_;
    zq::Bstr javaClass_;
    std::string javaClassText_;
};

// Display names are converted into this many bytes (the terminator included).
inline constexpr int displayNameBufferSize = 2048;

}  // namespace braxmk
