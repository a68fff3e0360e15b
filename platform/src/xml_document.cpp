// The XML document object (version 3.0) on libxml2: the part of its node, element, node-list
// and document interfaces that the system's settings files need. External entities and DTDs
// are never loaded and nothing is fetched from the network, whatever the object's flags say.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>
#include <msxml2.h>

#include "xml_document_class.h"
#include "zq/utf8.h"

#define ZQ_DEFINE_XML_IID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
    EXTERN_C const GUID name = ZQ_GUID_VALUE(l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8)
ZQ_DEFINE_XML_IID(IID_IXMLDOMNode, 0x2933bf80, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60);
ZQ_DEFINE_XML_IID(IID_IXMLDOMDocument, 0x2933bf81, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60);
ZQ_DEFINE_XML_IID(IID_IXMLDOMNodeList, 0x2933bf82, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60);
ZQ_DEFINE_XML_IID(IID_IXMLDOMElement, 0x2933bf86, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60);
ZQ_DEFINE_XML_IID(IID_IXMLDOMProcessingInstruction, 0x2933bf89, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f,
                  0x98, 0x3e, 0x60);
ZQ_DEFINE_XML_IID(IID_IXMLDOMDocument2, 0x2933bf95, 0x7b36, 0x11d2, 0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60);
ZQ_DEFINE_XML_IID(CLSID_DOMDocument30, 0xf5078f32, 0xc551, 0x11d3, 0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21);

namespace {

// ---- texts ----

std::string utf8(BSTR text) { return text != nullptr ? zq::utf16ToUtf8(text, SysStringLen(text)) : std::string(); }

// libxml2 hands out UTF-8; a BSTR is UTF-16.
BSTR bstr(const xmlChar* text) {
    // Decodes one character per round: the lead byte tells how many continuation bytes follow, and
    // its marker bits are masked off before each of those adds six bits. Null text gives an empty
    // string. The caller owns the result.
    std::u16string out;
    const unsigned char* p = text != nullptr ? text : reinterpret_cast<const unsigned char*>("");
    while (*p != 0) {
        char32_t c = *p;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        c = extra == 3 ? c & 0x07 : extra == 2 ? c & 0x0F : extra == 1 ? c & 0x1F : c;
        ++p;
        // E2 82 AC starts as 2, becomes 0x82 and then 0x20AC, the euro sign. A sequence cut short
        // stops at the first byte that is no continuation, so the terminating null is not stepped
        // over.
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) c = (c << 6) | (*p & 0x3F);
        if (c >= 0x10000) {
            // Values beyond 16 bits need a surrogate pair: U+1F600 leaves 0xF600, whose upper ten
            // bits give D83D and lower ten DE00.
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return SysAllocStringLen(out.data(), static_cast<UINT>(out.size()));
}

// The pointer is borrowed from the string. In a call such as f(x(utf8(name))) the temporary lasts
// until the call has returned, but the result must not be kept beyond that statement.
const xmlChar* x(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }

struct XmlFree {
    void operator()(xmlChar* p) const { xmlFree(p); }
};
using XmlText = std::unique_ptr<xmlChar, XmlFree>;

// No entity, DTD or schema outside the text itself is ever read.
xmlParserInputPtr refuseExternal(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// NONET bars network access, and the other two keep libxml2 from printing its messages. Recovery
// is not asked for, so malformed text gives a null document, which parsed turns into an empty one.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_NOERROR;

void initLibxml() {
    static std::once_flag once;
    // The entity loader is one setting for the whole process, so it is installed once however many
    // documents are made, and it applies to other users of libxml2 in the process too.
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(refuseExternal);
    });
}

// ---- the document's state, shared by every node object of it ----

struct DocState {
    // Owned here. Node objects and lists each hold a Shared, so this state outlives the document
    // object for as long as one of them is alive.
    xmlDocPtr doc;
    // Nodes in no tree (made and not yet placed, or taken out): freed with the document.
    // Only the tops of such subtrees are listed; a node leaves the list when it is placed.
    std::vector<xmlNodePtr> detached;
    DocState() : doc(xmlNewDoc(x("1.0"))) {}
    ~DocState() { replace(nullptr); }
    void detach(xmlNodePtr n) {
        // A node may be listed only once: replace frees each entry, and a duplicate would be freed
        // twice.
        if (std::find(detached.begin(), detached.end(), n) == detached.end()) detached.push_back(n);
    }
    void placed(xmlNodePtr n) { detached.erase(std::remove(detached.begin(), detached.end(), n), detached.end()); }
    void replace(xmlDocPtr fresh) {
        // Detached nodes go first, because xmlFreeNode consults the document of the node, for
        // instance about names kept in its dictionary. Given null, as by the destructor, this only
        // frees.
        for (xmlNodePtr n : detached) xmlFreeNode(n);
        detached.clear();
        xmlFreeDoc(doc);
        doc = fresh;
    }
};
using Shared = std::shared_ptr<DocState>;

IXMLDOMNode* wrap(const Shared& state, xmlNodePtr node);

// The count and the dispatch part every object here shares; `find` names its interfaces.
template <typename Interface>
class Counted : public Interface {
public:
    // Release deletes through Counted, so the destructor has to be virtual for the derived object
    // to drop its Shared.
    virtual ~Counted() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = riid == IID_IUnknown || riid == IID_IDispatch ? static_cast<Interface*>(this) : find(riid);
        // find returns a pointer already cast to the interface asked for. A void* carries no type,
        // and NodeIdentity, being a second base, lies at another address than the Interface part.
        if (*object == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++count_; }
    STDMETHODIMP_(ULONG) Release() override {
        // Kept in a local because count_ is gone once the object has been deleted.
        const ULONG left = --count_;
        if (left == 0) delete this;
        return left;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count != nullptr) *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

protected:
    virtual void* find(REFIID riid) = 0;

private:
    // Starts at one, the reference of the creator, so a new object can be handed out without
    // AddRef.
    std::atomic<ULONG> count_{1};
};

// Implements the node calls over a plain xmlNodePtr that it does not own; the shared state holds
// the memory. Interface is the COM interface of the concrete class, which lets elements,
// instructions and the document use the same code. Calls that return E_NOTIMPL leave their
// arguments untouched.
template <typename Interface>
class NodeObject : public Counted<Interface> {
public:
    NodeObject(Shared state, xmlNodePtr node) : state_(std::move(state)), node_(node) {}
    xmlNodePtr node() const { return node_; }
    const Shared& state() const { return state_; }

    STDMETHODIMP get_nodeName(BSTR* name) override {
        if (name == nullptr) return E_INVALIDARG;
        *name = bstr(node_->type == XML_DOCUMENT_NODE ? x("#document") : node_->name);
        return S_OK;
    }
    STDMETHODIMP get_nodeValue(VARIANT*) override { return E_NOTIMPL; }
    STDMETHODIMP put_nodeValue(VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP get_nodeType(DOMNodeType* type) override {
        if (type == nullptr) return E_INVALIDARG;
        switch (node_->type) {
        case XML_ELEMENT_NODE: *type = NODE_ELEMENT; break;
        case XML_TEXT_NODE: *type = NODE_TEXT; break;
        case XML_CDATA_SECTION_NODE: *type = NODE_CDATA_SECTION; break;
        case XML_ENTITY_REF_NODE: *type = NODE_ENTITY_REFERENCE; break;
        case XML_PI_NODE: *type = NODE_PROCESSING_INSTRUCTION; break;
        case XML_COMMENT_NODE: *type = NODE_COMMENT; break;
        case XML_DOCUMENT_NODE: *type = NODE_DOCUMENT; break;
        case XML_DTD_NODE: *type = NODE_DOCUMENT_TYPE; break;
        default: *type = NODE_INVALID; break;
        }
        return S_OK;
    }
    STDMETHODIMP get_parentNode(IXMLDOMNode**) override { return E_NOTIMPL; }
    STDMETHODIMP get_childNodes(IXMLDOMNodeList**) override { return E_NOTIMPL; }
    // The neighbours come straight from the links of libxml2. At an end the link is null, and
    // answer then stores null and returns S_FALSE, on which the loop of a caller can stop.
    STDMETHODIMP get_firstChild(IXMLDOMNode** first) override { return answer(first, node_->children); }
    STDMETHODIMP get_lastChild(IXMLDOMNode** last) override { return answer(last, node_->last); }
    STDMETHODIMP get_previousSibling(IXMLDOMNode** previous) override { return answer(previous, node_->prev); }
    STDMETHODIMP get_nextSibling(IXMLDOMNode** next) override { return answer(next, node_->next); }
    STDMETHODIMP get_attributes(IXMLDOMNamedNodeMap**) override { return E_NOTIMPL; }
    STDMETHODIMP insertBefore(IXMLDOMNode* newChild, VARIANT refChild, IXMLDOMNode** inserted) override {
        // Both arguments are checked before anything is unlinked, so a refused call leaves the
        // tree as it was. Null and nodes of another document are refused.
        xmlNodePtr child = ownNode(newChild);
        if (child == nullptr) return E_INVALIDARG;
        xmlNodePtr before = nullptr;
        // Without an object in refChild there is no reference node, and the child goes last;
        // appendChild relies on this.
        if ((refChild.vt == VT_UNKNOWN || refChild.vt == VT_DISPATCH) && refChild.punkVal != nullptr) {
            IXMLDOMNode* ref = nullptr;
            if (FAILED(refChild.punkVal->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&ref)))) {
                return E_INVALIDARG;
            }
            before = ownNode(ref);
            ref->Release();
            if (before == nullptr || before->parent != node_) return E_INVALIDARG;
        }
        // A declaration only sets the encoding. The instruction is not linked in, yet the caller
        // gets its object back as after a normal insertion.
        if (declares(child)) return answer(inserted, child, newChild);
        // Unlinking first makes this a move for a node that already sits in the tree. The node
        // must then leave the detached list: its new parent frees it from now on, and a stale
        // entry would free it again.
        xmlUnlinkNode(child);
        state_->placed(child);
        if (before != nullptr) {
            xmlAddPrevSibling(before, child);
        } else {
            xmlAddChild(node_, child);
        }
        return answer(inserted, child, newChild);
    }
    STDMETHODIMP replaceChild(IXMLDOMNode* newChild, IXMLDOMNode* oldChild, IXMLDOMNode** replaced) override {
        xmlNodePtr fresh = ownNode(newChild);
        xmlNodePtr old = ownNode(oldChild);
        if (fresh == nullptr || old == nullptr || old->parent != node_) return E_INVALIDARG;
        if (declares(fresh)) return E_FAIL;  // the declaration is no node here: nothing to replace
        xmlUnlinkNode(fresh);
        state_->placed(fresh);
        // xmlReplaceNode unlinks the old node but does not free it. Listing it as detached keeps
        // it usable through oldChild and has it freed with the document.
        xmlReplaceNode(old, fresh);
        state_->detach(old);
        return answer(replaced, old, oldChild);
    }
    STDMETHODIMP removeChild(IXMLDOMNode* child, IXMLDOMNode** removed) override {
        xmlNodePtr n = ownNode(child);
        if (n == nullptr || n->parent != node_) return E_INVALIDARG;
        // The node stays allocated and can be inserted again through its object; detach has the
        // document free it if that does not happen.
        xmlUnlinkNode(n);
        state_->detach(n);
        return answer(removed, n, child);
    }
    STDMETHODIMP appendChild(IXMLDOMNode* newChild, IXMLDOMNode** appended) override {
        VARIANT none;
        none.vt = VT_EMPTY;
        return insertBefore(newChild, none, appended);
    }
    STDMETHODIMP hasChildNodes(VARIANT_BOOL* has) override {
        if (has == nullptr) return E_INVALIDARG;
        *has = node_->children != nullptr ? VARIANT_TRUE : VARIANT_FALSE;
        return node_->children != nullptr ? S_OK : S_FALSE;
    }
    STDMETHODIMP get_ownerDocument(IXMLDOMDocument**) override { return E_NOTIMPL; }
    STDMETHODIMP cloneNode(VARIANT_BOOL, IXMLDOMNode**) override { return E_NOTIMPL; }
    STDMETHODIMP get_nodeTypeString(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_text(BSTR* text) override {
        if (text == nullptr) return E_INVALIDARG;
        // Joins the text of the whole subtree: an element holding x and then a child element
        // holding y gives xy. libxml2 allocates the string, and XmlText frees it after the
        // conversion.
        XmlText content(xmlNodeGetContent(node_));
        *text = bstr(content.get());
        return S_OK;
    }
    STDMETHODIMP put_text(BSTR text) override {
        if (node_->type == XML_DOCUMENT_NODE) return E_FAIL;
        // Done in two steps because xmlNodeSetContent would resolve entity references in the
        // string it is given. A text node takes the characters as they are, so "a & b" is stored
        // unchanged and escaped only on saving.
        xmlNodeSetContent(node_, nullptr);
        xmlAddChild(node_, xmlNewDocText(state_->doc, x(utf8(text))));
        return S_OK;
    }
    STDMETHODIMP get_specified(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP get_definition(IXMLDOMNode**) override { return E_NOTIMPL; }
    STDMETHODIMP get_nodeTypedValue(VARIANT*) override { return E_NOTIMPL; }
    STDMETHODIMP put_nodeTypedValue(VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP get_dataType(VARIANT*) override { return E_NOTIMPL; }
    STDMETHODIMP put_dataType(BSTR) override { return E_NOTIMPL; }
    STDMETHODIMP get_xml(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP transformNode(IXMLDOMNode*, BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP selectNodes(BSTR query, IXMLDOMNodeList** nodes) override;
    STDMETHODIMP selectSingleNode(BSTR query, IXMLDOMNode** node) override;
    STDMETHODIMP get_parsed(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP get_namespaceURI(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_prefix(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_baseName(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP transformNodeToObject(IXMLDOMNode*, VARIANT) override { return E_NOTIMPL; }

protected:
    void* find(REFIID riid) override {
        return riid == IID_IXMLDOMNode ? static_cast<IXMLDOMNode*>(this) : moreInterfaces(riid);
    }
    virtual void* moreInterfaces(REFIID) { return nullptr; }

    // The libxml2 node of a node object of this document; none for anything else.
    xmlNodePtr ownNode(IXMLDOMNode* node) const;

    // An "xml" processing instruction put at the top of the document is its declaration:
    // it sets the encoding the document is saved in and is no node of its own.
    bool declares(xmlNodePtr child) {
        if (node_->type != XML_DOCUMENT_NODE || child->type != XML_PI_NODE || !xmlStrEqual(child->name, x("xml"))) {
            return false;
        }
        const std::string data = child->content != nullptr ? reinterpret_cast<const char*>(child->content) : "";
        const size_t at = data.find("encoding=");
        if (at != std::string::npos && at + 10 < data.size()) {
            // For version="1.0" encoding="UTF-16" the search gives 14: the quote is at 23, the
            // name starts at 24 and end is 30, so 6 characters are taken. Single quotes work too,
            // since the closing quote is looked up by the opening one.
            const char quote = data[at + 9];
            const size_t end = data.find(quote, at + 10);
            if (end != std::string::npos) {
                // The document owns its encoding string and frees it with xmlFree, so the old one
                // is released here and the new one is a copy allocated by libxml2.
                xmlFree(const_cast<xmlChar*>(state_->doc->encoding));
                state_->doc->encoding = xmlStrdup(x(data.substr(at + 10, end - at - 10)));
            }
        }
        // Also true when no encoding was found; the one the document has is then left alone.
        return true;
    }

    // Common ending of the calls that hand out a node. The out pointer may be null, and the work
    // done before still counts as a success. When same is given, the caller gets that object back
    // with one more reference; otherwise a new wrapper is made.
    HRESULT answer(IXMLDOMNode** out, xmlNodePtr node, IXMLDOMNode* same = nullptr) {
        if (out == nullptr) return S_OK;
        *out = nullptr;
        if (node == nullptr) return S_FALSE;
        if (same != nullptr) {
            same->AddRef();
            *out = same;
        } else {
            *out = wrap(state_, node);
        }
        return S_OK;
    }

    Shared state_;
    xmlNodePtr node_;
};

// Tells a node object of this layer from any other object answering IXMLDOMNode.
struct NodeIdentity {
    virtual ~NodeIdentity() = default;
    virtual xmlNodePtr libxmlNode() const = 0;
    virtual const DocState* owner() const = 0;
};
EXTERN_C const GUID kNodeIdentity = ZQ_GUID_VALUE(0x5a9e2c41, 0x0d3b, 0x4f0e, 0x9d, 0x1c, 0x7a, 0x55, 0x61, 0x20,
                                                  0x3e, 0x90);

// Adds the identity as a second base and passes other ids on to typedInterface. A lookup thus runs
// from QueryInterface through find and moreInterfaces to the concrete class.
template <typename Interface>
class Node : public NodeObject<Interface>, public NodeIdentity {
public:
    using NodeObject<Interface>::NodeObject;
    xmlNodePtr libxmlNode() const override { return this->node_; }
    const DocState* owner() const override { return this->state_.get(); }

protected:
    void* moreInterfaces(REFIID riid) override {
        if (riid == kNodeIdentity) return static_cast<NodeIdentity*>(this);
        return typedInterface(riid);
    }
    virtual void* typedInterface(REFIID) { return nullptr; }
};

template <typename Interface>
xmlNodePtr NodeObject<Interface>::ownNode(IXMLDOMNode* node) const {
    if (node == nullptr) return nullptr;
    void* identity = nullptr;
    // The identity is no COM interface; the count the query added is given back at once.
    if (FAILED(node->QueryInterface(kNodeIdentity, &identity)) || identity == nullptr) return nullptr;
    const auto* id = static_cast<NodeIdentity*>(identity);
    // The reference held by the caller keeps the object alive, so id remains usable after this.
    node->Release();
    // A node of another document counts as none: linked in here, it would belong to two owners.
    return id->owner() == state_.get() ? id->libxmlNode() : nullptr;
}

// The result of selectNodes, fixed when the query ran, so nodes added later do not show up. It
// keeps bare node pointers and makes a new object at each request; its Shared keeps the document
// state alive meanwhile.
class NodeList final : public Counted<IXMLDOMNodeList> {
public:
    NodeList(Shared state, std::vector<xmlNodePtr> nodes) : state_(std::move(state)), nodes_(std::move(nodes)) {}
    STDMETHODIMP get_item(LONG index, IXMLDOMNode** item) override {
        if (item == nullptr) return E_INVALIDARG;
        *item = nullptr;
        if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return S_FALSE;
        *item = wrap(state_, nodes_[index]);
        return S_OK;
    }
    STDMETHODIMP get_length(LONG* length) override {
        if (length == nullptr) return E_INVALIDARG;
        *length = static_cast<LONG>(nodes_.size());
        return S_OK;
    }
    STDMETHODIMP nextNode(IXMLDOMNode** next) override {
        if (next == nullptr) return E_INVALIDARG;
        *next = nullptr;
        // The cursor belongs to nextNode and reset; get_item does not move it.
        if (position_ >= nodes_.size()) return S_FALSE;
        *next = wrap(state_, nodes_[position_++]);
        return S_OK;
    }
    STDMETHODIMP reset() override {
        position_ = 0;
        return S_OK;
    }
    STDMETHODIMP get__newEnum(IUnknown**) override { return E_NOTIMPL; }

private:
    void* find(REFIID riid) override {
        return riid == IID_IXMLDOMNodeList ? static_cast<IXMLDOMNodeList*>(this) : nullptr;
    }
    Shared state_;
    std::vector<xmlNodePtr> nodes_;
    size_t position_ = 0;
};

// Runs an XPath query and reports through hr, because an empty vector alone could mean either no
// match or a failure.
std::vector<xmlNodePtr> evaluate(const Shared& state, xmlNodePtr from, BSTR query, HRESULT& hr) {
    std::vector<xmlNodePtr> found;
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(xmlXPathNewContext(state->doc),
                                                                          xmlXPathFreeContext);
    if (!context) {
        hr = E_OUTOFMEMORY;
        return found;
    }
    // Relative queries start here: item finds children of from, while /item starts at the document
    // whatever from is.
    context->node = from;
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
        xmlXPathEvalExpression(x(utf8(query)), context.get()), xmlXPathFreeObject);
    // A query that does not compile gives no result, and one such as count(item) gives a number
    // instead of nodes. Both end in E_FAIL.
    if (!result || result->type != XPATH_NODESET) {
        hr = E_FAIL;
        return found;
    }
    // An empty match may come without a set at all and still ends in S_OK. Freeing the result
    // later releases the set, not the nodes of the document it points to.
    if (result->nodesetval != nullptr) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) found.push_back(result->nodesetval->nodeTab[i]);
    }
    hr = S_OK;
    return found;
}

template <typename Interface>
STDMETHODIMP NodeObject<Interface>::selectNodes(BSTR query, IXMLDOMNodeList** nodes) {
    if (nodes == nullptr) return E_INVALIDARG;
    *nodes = nullptr;
    HRESULT hr = S_OK;
    std::vector<xmlNodePtr> found = evaluate(state_, node_, query, hr);
    if (FAILED(hr)) return hr;
    *nodes = new NodeList(state_, std::move(found));
    return S_OK;
}

template <typename Interface>
STDMETHODIMP NodeObject<Interface>::selectSingleNode(BSTR query, IXMLDOMNode** node) {
    if (node == nullptr) return E_INVALIDARG;
    *node = nullptr;
    HRESULT hr = S_OK;
    std::vector<xmlNodePtr> found = evaluate(state_, node_, query, hr);
    if (FAILED(hr)) return hr;
    // No match is not an error: the caller gets null and S_FALSE.
    if (found.empty()) return S_FALSE;
    *node = wrap(state_, found.front());
    return S_OK;
}

class Element final : public Node<IXMLDOMElement> {
public:
    using Node::Node;
    STDMETHODIMP get_tagName(BSTR* name) override { return get_nodeName(name); }
    STDMETHODIMP getAttribute(BSTR name, VARIANT* value) override {
        if (value == nullptr) return E_INVALIDARG;
        // value is an output, so it is initialised rather than cleared; whatever it held before is
        // not released.
        VariantInit(value);
        XmlText found(xmlGetProp(node_, x(utf8(name))));
        if (!found) {
            // VT_NULL tells a missing attribute from an empty one, which comes back as an empty
            // VT_BSTR with S_OK.
            value->vt = VT_NULL;
            return S_FALSE;
        }
        value->vt = VT_BSTR;
        value->bstrVal = bstr(found.get());
        return S_OK;
    }
    STDMETHODIMP setAttribute(BSTR name, VARIANT value) override {
        // Texts only: the layer has no VARIANT conversions to offer other types.
        if (value.vt != VT_BSTR) return E_NOTIMPL;
        // Adds the attribute or replaces its value. The text is stored as given and escaped on
        // saving.
        xmlSetProp(node_, x(utf8(name)), x(utf8(value.bstrVal)));
        return S_OK;
    }
    STDMETHODIMP removeAttribute(BSTR name) override {
        xmlUnsetProp(node_, x(utf8(name)));
        return S_OK;
    }
    STDMETHODIMP getAttributeNode(BSTR, IXMLDOMAttribute**) override { return E_NOTIMPL; }
    STDMETHODIMP setAttributeNode(IXMLDOMAttribute*, IXMLDOMAttribute**) override { return E_NOTIMPL; }
    STDMETHODIMP removeAttributeNode(IXMLDOMAttribute*, IXMLDOMAttribute**) override { return E_NOTIMPL; }
    STDMETHODIMP getElementsByTagName(BSTR, IXMLDOMNodeList**) override { return E_NOTIMPL; }
    STDMETHODIMP normalize() override { return E_NOTIMPL; }

private:
    void* typedInterface(REFIID riid) override {
        return riid == IID_IXMLDOMElement ? static_cast<IXMLDOMElement*>(this) : nullptr;
    }
};

class Instruction final : public Node<IXMLDOMProcessingInstruction> {
public:
    using Node::Node;
    STDMETHODIMP get_target(BSTR* target) override { return get_nodeName(target); }
    STDMETHODIMP get_data(BSTR* data) override { return get_text(data); }
    STDMETHODIMP put_data(BSTR data) override {
        // An instruction holds its data in its own content, not in child nodes, and libxml2 copies
        // the string there without resolving entities, so the two steps of put_text are not
        // needed.
        xmlNodeSetContent(node_, x(utf8(data)));
        return S_OK;
    }

private:
    void* typedInterface(REFIID riid) override {
        return riid == IID_IXMLDOMProcessingInstruction ? static_cast<IXMLDOMProcessingInstruction*>(this) : nullptr;
    }
};

// Each call makes a new object with a count of one, owned by the caller. Two wrappers of one node
// therefore differ as objects; the calls that change the tree compare the libxml2 nodes behind
// them.
IXMLDOMNode* wrap(const Shared& state, xmlNodePtr node) {
    switch (node->type) {
    case XML_ELEMENT_NODE: return new Element(state, node);
    case XML_PI_NODE: return new Instruction(state, node);
    default: return new Node<IXMLDOMNode>(state, node);
    }
}

class Document final : public Node<IXMLDOMDocument2> {
public:
    // The document is created together with the state, so the base first gets a null node and
    // node_ is set afterwards. The cast works because xmlDoc begins with the same fields as
    // xmlNode, which lets the inherited child and query calls run on the document.
    Document() : Node(std::make_shared<DocState>(), nullptr) { node_ = reinterpret_cast<xmlNodePtr>(state_->doc); }

    STDMETHODIMP get_doctype(IXMLDOMDocumentType**) override { return E_NOTIMPL; }
    STDMETHODIMP get_implementation(IXMLDOMImplementation**) override { return E_NOTIMPL; }
    STDMETHODIMP get_documentElement(IXMLDOMElement** root) override {
        if (root == nullptr) return E_INVALIDARG;
        *root = nullptr;
        // Comments and instructions ahead of the root element are skipped; a document without a
        // root gives S_FALSE.
        xmlNodePtr top = xmlDocGetRootElement(state_->doc);
        if (top == nullptr) return S_FALSE;
        *root = new Element(state_, top);
        return S_OK;
    }
    STDMETHODIMP putref_documentElement(IXMLDOMElement*) override { return E_NOTIMPL; }
    STDMETHODIMP createElement(BSTR tagName, IXMLDOMElement** element) override {
        if (element == nullptr) return E_INVALIDARG;
        xmlNodePtr made = xmlNewDocNode(state_->doc, nullptr, x(utf8(tagName)), nullptr);
        // The new element is in no tree yet. Listing it lets replace free it if the caller does
        // not place it; insertBefore takes it off the list.
        state_->detach(made);
        *element = new Element(state_, made);
        return S_OK;
    }
    STDMETHODIMP createDocumentFragment(IXMLDOMDocumentFragment**) override { return E_NOTIMPL; }
    STDMETHODIMP createTextNode(BSTR, IXMLDOMText**) override { return E_NOTIMPL; }
    STDMETHODIMP createComment(BSTR, IXMLDOMComment**) override { return E_NOTIMPL; }
    STDMETHODIMP createCDATASection(BSTR, IXMLDOMCDATASection**) override { return E_NOTIMPL; }
    STDMETHODIMP createProcessingInstruction(BSTR target, BSTR data, IXMLDOMProcessingInstruction** pi) override {
        if (pi == nullptr) return E_INVALIDARG;
        xmlNodePtr made = xmlNewDocPI(state_->doc, x(utf8(target)), x(utf8(data)));
        state_->detach(made);
        *pi = new Instruction(state_, made);
        return S_OK;
    }
    STDMETHODIMP createAttribute(BSTR, IXMLDOMAttribute**) override { return E_NOTIMPL; }
    STDMETHODIMP createEntityReference(BSTR, IXMLDOMEntityReference**) override { return E_NOTIMPL; }
    STDMETHODIMP getElementsByTagName(BSTR, IXMLDOMNodeList**) override { return E_NOTIMPL; }
    STDMETHODIMP createNode(VARIANT, BSTR, BSTR, IXMLDOMNode**) override { return E_NOTIMPL; }
    STDMETHODIMP nodeFromID(BSTR, IXMLDOMNode**) override { return E_NOTIMPL; }
    STDMETHODIMP load(VARIANT source, VARIANT_BOOL* ok) override {
        if (source.vt != VT_BSTR) return E_INVALIDARG;
        // Read here: the entity loader that refuses everything would refuse the file itself.
        std::ifstream in(utf8(source.bstrVal), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Reading through the buffer iterators leaves the stream state alone at the end of the
        // file, so in is false when the file could not be opened, and parsed then returns S_FALSE.
        // No encoding is passed, so libxml2 goes by the byte order mark or the declaration.
        xmlDocPtr fresh = in ? xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions)
                             : nullptr;
        return parsed(fresh, ok);
    }
    STDMETHODIMP get_readyState(LONG*) override { return E_NOTIMPL; }
    STDMETHODIMP get_parseError(IXMLDOMParseError**) override { return E_NOTIMPL; }
    STDMETHODIMP get_url(BSTR*) override { return E_NOTIMPL; }
    STDMETHODIMP get_async(VARIANT_BOOL* value) override { return flag(value, async_); }
    STDMETHODIMP put_async(VARIANT_BOOL value) override { return set(async_, value); }
    STDMETHODIMP abort() override { return E_NOTIMPL; }
    STDMETHODIMP loadXML(BSTR xml, VARIANT_BOOL* ok) override {
        // A string has no encoding of its own: whatever its declaration says, it is the text.
        const std::string text = utf8(xml);
        return parsed(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8", kParseOptions), ok);
    }
    STDMETHODIMP save(VARIANT destination) override {
        if (destination.vt != VT_BSTR) return E_INVALIDARG;
        // The encoding comes from the declaration of the loaded text or from an instruction
        // handled by declares.
        const char* encoding = state_->doc->encoding != nullptr ? reinterpret_cast<const char*>(state_->doc->encoding)
                                                                : "UTF-8";
        // libxml2 returns the number of bytes written, or -1 on failure, and adds no indentation
        // here.
        return xmlSaveFileEnc(utf8(destination.bstrVal).c_str(), state_->doc, encoding) >= 0 ? S_OK : E_FAIL;
    }
    STDMETHODIMP get_validateOnParse(VARIANT_BOOL* value) override { return flag(value, validate_); }
    STDMETHODIMP put_validateOnParse(VARIANT_BOOL value) override { return set(validate_, value); }
    STDMETHODIMP get_resolveExternals(VARIANT_BOOL* value) override { return flag(value, resolveExternals_); }
    STDMETHODIMP put_resolveExternals(VARIANT_BOOL value) override { return set(resolveExternals_, value); }
    STDMETHODIMP get_preserveWhiteSpace(VARIANT_BOOL* value) override { return flag(value, preserveWhiteSpace_); }
    STDMETHODIMP put_preserveWhiteSpace(VARIANT_BOOL value) override { return set(preserveWhiteSpace_, value); }
    STDMETHODIMP put_onreadystatechange(VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP put_ondataavailable(VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP put_ontransformnode(VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP get_namespaces(IXMLDOMSchemaCollection**) override { return E_NOTIMPL; }
    STDMETHODIMP get_schemas(VARIANT*) override { return E_NOTIMPL; }
    STDMETHODIMP putref_schemas(VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP validate(IXMLDOMParseError**) override { return E_NOTIMPL; }
    STDMETHODIMP setProperty(BSTR, VARIANT) override { return E_NOTIMPL; }
    STDMETHODIMP getProperty(BSTR, VARIANT*) override { return E_NOTIMPL; }

private:
    void* typedInterface(REFIID riid) override {
        if (riid == IID_IXMLDOMDocument || riid == IID_IXMLDOMDocument2) return static_cast<IXMLDOMDocument2*>(this);
        return nullptr;
    }
    // A document that does not parse leaves the object empty, as the system's object does.
    HRESULT parsed(xmlDocPtr fresh, VARIANT_BOOL* ok) {
        // This frees the old document together with its detached nodes. node_ still holds the old
        // address until the next line, so the two lines belong together.
        state_->replace(fresh != nullptr ? fresh : xmlNewDoc(x("1.0")));
        node_ = reinterpret_cast<xmlNodePtr>(state_->doc);
        if (ok != nullptr) *ok = fresh != nullptr ? VARIANT_TRUE : VARIANT_FALSE;
        return fresh != nullptr ? S_OK : S_FALSE;
    }
    static HRESULT flag(VARIANT_BOOL* out, bool value) {
        if (out == nullptr) return E_INVALIDARG;
        *out = value ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    static HRESULT set(bool& field, VARIANT_BOOL value) {
        // Any nonzero value counts as true: putting 1 reads back as VARIANT_TRUE, which is -1.
        field = value != VARIANT_FALSE;
        return S_OK;
    }
    // The flags are kept and read back; nothing outside the text is loaded whatever they say.
    bool async_ = true, validate_ = true, resolveExternals_ = true, preserveWhiteSpace_ = false;
};

// The single instance is static and not deleted through its count, so AddRef and Release return
// fixed numbers and QueryInterface counts nothing.
class DocumentClassObject final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory) return E_NOINTERFACE;
        *object = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // Has to come before new Document, whose constructor already calls libxml2, and before a
        // text is parsed, so that the refusing loader is in place.
        initLibxml();
        Document* document = new Document();
        // The count is 1 at creation, 2 after a successful query and 1 after Release, which is the
        // reference of the caller. If the interface is unknown, Release brings it to 0 and the
        // object is deleted.
        const HRESULT hr = document->QueryInterface(riid, object);
        document->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

}  // namespace

namespace zqplat {

HRESULT xmlDocumentClassObject(REFIID riid, void** object) {
    // Built at the first call, with the language guarding against racing threads, and kept until
    // the process ends.
    static DocumentClassObject classObject;
    return classObject.QueryInterface(riid, object);
}

}  // namespace zqplat
