#include "wrapgen/settings.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>

namespace wrapgen {

namespace {

using Node = rapidxml::xml_node<>;

// Keep what a user wrote around the settings (declaration, comments, doctype) through a save.
constexpr int kParseFlags =
    rapidxml::parse_declaration_node | rapidxml::parse_comment_nodes | rapidxml::parse_doctype_node;

const char kRoot[] = "wrapgen_settings";
const char kOptions[] = "options";
const char kOption[] = "option";
const char kTlbList[] = "tlblist";
const char kTypelib[] = "typelib";
const char kOutputPath[] = "outputpath";
const char kJavaPackage[] = "javapackage";

std::string attribute(const Node* node, const char* name) {
    const auto* a = node->first_attribute(name);
    return a != nullptr ? std::string(a->value(), a->value_size()) : std::string();
}

std::string childText(const Node* node, const char* name) {
    const Node* child = node->first_node(name);
    return child != nullptr ? std::string(child->value(), child->value_size()) : std::string();
}

}  // namespace

struct CSettings::Document {
    std::vector<char> text;  // rapidxml parses in place: the nodes point into this buffer
    rapidxml::xml_document<> xml;

    bool parse(const std::string& source) {
        xml.clear();
        text.assign(source.begin(), source.end());
        text.push_back('\0');
        try {
            xml.parse<kParseFlags>(text.data());
        } catch (const rapidxml::parse_error&) {
            xml.clear();
            return false;
        }
        // Well-formed means one document element; an empty file is not a settings file.
        for (const Node* n = xml.first_node(); n != nullptr; n = n->next_sibling()) {
            if (n->type() == rapidxml::node_element) return true;
        }
        xml.clear();
        return false;
    }

    const char* keep(const std::string& s) { return xml.allocate_string(s.c_str(), s.size() + 1); }

    Node* newElement(const char* name) { return xml.allocate_node(rapidxml::node_element, name); }

    void setAttribute(Node* node, const char* name, const std::string& value) {
        if (auto* a = node->first_attribute(name)) {
            a->value(keep(value), value.size());
        } else {
            node->append_attribute(xml.allocate_attribute(name, keep(value), 0, value.size()));
        }
    }

    // Replaces whatever the element held with one text.
    void setText(Node* node, const std::string& value) {
        node->remove_all_nodes();
        node->value(keep(value), value.size());
    }

    const Node* root() const { return xml.first_node(kRoot); }

    Node* rootForWriting() {
        if (Node* r = xml.first_node(kRoot)) return r;
        Node* r = newElement(kRoot);
        xml.append_node(r);
        return r;
    }

    const Node* section(const char* name) const {
        const Node* r = root();
        return r != nullptr ? r->first_node(name) : nullptr;
    }

    Node* sectionForWriting(const char* name) {
        Node* r = rootForWriting();
        if (Node* s = r->first_node(name)) return s;
        Node* s = newElement(name);
        r->append_node(s);
        return s;
    }

    const Node* findByName(const char* sectionName, const char* element, const std::string& name) const {
        const Node* s = section(sectionName);
        for (const Node* n = s != nullptr ? s->first_node(element) : nullptr; n != nullptr;
             n = n->next_sibling(element)) {
            if (attribute(n, "name") == name) return n;
        }
        return nullptr;
    }

    const Node* typelib(int index) const {
        const Node* s = section(kTlbList);
        if (s == nullptr || index < 0) return nullptr;
        const Node* n = s->first_node(kTypelib);
        for (int i = 0; n != nullptr && i < index; ++i) n = n->next_sibling(kTypelib);
        return n;
    }
};

std::string DefaultSettingsPath(const std::string& programPath) {
    const auto slash = programPath.find_last_of("\\/");
    const auto colon = programPath.find(':');
    if (slash == std::string::npos) {
        // A bare drive ("C:prog.exe") keeps its drive; a bare name means the current folder.
        return (colon != std::string::npos ? programPath.substr(0, colon + 1) : std::string()) + "wrapgen.xml";
    }
    return programPath.substr(0, slash + 1) + "wrapgen.xml";
}

CSettings::CSettings(std::string defaultDocument)
    : defaultDocument_(std::move(defaultDocument)), doc_(std::make_unique<Document>()) {
    Load("");
}

CSettings::~CSettings() = default;

bool CSettings::loadDefault() { return doc_->parse(defaultDocument_); }

bool CSettings::Load(const std::string& path) {
    path_ = path;
    if (path.empty()) return loadDefault();
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in || !doc_->parse(text.str())) {
        loadDefault();
        return false;
    }
    return true;
}

bool CSettings::Save(const std::string& path) {
    const std::string& target = !path.empty() ? path : path_;
    if (target.empty()) return false;
    std::string text;
    rapidxml::print(std::back_inserter(text), doc_->xml);
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

std::string CSettings::GetOptionValue(const std::string& name) const {
    const Node* option = doc_->findByName(kOptions, kOption, name);
    return option != nullptr ? attribute(option, "value") : std::string();
}

void CSettings::SetOptionValue(const std::string& name, const std::string& text) {
    Node* option = const_cast<Node*>(doc_->findByName(kOptions, kOption, name));
    if (option == nullptr) {
        option = doc_->newElement(kOption);
        doc_->setAttribute(option, "name", name);
        doc_->sectionForWriting(kOptions)->append_node(option);
    }
    doc_->setAttribute(option, "value", text);
}

void CSettings::SetOptionFlag(const std::string& name, bool on) { SetOptionValue(name, on ? "True" : "False"); }

bool CSettings::IsOptionSet(const std::string& name) const { return GetOptionValue(name) == "True"; }

int CSettings::GetTypelibCount() const {
    int count = 0;
    while (doc_->typelib(count) != nullptr) ++count;
    return count;
}

std::string CSettings::GetTypelibName(int index) const {
    const Node* n = doc_->typelib(index);
    return n != nullptr ? attribute(n, "name") : std::string();
}

std::string CSettings::GetTypelibOutputPath(int index) const {
    const Node* n = doc_->typelib(index);
    return n != nullptr ? childText(n, kOutputPath) : std::string();
}

std::string CSettings::GetTypelibPackage(int index) const {
    const Node* n = doc_->typelib(index);
    return n != nullptr ? childText(n, kJavaPackage) : std::string();
}

void CSettings::SetTypelib(const std::string& path, const std::string& outputDir, const std::string& package) {
    if (path.empty()) return;
    Node* list = doc_->sectionForWriting(kTlbList);
    Node* entry = const_cast<Node*>(doc_->findByName(kTlbList, kTypelib, path));
    if (entry == nullptr) {
        entry = doc_->newElement(kTypelib);
        doc_->setAttribute(entry, "name", path);
        // The two children in this order.
        entry->append_node(doc_->newElement(kOutputPath));
        entry->append_node(doc_->newElement(kJavaPackage));
        list->append_node(entry);
    }
    for (const auto& [name, text] : {std::pair<const char*, const std::string&>{kOutputPath, outputDir},
                                     std::pair<const char*, const std::string&>{kJavaPackage, package}}) {
        Node* child = entry->first_node(name);
        if (child == nullptr) {
            child = doc_->newElement(name);
            entry->append_node(child);
        }
        doc_->setText(child, text);
    }
}

void CSettings::RemoveAllTypelibs() {
    Node* r = doc_->xml.first_node(kRoot);
    if (r == nullptr) return;
    while (Node* list = r->first_node(kTlbList)) r->remove_node(list);
}

}  // namespace wrapgen
