// MethodInfoCOM and VARInfoCOM: one method or property inside the description of the
// InterfaceInfoCOM that made them, which they keep alive.
#pragma once

#include <zq/com_ptr.h>

#include "../model/interface_model.h"
#include "com_interfaces.h"
#include "dual_object.h"
#include "interface_info_com.h"

namespace typeinspector {

// The owner reference and the entry; an object made without them answers as an empty entry.
template <typename Entry>
class MemberOf {
public:
    void attach(zq::ComPtr<InterfaceInfoCOM> owner, const Entry* entry) {
        owner_ = std::move(owner);
        entry_ = entry;
    }

protected:
    const Entry& entry() const {
        static const Entry none{};
        return entry_ != nullptr ? *entry_ : none;
    }

private:
    zq::ComPtr<InterfaceInfoCOM> owner_;
    const Entry* entry_ = nullptr;
};

class MethodInfoCOM : public DualObject<IMethodInfoCOM, MethodInfoCOM>, public MemberOf<CMethod> {
public:
    static const IID ownObjectId;

    STDMETHODIMP getName(BSTR* name) override;
    STDMETHODIMP getFlag(LONG* flag) override;
    STDMETHODIMP getParams(VARIANT* params) override;
    STDMETHODIMP asString(BSTR* text) override;
    STDMETHODIMP getReturnType(LONG* returnType) override;
    STDMETHODIMP getJParams(VARIANT* params) override;
    STDMETHODIMP getJReturnType(LONG* returnType) override;
    STDMETHODIMP getDefaultValues(VARIANT* values) override;
};

class VARInfoCOM : public DualObject<IVARInfoCOM, VARInfoCOM>, public MemberOf<CProperty> {
public:
    static const IID ownObjectId;

    STDMETHODIMP getName(BSTR* name) override;
    STDMETHODIMP getFlag(LONG* flag) override;
    STDMETHODIMP asString(BSTR* text) override;
    STDMETHODIMP getJFlag(LONG* flag) override;
};

}  // namespace typeinspector
