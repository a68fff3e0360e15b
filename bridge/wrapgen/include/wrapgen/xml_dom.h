// The XML document object (version 3.0) as the wrapper generator's files use it: the settings
// file and the member-description files. Every failing call raises DomError with its HRESULT.
#pragma once

#include <windows.h>

#include <string>

#include "zq/bstr.h"
#include "zq/com_ptr.h"
#include "zq/variant.h"

struct IXMLDOMDocument2;
struct IXMLDOMElement;
struct IXMLDOMNode;

namespace wrapgen {

// An XML operation that failed, with the failing call's HRESULT.
struct DomError {
    HRESULT hr;
};

namespace dom {

void check(HRESULT hr);
zq::Bstr bstr(const std::string& text);
zq::Variant variantText(const std::string& text);

// A new, empty document of version 3.0; the creation's HRESULT when there is none. With
// documentClass, the class object is looked up once and kept there for the next documents
// (CoCreateInstance reads the class's registration for every one).
HRESULT createDocument(zq::ComPtr<IXMLDOMDocument2>& document, zq::ComPtr<IClassFactory>* documentClass = nullptr);

zq::ComPtr<IXMLDOMElement> element(IXMLDOMNode* node);
void setAttribute(IXMLDOMNode* node, const char* name, const std::string& text);
// A new element named `name`, appended as the last child of parent (the document itself for the root).
zq::ComPtr<IXMLDOMNode> appendElement(IXMLDOMDocument2* document, IXMLDOMNode* parent, const char* name);
// Saved with the document's own save.
void save(IXMLDOMDocument2* document, const std::string& path);

}  // namespace dom

}  // namespace wrapgen
