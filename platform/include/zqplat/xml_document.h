// The XML document object, version 3.0, as the Windows build reaches it through COM: the
// node, element, processing-instruction, node-list and document interfaces in their slot
// order. The Linux build's object is built on libxml2; methods it does not offer answer
// E_NOTIMPL.
#pragma once

#include "zqplat/oleauto.h"

// Declares the XML object model as abstract COM interfaces, so callers need no link to the
// implementation. A caller creates a document, loads or builds a tree through it, then moves from
// node to node, asking QueryInterface for the element or processing-instruction view when needed.
// Results come back through the last parameter, while the HRESULT tells success or failure. Calls
// go by position in the virtual table, so inserting, removing or reordering a method breaks
// callers built against the old order. Interface pointers handed out are counted references that
// the receiver must release.
typedef enum tagDOMNodeType {
    NODE_INVALID = 0,
    NODE_ELEMENT = 1,
    NODE_ATTRIBUTE = 2,
    NODE_TEXT = 3,
    NODE_CDATA_SECTION = 4,
    NODE_ENTITY_REFERENCE = 5,
    NODE_ENTITY = 6,
    NODE_PROCESSING_INSTRUCTION = 7,
    NODE_COMMENT = 8,
    NODE_DOCUMENT = 9,
    NODE_DOCUMENT_TYPE = 10,
    NODE_DOCUMENT_FRAGMENT = 11,
    NODE_NOTATION = 12
} DOMNodeType;

// The interfaces refer to one another, so the names must exist before the first definition. Those
// without a definition below stay incomplete types: their pointers can be passed along, but no
// method can be called on them, and they do not convert to IXMLDOMNode.
struct IXMLDOMNode;
struct IXMLDOMNodeList;
struct IXMLDOMNamedNodeMap;
struct IXMLDOMDocument;
struct IXMLDOMDocumentType;
struct IXMLDOMImplementation;
struct IXMLDOMElement;
struct IXMLDOMDocumentFragment;
struct IXMLDOMText;
struct IXMLDOMComment;
struct IXMLDOMCDATASection;
struct IXMLDOMProcessingInstruction;
struct IXMLDOMAttribute;
struct IXMLDOMEntityReference;
struct IXMLDOMParseError;
struct IXMLDOMSchemaCollection;

EXTERN_C const IID IID_IXMLDOMNode;
EXTERN_C const IID IID_IXMLDOMNodeList;
EXTERN_C const IID IID_IXMLDOMElement;
EXTERN_C const IID IID_IXMLDOMProcessingInstruction;
EXTERN_C const IID IID_IXMLDOMDocument;
EXTERN_C const IID IID_IXMLDOMDocument2;
// Names the class to create, unlike the identifiers above, which name interfaces to ask an object
// for.
EXTERN_C const CLSID CLSID_DOMDocument30;

// IUnknown and IDispatch take slots 0 to 6, so these 36 methods fill slots 7 to 42. The derived
// interfaces continue at 43, which means that a method added here would shift all of them.
struct IXMLDOMNode : IDispatch {
    STDMETHOD(get_nodeName)(BSTR* name) PURE;
    // A VARIANT because some kinds of node, elements among them, have no value; check its type
    // before reading a string from it. The caller clears it afterwards.
    STDMETHOD(get_nodeValue)(VARIANT* value) PURE;
    STDMETHOD(put_nodeValue)(VARIANT value) PURE;
    STDMETHOD(get_nodeType)(DOMNodeType* type) PURE;
    STDMETHOD(get_parentNode)(IXMLDOMNode** parent) PURE;
    STDMETHOD(get_childNodes)(IXMLDOMNodeList** children) PURE;
    STDMETHOD(get_firstChild)(IXMLDOMNode** first) PURE;
    STDMETHOD(get_lastChild)(IXMLDOMNode** last) PURE;
    STDMETHOD(get_previousSibling)(IXMLDOMNode** previous) PURE;
    STDMETHOD(get_nextSibling)(IXMLDOMNode** next) PURE;
    STDMETHOD(get_attributes)(IXMLDOMNamedNodeMap** attributes) PURE;
    // The reference child is a VARIANT so that it can also be null, which puts the new child at
    // the end.
    STDMETHOD(insertBefore)(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** inserted) PURE;
    STDMETHOD(replaceChild)(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** replaced) PURE;
    STDMETHOD(removeChild)(IXMLDOMNode* child, IXMLDOMNode** removed) PURE;
    STDMETHOD(appendChild)(IXMLDOMNode* newChild, IXMLDOMNode** appended) PURE;
    STDMETHOD(hasChildNodes)(VARIANT_BOOL* has) PURE;
    STDMETHOD(get_ownerDocument)(IXMLDOMDocument** owner) PURE;
    // VARIANT_TRUE is -1, not 1, so pass the named constants for deep.
    STDMETHOD(cloneNode)(VARIANT_BOOL deep, IXMLDOMNode** clone) PURE;
    STDMETHOD(get_nodeTypeString)(BSTR* text) PURE;
    // Joins the text of the node and its descendants: for <a>x<b>y</b></a> the element a gives
    // "xy".
    STDMETHOD(get_text)(BSTR* text) PURE;
    // On an element this replaces the existing children with one piece of text, so child elements
    // are lost.
    STDMETHOD(put_text)(BSTR text) PURE;
    STDMETHOD(get_specified)(VARIANT_BOOL* specified) PURE;
    STDMETHOD(get_definition)(IXMLDOMNode** definition) PURE;
    STDMETHOD(get_nodeTypedValue)(VARIANT* value) PURE;
    STDMETHOD(put_nodeTypedValue)(VARIANT value) PURE;
    STDMETHOD(get_dataType)(VARIANT* type) PURE;
    STDMETHOD(put_dataType)(BSTR type) PURE;
    STDMETHOD(get_xml)(BSTR* xml) PURE;
    STDMETHOD(transformNode)(IXMLDOMNode* stylesheet, BSTR* result) PURE;
    STDMETHOD(selectNodes)(BSTR query, IXMLDOMNodeList** nodes) PURE;
    // Finding no match is not a failure code: the answer is S_FALSE with a null node. Test the
    // pointer, since SUCCEEDED alone lets a null through.
    STDMETHOD(selectSingleNode)(BSTR query, IXMLDOMNode** node) PURE;
    STDMETHOD(get_parsed)(VARIANT_BOOL* parsed) PURE;
    STDMETHOD(get_namespaceURI)(BSTR* uri) PURE;
    STDMETHOD(get_prefix)(BSTR* prefix) PURE;
    STDMETHOD(get_baseName)(BSTR* name) PURE;
    STDMETHOD(transformNodeToObject)(IXMLDOMNode* stylesheet, VARIANT output) PURE;
};

// Offers two ways to read the list: by zero-based index, where a length of 2 means indexes 0 and
// 1, or through a cursor kept inside the list.
struct IXMLDOMNodeList : IDispatch {
    STDMETHOD(get_item)(LONG index, IXMLDOMNode** item) PURE;
    STDMETHOD(get_length)(LONG* length) PURE;
    // Advances the shared cursor and gives null past the end. Code handed a list that was already
    // read must call reset first.
    STDMETHOD(nextNode)(IXMLDOMNode** next) PURE;
    STDMETHOD(reset)() PURE;
    STDMETHOD(get__newEnum)(IUnknown** enumerator) PURE;
};

struct IXMLDOMElement : IXMLDOMNode {
    STDMETHOD(get_tagName)(BSTR* name) PURE;
    // A missing attribute gives S_FALSE and a VARIANT of type VT_NULL, so check the type before
    // using it as a string.
    STDMETHOD(getAttribute)(BSTR name, VARIANT* value) PURE;
    STDMETHOD(setAttribute)(BSTR name, VARIANT value) PURE;
    STDMETHOD(removeAttribute)(BSTR name) PURE;
    STDMETHOD(getAttributeNode)(BSTR name, IXMLDOMAttribute** attribute) PURE;
    STDMETHOD(setAttributeNode)(IXMLDOMAttribute* attribute, IXMLDOMAttribute** old) PURE;
    STDMETHOD(removeAttributeNode)(IXMLDOMAttribute* attribute, IXMLDOMAttribute** removed) PURE;
    // The document interface has a method of the same name, but in another slot, so a pointer to
    // one interface cannot stand in for the other.
    STDMETHOD(getElementsByTagName)(BSTR name, IXMLDOMNodeList** elements) PURE;
    STDMETHOD(normalize)() PURE;
};

struct IXMLDOMProcessingInstruction : IXMLDOMNode {
    STDMETHOD(get_target)(BSTR* target) PURE;
    STDMETHOD(get_data)(BSTR* data) PURE;
    STDMETHOD(put_data)(BSTR data) PURE;
};

struct IXMLDOMDocument : IXMLDOMNode {
    STDMETHOD(get_doctype)(IXMLDOMDocumentType** type) PURE;
    STDMETHOD(get_implementation)(IXMLDOMImplementation** implementation) PURE;
    // A document without a root answers S_FALSE and a null pointer, so test the pointer as well as
    // the HRESULT.
    STDMETHOD(get_documentElement)(IXMLDOMElement** root) PURE;
    STDMETHOD(putref_documentElement)(IXMLDOMElement* root) PURE;
    // The new element belongs to this document but is not in the tree until it is inserted, for
    // example with appendChild.
    STDMETHOD(createElement)(BSTR tagName, IXMLDOMElement** element) PURE;
    STDMETHOD(createDocumentFragment)(IXMLDOMDocumentFragment** fragment) PURE;
    STDMETHOD(createTextNode)(BSTR data, IXMLDOMText** text) PURE;
    STDMETHOD(createComment)(BSTR data, IXMLDOMComment** comment) PURE;
    STDMETHOD(createCDATASection)(BSTR data, IXMLDOMCDATASection** section) PURE;
    STDMETHOD(createProcessingInstruction)(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) PURE;
    STDMETHOD(createAttribute)(BSTR name, IXMLDOMAttribute** attribute) PURE;
    STDMETHOD(createEntityReference)(BSTR name, IXMLDOMEntityReference** reference) PURE;
    STDMETHOD(getElementsByTagName)(BSTR name, IXMLDOMNodeList** elements) PURE;
    // Takes a namespace, which createElement does not; the namespace of a node is fixed when it is
    // created.
    STDMETHOD(createNode)(VARIANT type, BSTR name, BSTR namespaceUri, IXMLDOMNode** node) PURE;
    STDMETHOD(nodeFromID)(BSTR id, IXMLDOMNode** node) PURE;
    // Malformed XML is reported through ok and not as a failing HRESULT, so callers have to check
    // both.
    STDMETHOD(load)(VARIANT source, VARIANT_BOOL* ok) PURE;
    STDMETHOD(get_readyState)(LONG* state) PURE;
    STDMETHOD(get_parseError)(IXMLDOMParseError** error) PURE;
    STDMETHOD(get_url)(BSTR* url) PURE;
    STDMETHOD(get_async)(VARIANT_BOOL* async) PURE;
    // Set this to VARIANT_FALSE before load when the tree is needed at once; an asynchronous load
    // may return before parsing is done.
    STDMETHOD(put_async)(VARIANT_BOOL async) PURE;
    STDMETHOD(abort)() PURE;
    STDMETHOD(loadXML)(BSTR xml, VARIANT_BOOL* ok) PURE;
    STDMETHOD(save)(VARIANT destination) PURE;
    STDMETHOD(get_validateOnParse)(VARIANT_BOOL* validate) PURE;
    // This setting, like external resolution and white-space handling below, steers the parser, so
    // it has to be set before load or loadXML.
    STDMETHOD(put_validateOnParse)(VARIANT_BOOL validate) PURE;
    STDMETHOD(get_resolveExternals)(VARIANT_BOOL* resolve) PURE;
    STDMETHOD(put_resolveExternals)(VARIANT_BOOL resolve) PURE;
    STDMETHOD(get_preserveWhiteSpace)(VARIANT_BOOL* preserve) PURE;
    STDMETHOD(put_preserveWhiteSpace)(VARIANT_BOOL preserve) PURE;
    STDMETHOD(put_onreadystatechange)(VARIANT handler) PURE;
    STDMETHOD(put_ondataavailable)(VARIANT handler) PURE;
    STDMETHOD(put_ontransformnode)(VARIANT handler) PURE;
};

// Continues at slot 76, after the 33 document methods in slots 43 to 75. It has its own
// identifier, so get it through QueryInterface and not by casting a document pointer.
struct IXMLDOMDocument2 : IXMLDOMDocument {
    STDMETHOD(get_namespaces)(IXMLDOMSchemaCollection** namespaces) PURE;
    STDMETHOD(get_schemas)(VARIANT* schemas) PURE;
    STDMETHOD(putref_schemas)(VARIANT schemas) PURE;
    STDMETHOD(validate)(IXMLDOMParseError** error) PURE;
    STDMETHOD(setProperty)(BSTR name, VARIANT value) PURE;
    STDMETHOD(getProperty)(BSTR name, VARIANT* value) PURE;
};
