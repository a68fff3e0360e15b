// KorbaViewer: describes a class named by its class identifier, its ProgID, both, or a
// live dispatch interface, as a new InterfaceInfoCOM.
#pragma once

#include "com_interfaces.h"
#include "dual_object.h"

namespace typeinspector {

class KorbaViewer : public DualObject<IKorbaViewer, KorbaViewer> {
public:
    static const IID ownObjectId;

    STDMETHODIMP getInfoGivenCLSID(BSTR clsid, VARIANT* result) override;
    STDMETHODIMP getInfoGivenProgID(BSTR progId, VARIANT* result) override;
    STDMETHODIMP getInfoGivenProdIdAndCLSID(BSTR progId, BSTR clsid, VARIANT* result) override;
    STDMETHODIMP getInfoGivenIDispatch(IDispatch* object, VARIANT* result) override;
    STDMETHODIMP getProgIdGivenClsid(BSTR clsid, BSTR* progId) override;
    STDMETHODIMP getClsidAsStringGivenProgId(BSTR progId, BSTR* clsid) override;
};

}  // namespace typeinspector
