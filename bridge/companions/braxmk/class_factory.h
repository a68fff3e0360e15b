// BraxoniaClassFactory: the class object of a Java-implemented CLSID. setClsid reads the
// CLSID's display name from the bridge's CLSIDs key and parses it; every CreateInstance
// binds that moniker.
#pragma once

#include <windows.h>
#include <zq/com_ptr.h>
#include <zq/com_server/object.h>

#include "jvm_interfaces.h"

namespace braxmk {

class BraxoniaClassFactory : public zq::com::Object<IClassFactory, IBraxoniaClassFactory> {
public:
    // IClassFactory
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override;
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

    // IDispatch: setClsid (dispatch id 1) only, by name and by id.
    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO*, UINT* argumentError) override;

    // IBraxoniaClassFactory
    STDMETHODIMP setClsid(BSTR clsid) override;

private:
    zq::ComPtr<IMoniker> moniker_;
    zq::ComPtr<IBindCtx> bindContext_;
};

// The display name's buffer: a longer CLSIDs value fails to read (ERROR_MORE_DATA).
inline constexpr DWORD clsidMappingBufferSize = 4095;

}  // namespace braxmk
