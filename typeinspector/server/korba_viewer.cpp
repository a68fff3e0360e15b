/*
 * Every request is one lookup: BSTR arguments become 8-bit text, the model returns an owned
 * description or null, and descriptionResult wraps it in a new InterfaceInfoCOM inside the
 * caller's VARIANT. The two plain text queries make no object and return a BSTR. Nothing is kept
 * between calls.
 */
#include "korba_viewer.h"

#include "../model/ansi_text.h"
#include "../model/lookups.h"
#include "interface_info_com.h"
#include "make_own_object.h"
#include "result_values.h"

namespace typeinspector {

// {5C3E8A43-7B2D-4E19-9F06-2A8D4B1C6E71}: private to this module.
const IID KorbaViewer::ownObjectId = {0x5C3E8A43, 0x7B2D, 0x4E19, {0x9F, 0x06, 0x2A, 0x8D, 0x4B, 0x1C, 0x6E, 0x71}};

namespace {

// No description is VT_EMPTY with S_OK; only a failure to make the InterfaceInfoCOM fails.
// The result is an out-parameter: whatever the caller's slot held is not read.
HRESULT descriptionResult(std::unique_ptr<CInterface> description, VARIANT* result) {
    if (result == nullptr) return E_POINTER;
    VariantInit(result);
    if (!description) return S_OK;
    zq::ComPtr<InterfaceInfoCOM> info;
    HRESULT hr = makeOwnObject(CLSID_InterfaceInfoCOM, info);
    // The result is still VT_EMPTY here, and the description is freed with its unique_ptr.
    if (FAILED(hr)) return hr;
    info->adopt(std::move(description));
    V_VT(result) = VT_DISPATCH;
    // detach moves the one reference into the VARIANT, so clearing that VARIANT releases the
    // object.
    V_DISPATCH(result) = static_cast<IInterfaceInfoCOM*>(info.detach());
    return S_OK;
}

}  // namespace

STDMETHODIMP KorbaViewer::getInfoGivenCLSID(BSTR clsid, VARIANT* result) {
    return descriptionResult(infoForClassId(bstrToAnsi(clsid)), result);
}

STDMETHODIMP KorbaViewer::getInfoGivenProgID(BSTR progId, VARIANT* result) {
    return descriptionResult(infoForProgId(bstrToAnsi(progId)), result);
}

// The two texts are not compared: "Any.Name" with EveryKind's identifier still describes
// EveryKind, under the ProgID as given.
STDMETHODIMP KorbaViewer::getInfoGivenProdIdAndCLSID(BSTR progId, BSTR clsid, VARIANT* result) {
    return descriptionResult(infoFromClassId(bstrToAnsi(progId), bstrToAnsi(clsid)), result);
}

STDMETHODIMP KorbaViewer::getInfoGivenIDispatch(IDispatch* object, VARIANT* result) {
    return descriptionResult(infoFromDispatch(object), result);
}

STDMETHODIMP KorbaViewer::getProgIdGivenClsid(BSTR clsid, BSTR* progId) {
    return textResult(progIdForClassIdText(bstrToAnsi(clsid)), progId);
}

STDMETHODIMP KorbaViewer::getClsidAsStringGivenProgId(BSTR progId, BSTR* clsid) {
    return textResult(clsidTextForProgId(bstrToAnsi(progId)), clsid);
}

}  // namespace typeinspector
