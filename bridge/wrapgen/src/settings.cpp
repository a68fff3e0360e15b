/*
 * Keeps the options and the list of type libraries with their output paths and packages, either in
 * an XML document held in memory or, in registry mode, in values under HKEY_CURRENT_USER. The
 * CSettings constructor fills the document with defaults, and Load replaces it from a file. In XML
 * mode setters change the document alone until Save writes it out; in registry mode they write at
 * once through Profile. ImportRegistrySettings copies registry values into a fresh default
 * document. The two modes spell flags differently, so flags should go through SetOptionFlag and
 * IsOptionSet.
 */
#include "wrapgen/settings.h"

#include <msxml2.h>

#include <cstdio>
#include <cstring>

#include "wrapgen/options.h"
#include "wrapgen/text.h"
#include "wrapgen/typelib_registry.h"
#include "wrapgen/xml_dom.h"
#include "zq/bstr.h"
#include "zq/variant.h"

namespace wrapgen {

namespace {

using dom::appendElement;
using dom::bstr;
using dom::check;
using dom::element;
using dom::setAttribute;
using dom::variantText;

constexpr const char* kLegacyKey = "Software\\Orvik\\Braxonia\\1.1\\wrapgen";
// An upper bound for the loops over numbered registry values, which otherwise end at the first
// empty one.
constexpr int kMaxTypelibs = 1024;
// A longer registry value makes the query fail, and regString then returns an empty string.
constexpr DWORD kLegacyValueBytes = 1024;

// Paths below are fixed texts: no outside value ever becomes part of a query.
zq::ComPtr<IXMLDOMNodeList> select(IXMLDOMNode* from, const OLECHAR* path) {
    zq::ComPtr<IXMLDOMNodeList> list;
    zq::Bstr query = zq::Bstr::fromText(path);
    check(from->selectNodes(query.get(), list.put()));
    return list;
}

zq::ComPtr<IXMLDOMNode> selectOne(IXMLDOMNode* from, const OLECHAR* path) {
    zq::ComPtr<IXMLDOMNode> node;
    zq::Bstr query = zq::Bstr::fromText(path);
    check(from->selectSingleNode(query.get(), node.put()));  // S_FALSE and none when absent
    return node;
}

// A missing attribute comes back as a null variant, not as a string, and is returned as empty
// text. Callers cannot tell it from an attribute that is present but empty.
std::string attribute(IXMLDOMNode* node, const char* name) {
    zq::Variant value;
    zq::Bstr attr = bstr(name);
    check(element(node)->getAttribute(attr.get(), value.put()));
    return value->vt == VT_BSTR ? toUtf8(value->bstrVal) : std::string();
}

std::string textOf(IXMLDOMNode* node) {
    // Accepting null lets callers pass the result of selectOne straight in, so an absent child
    // reads as empty text.
    if (node == nullptr) return {};
    zq::Bstr text;
    check(node->get_text(text.put()));
    return toUtf8(text.get());
}

zq::ComPtr<IXMLDOMNode> root(IXMLDOMDocument2* document) {
    zq::ComPtr<IXMLDOMElement> top;
    check(document->get_documentElement(top.put()));
    // An empty document answers with success and no element, so the pointer needs its own test.
    if (!top) throw DomError{E_UNEXPECTED};
    zq::ComPtr<IXMLDOMNode> node;
    check(top.queryInterface(IID_IXMLDOMNode, node));
    return node;
}

// The child named `name` of parent, appended when missing.
zq::ComPtr<IXMLDOMNode> child(IXMLDOMDocument2* document, IXMLDOMNode* parent, const OLECHAR* path, const char* name) {
    // path and name are the same tag in two string types. The search covers direct children of
    // parent, so an equal tag deeper down is not picked up.
    zq::ComPtr<IXMLDOMNode> found = selectOne(parent, path);
    return found ? found : appendElement(document, parent, name);
}

// Files are written as UTF-8 whatever encoding they were read in: some document objects write
// UTF-8 bytes under a Latin-1 declaration, and the next read would garble every accent.
void declareUtf8(IXMLDOMDocument2* document) {
    zq::ComPtr<IXMLDOMProcessingInstruction> declaration;
    zq::Bstr target = bstr("xml"), data = bstr("version=\"1.0\" encoding=\"UTF-8\"");
    check(document->createProcessingInstruction(target.get(), data.get(), declaration.put()));
    zq::ComPtr<IXMLDOMNode> first;
    check(document->get_firstChild(first.put()));
    zq::ComPtr<IXMLDOMNode> replaced;
    DOMNodeType type = NODE_INVALID;
    // The DOM shows the XML declaration as a processing instruction at the head of the document,
    // so one found there is replaced. Inserting a second declaration would make the file
    // malformed.
    if (first && SUCCEEDED(first->get_nodeType(&type)) && type == NODE_PROCESSING_INSTRUCTION) {
        check(document->replaceChild(declaration.get(), first.get(), replaced.put()));
        return;
    }
    zq::Variant before;
    before->vt = VT_UNKNOWN;
    before->punkVal = first.get();
    // The variant releases its pointer when it is destroyed, and first releases its own as well.
    // Without this extra reference the node would be released twice.
    if (first) first->AddRef();
    check(document->insertBefore(declaration.get(), *before.get(), replaced.put()));
}

std::string regString(HKEY key, const char* name) {
    // The extra byte stays zero, because registry strings need not be stored with an end mark. The
    // length is then cut at the first null within the bytes read, so a stored end mark does not
    // become part of the string.
    char buffer[kLegacyValueBytes + 1] = {};
    DWORD size = kLegacyValueBytes;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return std::string(buffer, ::strnlen(buffer, size));
}

// A failure is not reported here: the handle stays empty and callers test it. With create, missing
// keys along the path are made as well.
zq::UniqueHkey openKey(const std::string& path, bool create) {
    zq::UniqueHkey key;
    if (create) {
        RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, key.put(),
                        nullptr);
    } else {
        RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, key.put());
    }
    return key;
}

std::string typelibName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "typelib%d", index);
    return name;
}

}  // namespace

// The fallback covers a missing key, a missing value and a value of another type. Negative numbers
// survive the round trip: SetInt stores -1 as 0xFFFFFFFF and the cast here turns it back.
int Profile::GetInt(const std::string& section, const std::string& name, int fallback) const {
    const zq::UniqueHkey key = openKey(baseKey_ + "\\" + section, false);
    DWORD value = 0, size = sizeof value, type = 0;
    if (!key || RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                    ERROR_SUCCESS ||
        type != REG_DWORD) {
        return fallback;
    }
    return static_cast<int>(value);
}

void Profile::SetInt(const std::string& section, const std::string& name, int value) const {
    const zq::UniqueHkey key = openKey(baseKey_ + "\\" + section, true);
    const DWORD data = static_cast<DWORD>(value);
    if (key) RegSetValueExA(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

std::string Profile::GetString(const std::string& section, const std::string& name) const {
    const zq::UniqueHkey key = openKey(baseKey_ + "\\" + section, false);
    return key ? regString(key.get(), name.c_str()) : std::string();
}

void Profile::SetString(const std::string& section, const std::string& name, const std::string& value) const {
    const zq::UniqueHkey key = openKey(baseKey_ + "\\" + section, true);
    if (key) {
        RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    }
}

std::string LegacyInitValue(const std::string& name) {
    const zq::UniqueHkey key = openKey(std::string(kLegacyKey) + "\\init", false);
    return key ? regString(key.get(), name.c_str()) : std::string();
}

// Values of a library are stored under its id, not its path, so the path is translated first. A
// path that gives no id yields an empty string, just like a missing value.
std::string LegacyTypelibValue(const std::string& typelibPath, const char* valueName) {
    const std::string libid = GetTypelibKey(typelibPath);
    if (libid.empty()) return {};
    const zq::UniqueHkey key = openKey(std::string(kLegacyKey) + "\\" + libid, false);
    return key ? regString(key.get(), valueName) : std::string();
}

CSettings::CSettings(const Profile& profile, std::string defaultDocument)
    : profile_(profile), defaultDocument_(std::move(defaultDocument)) {
    // If no document object can be created, hasXml_ stays false and Load and Save return without
    // touching the document.
    hasXml_ = SUCCEEDED(dom::createDocument(document_));
    // Asynchronous loading is turned off because Load examines the result as soon as the call
    // returns.
    if (hasXml_) {
        // Settings files are data: nothing they name is fetched, no schema is applied.
        document_->put_async(VARIANT_FALSE);
        document_->put_validateOnParse(VARIANT_FALSE);
        document_->put_resolveExternals(VARIANT_FALSE);
    }
    // An empty path loads the defaults, so the getters have a document to read before any file is
    // opened.
    Load("");
}

CSettings::~CSettings() = default;

// The file sits beside the running program: C:\tools\gen.exe gives C:\tools\wrapgen.xml. If the
// module path holds no separator, the bare file name is returned, which is relative to the current
// directory.
std::string CSettings::DefaultPath() {
    char module[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(nullptr, module, MAX_PATH);
    std::string path(module, length);
    const size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "wrapgen.xml";
}

// A document given to the constructor wins. Otherwise one is built from the option table, where
// rows without a settings name are not stored in settings files and are passed over.
std::string CSettings::DefaultDocument() const {
    if (!defaultDocument_.empty()) return defaultDocument_;
    std::string text = "<?xml version=\"1.0\"?>\n<wrapgen_settings>\n<options>\n";
    for (const OptionRow& row : optionTable()) {
        if (row.settingsName == nullptr) continue;
        const std::string value = row.kind == OptionKind::Text ? row.defaultText : row.defaultFlag ? "True" : "False";
        text += std::string("<option name=\"") + row.settingsName + "\" value=\"" + value + "\"/>\n";
    }
    return text + "</options>\n</wrapgen_settings>\n";
}

bool CSettings::loadDefault() {
    zq::Bstr text = bstr(DefaultDocument());
    VARIANT_BOOL ok = VARIANT_FALSE;
    // Malformed text is answered with S_FALSE, which SUCCEEDED accepts, so the flag has to be
    // tested as well.
    return SUCCEEDED(document_->loadXML(text.get(), &ok)) && ok != VARIANT_FALSE;
}

bool CSettings::Load(const std::string& path) {
    if (!hasXml_) return registryMode_;
    // The path is remembered before the file is read, so after a failed load Save with an empty
    // path writes to it. Loading the defaults clears it.
    currentPath_ = path;
    if (path.empty()) return loadDefault();
    zq::Variant file = variantText(path);
    VARIANT_BOOL ok = VARIANT_FALSE;
    if (FAILED(document_->load(*file.get(), &ok)) || ok == VARIANT_FALSE) {
        // A failed load may leave the document empty, and root would then throw. Loading the
        // defaults keeps the object usable while false still tells the caller about the failure.
        loadDefault();
        return false;
    }
    return true;
}

// An empty path means the one last given to Load. Saving under another path does not change that
// remembered path.
bool CSettings::Save(const std::string& path) {
    const std::string& target = !path.empty() ? path : currentPath_;
    if (!hasXml_ || target.empty()) return registryMode_;
    declareUtf8(document_.get());
    zq::Variant file = variantText(target);
    return SUCCEEDED(document_->save(*file.get()));
}

zq::ComPtr<IXMLDOMNode> CSettings::optionElement(const std::string& name) {
    // Compared here rather than in a query, so that no name can change what is selected.
    const zq::ComPtr<IXMLDOMNodeList> options = select(root(document_.get()).get(), OLESTR("options/option"));
    for (;;) {
        zq::ComPtr<IXMLDOMNode> node;
        check(options->nextNode(node.put()));
        // The end of the list gives a null node, so null means that the option is absent. If a
        // name occurs twice, the first element is used.
        if (!node || attribute(node.get(), "name") == name) return node;
    }
}

zq::ComPtr<IXMLDOMNode> CSettings::typelibElement(int index) {
    zq::ComPtr<IXMLDOMNode> node;
    // Null stands for no such row, both for a negative index and for one past the end. The callers
    // turn it into an empty string.
    if (index < 0) return node;
    const zq::ComPtr<IXMLDOMNodeList> rows = select(root(document_.get()).get(), OLESTR("tlblist/typelib"));
    check(rows->get_item(index, node.put()));
    return node;
}

std::string CSettings::GetOptionValue(const std::string& name) {
    if (registryMode_) return LegacyInitValue(name);
    const zq::ComPtr<IXMLDOMNode> option = optionElement(name);
    return option ? attribute(option.get(), "value") : std::string();
}

void CSettings::SetOptionValue(const std::string& name, const std::string& text) {
    if (registryMode_) {
        profile_.SetString("init", name, text);
        return;
    }
    // An existing element is updated in place, so repeated calls do not pile up elements for one
    // name. A document without an options element gets one on the way.
    zq::ComPtr<IXMLDOMNode> option = optionElement(name);
    if (!option) {
        const zq::ComPtr<IXMLDOMNode> top = root(document_.get());
        const zq::ComPtr<IXMLDOMNode> options = child(document_.get(), top.get(), OLESTR("options"), "options");
        option = appendElement(document_.get(), options.get(), "option");
        setAttribute(option.get(), "name", name);
    }
    setAttribute(option.get(), "value", text);
}

void CSettings::SetOptionFlag(const std::string& name, bool on) {
    SetOptionValue(name, registryMode_ ? (on ? "y" : "n") : (on ? "True" : "False"));
}

bool CSettings::IsOptionSet(const std::string& name) {
    // The words must match those SetOptionFlag writes, including case: in XML mode "true" or "y"
    // counts as off.
    return GetOptionValue(name) == (registryMode_ ? "y" : "True");
}

int CSettings::GetTypelibCount() {
    if (registryMode_) {
        // Registry rows are numbered from typelib0 without gaps. With typelib0 and typelib2 set
        // but typelib1 empty, the count is 1.
        int count = 0;
        while (count < kMaxTypelibs && !LegacyInitValue(typelibName(count)).empty()) ++count;
        return count;
    }
    const zq::ComPtr<IXMLDOMNodeList> rows = select(root(document_.get()).get(), OLESTR("tlblist/typelib"));
    LONG length = 0;
    check(rows->get_length(&length));
    return static_cast<int>(length);
}

std::string CSettings::GetTypelibName(int index) {
    if (registryMode_) return LegacyInitValue(typelibName(index));
    const zq::ComPtr<IXMLDOMNode> row = typelibElement(index);
    return row ? attribute(row.get(), "name") : std::string();
}

std::string CSettings::GetTypelibOutputPath(int index) {
    // The index leads to a path, the path to a library id, and the id to the key that holds the
    // value.
    if (registryMode_) return LegacyTypelibValue(GetTypelibName(index), "outputPath");
    const zq::ComPtr<IXMLDOMNode> row = typelibElement(index);
    return row ? textOf(selectOne(row.get(), OLESTR("outputpath")).get()) : std::string();
}

std::string CSettings::GetTypelibPackage(int index) {
    if (registryMode_) return LegacyTypelibValue(GetTypelibName(index), "javaPackage");
    const zq::ComPtr<IXMLDOMNode> row = typelibElement(index);
    return row ? textOf(selectOne(row.get(), OLESTR("javapackage")).get()) : std::string();
}

void CSettings::SetTypelib(const std::string& path, const std::string& outputDir, const std::string& package) {
    if (path.empty()) return;
    if (registryMode_) {
        // The counter picks the next value name, so the first call on a fresh counter writes
        // typelib0 and the next typelib1.
        profile_.SetString("init", typelibName(registryTypelibs_++), path);
        return;
    }
    const zq::ComPtr<IXMLDOMNode> top = root(document_.get());
    const zq::ComPtr<IXMLDOMNode> list = child(document_.get(), top.get(), OLESTR("tlblist"), "tlblist");
    // A second row for the same path updates the first.
    zq::ComPtr<IXMLDOMNode> row;
    const int count = GetTypelibCount();
    for (int i = 0; i < count && !row; ++i) {
        zq::ComPtr<IXMLDOMNode> candidate = typelibElement(i);
        // Paths are compared as exact text, so a different spelling of the same file gets a row of
        // its own.
        if (candidate && attribute(candidate.get(), "name") == path) row = candidate;
    }
    if (!row) {
        row = appendElement(document_.get(), list.get(), "typelib");
        setAttribute(row.get(), "name", path);
        // A new row gets both child elements at once because the loop below fills existing
        // children and throws when one is missing.
        appendElement(document_.get(), row.get(), "outputpath");
        appendElement(document_.get(), row.get(), "javapackage");
    }
    const std::pair<const OLECHAR*, const std::string*> texts[] = {{OLESTR("outputpath"), &outputDir},
                                                                   {OLESTR("javapackage"), &package}};
    for (const auto& [name, text] : texts) {
        const zq::ComPtr<IXMLDOMNode> node = selectOne(row.get(), name);
        if (!node) throw DomError{E_UNEXPECTED};
        zq::Bstr value = bstr(*text);
        check(node->put_text(value.get()));
    }
}

void CSettings::RemoveAllTypelibs() {
    if (registryMode_) {
        // Values are blanked, not deleted, which is enough because readers stop at the first empty
        // one. Only rows counted in registryTypelibs_ are touched, and resetting the counter lets
        // the next SetTypelib start at typelib0 again.
        for (int i = 0; i < registryTypelibs_; ++i) profile_.SetString("init", typelibName(i), "");
        registryTypelibs_ = 0;
        return;
    }
    const zq::ComPtr<IXMLDOMNode> top = root(document_.get());
    const zq::ComPtr<IXMLDOMNode> list = selectOne(top.get(), OLESTR("tlblist"));
    if (!list) return;
    zq::ComPtr<IXMLDOMNode> removed;
    // The whole list element goes, with its rows. SetTypelib creates it again when needed.
    check(top->removeChild(list.get(), removed.put()));
}

void CSettings::ImportRegistrySettings() {
    // Starting from the defaults supplies the option names to ask the registry for, and drops any
    // libraries listed before.
    Load("");
    const zq::ComPtr<IXMLDOMNodeList> options = select(root(document_.get()).get(), OLESTR("options/option"));
    for (;;) {
        zq::ComPtr<IXMLDOMNode> node;
        check(options->nextNode(node.put()));
        if (!node) break;
        std::string value = LegacyInitValue(attribute(node.get(), "name"));
        // The registry's y and n become the words that IsOptionSet looks for in XML mode. Other
        // texts are copied as they are.
        if (value == "y") value = "True";
        else if (value == "n") value = "False";
        setAttribute(node.get(), "value", value);
    }
    for (int j = 0; j < kMaxTypelibs; ++j) {
        const std::string path = LegacyInitValue(typelibName(j));
        // An empty value ends the list, as in GetTypelibCount.
        if (path.empty()) break;
        // A library whose id cannot be found is passed over without ending the import, since its
        // output path and package are stored under that id.
        if (GetTypelibKey(path).empty()) continue;
        SetTypelib(path, LegacyTypelibValue(path, "outputPath"), LegacyTypelibValue(path, "javaPackage"));
    }
}

}  // namespace wrapgen
