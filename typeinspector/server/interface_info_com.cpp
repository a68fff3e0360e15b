/*
 * Text requests are answered by copying or formatting fields of the held description, and array
 * requests by building one new COM object per property or method. KorbaViewer calls adopt before
 * it hands the object out, so later calls find the description in place. The element objects read
 * their entries from this same description and hold a reference to this object while they live.
 */
#include "interface_info_com.h"

#include "../model/model_text.h"
#include "make_own_object.h"
#include "member_info_com.h"
#include "result_values.h"

namespace typeinspector {

// {5C3E8A40-7B2D-4E19-9F06-2A8D4B1C6E71}: private to this module.
const IID InterfaceInfoCOM::ownObjectId = {0x5C3E8A40, 0x7B2D, 0x4E19, {0x9F, 0x06, 0x2A, 0x8D, 0x4B, 0x1C, 0x6E, 0x71}};

namespace {

// One new element object per entry, each given its entry and this owner.
template <typename Element, typename Entry>
HRESULT elementsResult(InterfaceInfoCOM* owner, REFCLSID clsid, const std::vector<std::unique_ptr<Entry>>& entries,
                       VARIANT* out) {
    return arrayResult(VT_DISPATCH, entries.size(), out, [&](SAFEARRAY* array, LONG i) {
        zq::ComPtr<Element> element;
        HRESULT hr = makeOwnObject(clsid, element);
        // A failure on the third of five entries ends the whole array: arrayResult frees the two
        // elements already stored and passes the error on.
        if (FAILED(hr)) return hr;
        // The entry is a bare pointer into this object's description, so it must travel with the
        // counted owner reference.
        element->attach(zq::ComPtr<InterfaceInfoCOM>::copy(owner), entries[static_cast<size_t>(i)].get());
        // Put takes a reference of its own.
        return SafeArrayPutElement(array, &i, static_cast<IDispatch*>(element.get()));
    });
}

}  // namespace

// The static empty instance makes the returned reference valid in both cases, so the getters need
// no null check.
const CInterface& InterfaceInfoCOM::description() const {
    static const CInterface none;
    return description_ ? *description_ : none;
}

STDMETHODIMP InterfaceInfoCOM::asString(BSTR* text) { return textResult(interfaceText(description()), text); }
STDMETHODIMP InterfaceInfoCOM::getProgId(BSTR* progId) { return textResult(description().progId, progId); }
STDMETHODIMP InterfaceInfoCOM::getCLSID(BSTR* classId) { return textResult(description().classIdText, classId); }

STDMETHODIMP InterfaceInfoCOM::getProperties(VARIANT* properties) {
    return elementsResult<VARInfoCOM>(this, CLSID_VARInfoCOM, description().properties, properties);
}

STDMETHODIMP InterfaceInfoCOM::getMethods(VARIANT* methods) {
    return elementsResult<MethodInfoCOM>(this, CLSID_MethodInfoCOM, description().methods, methods);
}

}  // namespace typeinspector
