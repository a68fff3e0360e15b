#include "wrapgen/xml_dom.h"

#include <msxml2.h>

#include "wrapgen/text.h"

namespace wrapgen::dom {

namespace {

const CLSID kDomDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
const IID kIXMLDOMDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kIXMLDOMElement = {0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

}  // namespace

void check(HRESULT hr) {
    if (FAILED(hr)) throw DomError{hr};
}

zq::Bstr bstr(const std::string& text) {
    const std::basic_string<OLECHAR> wide = toUtf16(text);
    return zq::Bstr::fromText(wide.c_str(), static_cast<UINT>(wide.size()));
}

zq::Variant variantText(const std::string& text) {
    zq::Variant v;
    v->vt = VT_BSTR;
    v->bstrVal = bstr(text).release();
    return v;
}

HRESULT createDocument(zq::ComPtr<IXMLDOMDocument2>& document, zq::ComPtr<IClassFactory>* documentClass) {
    if (documentClass != nullptr && !*documentClass) {
        CoGetClassObject(kDomDocument30, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, documentClass->putVoid());
    }
    // Without a class object the creation says why.
    if (documentClass == nullptr || !*documentClass) {
        return CoCreateInstance(kDomDocument30, nullptr, CLSCTX_INPROC_SERVER, kIXMLDOMDocument2, document.putVoid());
    }
    return (*documentClass)->CreateInstance(nullptr, kIXMLDOMDocument2, document.putVoid());
}

zq::ComPtr<IXMLDOMElement> element(IXMLDOMNode* node) {
    zq::ComPtr<IXMLDOMElement> e;
    check(node->QueryInterface(kIXMLDOMElement, e.putVoid()));
    return e;
}

void setAttribute(IXMLDOMNode* node, const char* name, const std::string& text) {
    zq::Bstr attr = bstr(name);
    zq::Variant value = variantText(text);
    check(element(node)->setAttribute(attr.get(), *value.get()));
}

zq::ComPtr<IXMLDOMNode> appendElement(IXMLDOMDocument2* document, IXMLDOMNode* parent, const char* name) {
    zq::ComPtr<IXMLDOMElement> created;
    zq::Bstr tag = bstr(name);
    check(document->createElement(tag.get(), created.put()));
    zq::ComPtr<IXMLDOMNode> added;
    check(parent->appendChild(created.get(), added.put()));
    return added;
}

void save(IXMLDOMDocument2* document, const std::string& path) {
    zq::Variant file = variantText(path);
    check(document->save(*file.get()));
}

}  // namespace wrapgen::dom
