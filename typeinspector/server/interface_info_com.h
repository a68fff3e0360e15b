// InterfaceInfoCOM: one description, owned; hands out its properties and methods as
// element objects that keep it alive.
#pragma once

#include <memory>

#include "../model/interface_model.h"
#include "com_interfaces.h"
#include "dual_object.h"

namespace typeinspector {

class InterfaceInfoCOM : public DualObject<IInterfaceInfoCOM, InterfaceInfoCOM> {
public:
    static const IID ownObjectId;

    void adopt(std::unique_ptr<CInterface> description) { description_ = std::move(description); }

    STDMETHODIMP asString(BSTR* text) override;
    STDMETHODIMP getProgId(BSTR* progId) override;
    STDMETHODIMP getCLSID(BSTR* classId) override;
    STDMETHODIMP getProperties(VARIANT* properties) override;
    STDMETHODIMP getMethods(VARIANT* methods) override;

private:
    // An object a client made itself, without a description, describes nothing.
    const CInterface& description() const;

    std::unique_ptr<CInterface> description_;
};

}  // namespace typeinspector
