// The XML document object, version 3.0: natively the layer's object on libxml2, under Wine
// the real msxml3, with the same expected results.
#include <windows.h>
#include <msxml2.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Class and interface ids written out in full, so linking needs no GUID library for them. SetUp
// creates the document from the first two; the other two serve the QueryInterface calls.
const CLSID kDocument30 = {0xf5078f32, 0xc551, 0x11d3, {0x89, 0xb9, 0x00, 0x00, 0xf8, 0x1f, 0xe2, 0x21}};
const IID kDocument2 = {0x2933bf95, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kElement = {0x2933bf86, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};
const IID kNode = {0x2933bf80, 0x7b36, 0x11d2, {0xb2, 0x0e, 0x00, 0xc0, 0x4f, 0x98, 0x3e, 0x60}};

// Small owners, local to the suite as in its other files.
template <typename T>
struct Ref {
    // Null until a call fills it through put(); a null pointer is not released.
    T* p = nullptr;
    ~Ref() {
        if (p != nullptr) p->Release();
    }
    // Hands out the address without releasing what is held, so it belongs on an empty Ref;
    // otherwise the earlier reference would be lost.
    T** put() { return &p; }
    // Does not check for null, so a test asserts that the call filling the Ref succeeded before it
    // uses this.
    T* operator->() const { return p; }
};

// Owns a BSTR for the length of a scope. The COM calls here take such strings as input only, so
// the caller still has to free them.
struct Text {
    BSTR b;
    explicit Text(const OLECHAR* s) : b(SysAllocString(s)) {}
    ~Text() { SysFreeString(b); }
};

// Takes over a BSTR that a call returned: copies it, then frees it, so b must not be used
// afterwards. The length comes from SysStringLen, which keeps embedded zero characters; a null
// BSTR gives an empty string.
std::basic_string<OLECHAR> take(BSTR b) {
    std::basic_string<OLECHAR> s = b != nullptr ? std::basic_string<OLECHAR>(b, SysStringLen(b)) : std::basic_string<OLECHAR>();
    SysFreeString(b);
    return s;
}

// Gives each test its own COM initialisation and a fresh document, with helpers that turn COM
// results into plain strings a test can compare.
class XmlDocument : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // If this fails, the test body is skipped but TearDown still runs, which is why TearDown
        // checks doc.p for null.
        ASSERT_EQ(CoCreateInstance(kDocument30, nullptr, CLSCTX_INPROC_SERVER, kDocument2,
                                   reinterpret_cast<void**>(doc.put())),
                  S_OK);
        // Makes load return only once parsing is over, so tests can query the document straight
        // away and loadFile can delete its input.
        doc->put_async(VARIANT_FALSE);
        doc->put_validateOnParse(VARIANT_FALSE);
        doc->put_resolveExternals(VARIANT_FALSE);
    }
    void TearDown() override {
        // The document must go before CoUninitialize. The pointer is then cleared, because the
        // destructor of doc runs later and would release it a second time.
        if (doc.p != nullptr) doc.p->Release();
        doc.p = nullptr;
        CoUninitialize();
    }
    // Needs both a success code and a true flag: S_FALSE also passes SUCCEEDED, so the code alone
    // would let malformed text through.
    bool loadXml(const OLECHAR* xml) {
        Text t(xml);
        VARIANT_BOOL ok = VARIANT_FALSE;
        return SUCCEEDED(doc->loadXML(t.b, &ok)) && ok != VARIANT_FALSE;
    }
    HRESULT loadFile(const std::string& bytes, VARIANT_BOOL* ok) {
        // Binary mode keeps the bytes exactly as given, which the encoding cases rely on. The
        // temporary stream closes at the end of this statement, so the file is complete before
        // load opens it.
        std::ofstream("xmldoc-in.xml", std::ios::binary) << bytes;
        VARIANT path;
        path.vt = VT_BSTR;
        path.bstrVal = SysAllocString(OLESTR("xmldoc-in.xml"));
        const HRESULT hr = doc->load(path, ok);
        VariantClear(&path);
        std::remove("xmldoc-in.xml");
        return hr;
    }
    // Drops the result code: when nothing matches, the caller sees a null p, which text() turns
    // into "(none)".
    Ref<IXMLDOMNode> select(const OLECHAR* query) {
        Ref<IXMLDOMNode> n;
        Text q(query);
        doc->selectSingleNode(q.b, n.put());
        return n;
    }
    // Returns the attribute's value or a marker: "(no element)" for a node of another kind,
    // "(null)" when the attribute is absent, "?" for an unexpected variant type. An absent
    // attribute thus differs from an empty one. The node must not be null; hr, when given,
    // receives getAttribute's own result.
    static std::basic_string<OLECHAR> attribute(IXMLDOMNode* node, const OLECHAR* name, HRESULT* hr = nullptr) {
        Ref<IXMLDOMElement> e;
        if (FAILED(node->QueryInterface(kElement, reinterpret_cast<void**>(e.put())))) return OLESTR("(no element)");
        Text n(name);
        VARIANT v;
        VariantInit(&v);
        const HRESULT got = e->getAttribute(n.b, &v);
        if (hr != nullptr) *hr = got;
        // The characters are copied here, before VariantClear frees the string they come from.
        std::basic_string<OLECHAR> out = v.vt == VT_BSTR ? v.bstrVal : v.vt == VT_NULL ? OLESTR("(null)") : OLESTR("?");
        VariantClear(&v);
        return out;
    }
    static std::basic_string<OLECHAR> text(IXMLDOMNode* node) {
        BSTR t = nullptr;
        if (node == nullptr || FAILED(node->get_text(&t))) return OLESTR("(none)");
        return take(t);
    }
    Ref<IXMLDOMDocument2> doc;
};

TEST_F(XmlDocument, QueriesAttributesAndTexts) {
    ASSERT_TRUE(loadXml(OLESTR("<root><item name=\"a\" value=\"1\"/><item name=\"b\"/><t>hello</t></root>")));
    Ref<IXMLDOMNodeList> items;
    Text q(OLESTR("/root/item"));
    ASSERT_EQ(doc->selectNodes(q.b, items.put()), S_OK);
    LONG length = 0;
    ASSERT_EQ(items->get_length(&length), S_OK);
    EXPECT_EQ(length, 2);
    Ref<IXMLDOMNode> first, second, none;
    ASSERT_EQ(items->nextNode(first.put()), S_OK);
    ASSERT_EQ(items->nextNode(second.put()), S_OK);
    // Past the last node the list answers S_FALSE, which is still a success code, and leaves the
    // pointer null.
    EXPECT_EQ(items->nextNode(none.put()), S_FALSE);
    EXPECT_EQ(none.p, nullptr);
    EXPECT_EQ(attribute(first.p, OLESTR("value")), OLESTR("1"));
    HRESULT hr = S_OK;
    EXPECT_EQ(attribute(second.p, OLESTR("value"), &hr), OLESTR("(null)"));
    EXPECT_EQ(hr, S_FALSE);
    Ref<IXMLDOMNode> item1;
    // Indexes start at 0: 1 is the item named b, and 2 is already beyond the two items.
    EXPECT_EQ(items->get_item(1, item1.put()), S_OK);
    EXPECT_EQ(attribute(item1.p, OLESTR("name")), OLESTR("b"));
    Ref<IXMLDOMNode> beyond;
    EXPECT_EQ(items->get_item(2, beyond.put()), S_FALSE);
    EXPECT_EQ(text(select(OLESTR("/root/t")).p), OLESTR("hello"));
    Ref<IXMLDOMNode> missing;
    Text q2(OLESTR("/root/nothing"));
    EXPECT_EQ(doc->selectSingleNode(q2.b, missing.put()), S_FALSE);
    EXPECT_EQ(missing.p, nullptr);
    Ref<IXMLDOMElement> root;
    ASSERT_EQ(doc->get_documentElement(root.put()), S_OK);
    Ref<IXMLDOMNode> rootNode;
    EXPECT_EQ(root->QueryInterface(kNode, reinterpret_cast<void**>(rootNode.put())), S_OK);
}

// Widens each character to two bytes after the matching byte-order mark: '<' (0x3C) becomes 3C 00
// in little-endian and 00 3C in big-endian order. The input must be ASCII, since each byte is
// taken as a whole character.
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}

TEST_F(XmlDocument, FilesInEachEncodingGiveTheSameText) {
    // The literal is split after \xFC because b and e are hex digits and would be read as part of
    // the escape.
    const std::string latin1Body = "<r a=\"caf\xE9\"><t>\xFC" "ber</t></r>";
    const std::string utf8Body = "<r a=\"caf\xC3\xA9\"><t>\xC3\xBC" "ber</t></r>";
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-8 without a declaration", utf8Body},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf8Body},
        {"Latin-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + latin1Body},
        // The two UTF-16 cases hold only ASCII after the mark, so they name the accents by reference.
        {"UTF-16 little-endian", utf16("<?xml version=\"1.0\"?><r a=\"caf&#233;\"><t>&#252;ber</t></r>", false)},
        {"UTF-16 big-endian", utf16("<?xml version=\"1.0\"?><r a=\"caf&#233;\"><t>&#252;ber</t></r>", true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VARIANT_BOOL ok = VARIANT_FALSE;
        EXPECT_EQ(loadFile(c.bytes, &ok), S_OK);
        // Stops here on a failed load, since attribute() below would call through a null node.
        ASSERT_NE(ok, VARIANT_FALSE);
        EXPECT_EQ(attribute(select(OLESTR("/r")).p, OLESTR("a")), OLESTR("caf\u00e9"));
        EXPECT_EQ(text(select(OLESTR("/r/t")).p), OLESTR("\u00fc" "ber"));
    }
}

TEST_F(XmlDocument, ExternalEntitiesAreNeverFetched) {
    std::ofstream("xmldoc-secret.txt") << "SECRET-VALUE";
    VARIANT_BOOL ok = VARIANT_FALSE;
    // The result is ignored on purpose: whether the load is refused or the entity is left out, the
    // file's content must not appear in the text.
    loadFile("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY s SYSTEM \"xmldoc-secret.txt\">]><r><t>&s;</t></r>", &ok);
    const std::basic_string<OLECHAR> t = text(select(OLESTR("/r/t")).p);
    EXPECT_EQ(t.find(OLESTR("SECRET")), std::basic_string<OLECHAR>::npos);
    std::remove("xmldoc-secret.txt");
}

TEST_F(XmlDocument, AFileThatDoesNotParseLeavesTheDocumentEmpty) {
    // Starts from a document with content, so the missing root below shows that the failed load
    // cleared it.
    ASSERT_TRUE(loadXml(OLESTR("<r/>")));
    // Starts as true, so the check below proves that load itself wrote false.
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(loadFile("<r><unclosed></r>", &ok), S_FALSE);
    EXPECT_EQ(ok, VARIANT_FALSE);
    Ref<IXMLDOMElement> root;
    EXPECT_EQ(doc->get_documentElement(root.put()), S_FALSE);
    EXPECT_EQ(root.p, nullptr);
}

TEST_F(XmlDocument, BuiltNodesAreSavedAsUtf8AndReadBack) {
    ASSERT_TRUE(loadXml(OLESTR("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r><old/></r>")));
    Ref<IXMLDOMElement> root;
    ASSERT_EQ(doc->get_documentElement(root.put()), S_OK);
    Ref<IXMLDOMElement> made;
    Text tag(OLESTR("made"));
    ASSERT_EQ(doc->createElement(tag.b, made.put()), S_OK);
    Text name(OLESTR("v"));
    VARIANT value;
    value.vt = VT_BSTR;
    // Holds the characters that need escaping in markup and one outside ASCII, so saving and
    // loading must restore them all.
    value.bstrVal = SysAllocString(OLESTR("a\"b<c>&'\u00e9"));
    EXPECT_EQ(made->setAttribute(name.b, value), S_OK);
    VariantClear(&value);
    Text body(OLESTR("x<&>y"));
    EXPECT_EQ(made->put_text(body.b), S_OK);
    Ref<IXMLDOMNode> appended;
    ASSERT_EQ(root->appendChild(made.p, appended.put()), S_OK);
    Ref<IXMLDOMNode> old = select(OLESTR("/r/old"));
    Ref<IXMLDOMNode> removed;
    ASSERT_EQ(root->removeChild(old.p, removed.put()), S_OK);

    // The declaration as the settings write it: replacing the one there, or put first.
    Ref<IXMLDOMProcessingInstruction> declaration;
    Text target(OLESTR("xml")), data(OLESTR("version=\"1.0\" encoding=\"UTF-8\""));
    ASSERT_EQ(doc->createProcessingInstruction(target.b, data.b, declaration.put()), S_OK);
    Ref<IXMLDOMNode> first;
    ASSERT_EQ(doc->get_firstChild(first.put()), S_OK);
    DOMNodeType type = NODE_INVALID;
    first->get_nodeType(&type);
    Ref<IXMLDOMNode> placed;
    // The loaded declaration may or may not appear as the first child node. Replacing it in the
    // one case and inserting before the first node in the other leaves a single declaration either
    // way.
    if (type == NODE_PROCESSING_INSTRUCTION) {
        EXPECT_EQ(doc->replaceChild(declaration.p, first.p, placed.put()), S_OK);
    } else {
        VARIANT before;
        before.vt = VT_UNKNOWN;
        // Borrows the pointer without adding a reference, so this variant is not cleared; first
        // still releases it.
        before.punkVal = first.p;
        EXPECT_EQ(doc->insertBefore(declaration.p, before, placed.put()), S_OK);
    }
    VARIANT path;
    path.vt = VT_BSTR;
    path.bstrVal = SysAllocString(OLESTR("xmldoc-out.xml"));
    ASSERT_EQ(doc->save(path), S_OK);

    std::ifstream in("xmldoc-out.xml", std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    // Closed before the file is loaded again and removed, as Windows does not delete a file that
    // is held open.
    in.close();
    const std::string bytes = saved.str();
    // With start position 0, rfind matches only at the very beginning of the file; the next check
    // searches from 1 for a second declaration.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << bytes;
    EXPECT_EQ(bytes.find("<?xml", 1), std::string::npos) << bytes;
    EXPECT_NE(bytes.find("\xC3\xA9"), std::string::npos) << bytes;

    VARIANT_BOOL ok = VARIANT_FALSE;
    ASSERT_EQ(doc->load(path, &ok), S_OK);
    VariantClear(&path);
    EXPECT_EQ(attribute(select(OLESTR("/r/made")).p, OLESTR("v")), OLESTR("a\"b<c>&'\u00e9"));
    EXPECT_EQ(text(select(OLESTR("/r/made")).p), OLESTR("x<&>y"));
    Ref<IXMLDOMNode> gone;
    Text q(OLESTR("/r/old"));
    EXPECT_EQ(doc->selectSingleNode(q.b, gone.put()), S_FALSE);
    std::remove("xmldoc-out.xml");
}

}  // namespace
