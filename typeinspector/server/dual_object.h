// A COM object over one dual interface: IDispatch answered from the interface's type
// information in the module's own type library, so dispatch calls reach the same
// virtual-table methods. Also answers the private identity of its class (OwnObject).
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <zq/com_server/object.h>

#include "module_state.h"

namespace typeinspector {

// Answered only by objects of this module, each class by its own identifier: a caller
// that made an object through COM may then use it as its own C++ type.
template <typename T>
struct IOwnObject : public IUnknown {};

template <typename I, typename T>
class DualObject : public zq::com::Object<I, IOwnObject<T>> {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        ITypeInfo* own = ownTypeInfo();
        if (own == nullptr) return TYPE_E_ELEMENTNOTFOUND;
        own->AddRef();
        *info = own;
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        ITypeInfo* own = ownTypeInfo();
        if (own == nullptr) return TYPE_E_ELEMENTNOTFOUND;
        return DispGetIDsOfNames(own, names, count, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* exception, UINT* argumentError) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* own = ownTypeInfo();
        if (own == nullptr) return TYPE_E_ELEMENTNOTFOUND;
        return DispInvoke(static_cast<I*>(this), own, id, flags, params, result, exception, argumentError);
    }

private:
    static ITypeInfo* ownTypeInfo() { return typeInfoOf(zq::com::InterfaceId<I>::value()); }
};

}  // namespace typeinspector

template <typename T>
struct zq::com::InterfaceId<typeinspector::IOwnObject<T>> {
    static const IID& value() { return T::ownObjectId; }
};
