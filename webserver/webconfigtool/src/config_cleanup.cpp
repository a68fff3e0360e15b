/*
 * Deletes certain remove elements from an IIS configuration file and keeps the bytes around them
 * as they were. clearRemoveElements() reads the file, findRemoveEntries() parses a copy and
 * reports the entries as byte ranges, and withoutSpans() joins what lies between them for
 * replaceFileContents(). The XML tree is not written back out; it only serves to find positions,
 * so the parser must leave its buffer unaltered. A file that does not parse or holds no such entry
 * is not rewritten.
 */
#include "config_cleanup.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>

#include <rapidxml/rapidxml.hpp>

#include "file_replace.h"
#include "zq/ascii.h"

namespace zq::webconfig {

namespace {

using Node = rapidxml::xml_node<char>;

// Nodes point into the file's own bytes and nothing is written into them, so every entry's
// place in the file is known. Comments, declarations and the like become nodes so that an
// entry holding one still ends where the file says.
constexpr int kParseFlags = rapidxml::parse_non_destructive | rapidxml::parse_validate_closing_tags |
                            rapidxml::parse_comment_nodes | rapidxml::parse_declaration_node |
                            rapidxml::parse_doctype_node | rapidxml::parse_pi_nodes;

// Handler and filter names of the server, matched without regard to case.
constexpr std::array<std::string_view, 7> kServerNames{"zqmlHandler", "hbmxmlHandler", "zqswfHandler", "zqrHandler",
                                                       "zqcHandler",  "zqmHandler",    "tomcat"};
constexpr std::string_view kPageExtension = ".zqm";

// The size is needed because the non-destructive parse puts no zero after a string. A missing and
// an empty attribute both give an empty view; hasAttribute() tells them apart. In the lookup, 0
// lets the parser measure the name and false ignores case.
std::string_view valueOf(const Node* element, const char* attribute) {
    const rapidxml::xml_attribute<char>* a = element->first_attribute(attribute, 0, false);
    return a ? std::string_view(a->value(), a->value_size()) : std::string_view();
}

bool hasAttribute(const Node* element, const char* attribute) {
    return element->first_attribute(attribute, 0, false) != nullptr;
}

// The whole name has to match: TOMCAT counts, tomcat2 does not.
bool isServerName(std::string_view name) {
    return std::any_of(kServerNames.begin(), kServerNames.end(), [&](std::string_view n) { return equalsNoCase(n, name); });
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The buffer's terminating zero is not a blank, so the loop cannot run past the end of the text.
const char* skipBlanks(const char* p) {
    while (isBlank(*p)) ++p;
    return p;
}

// Declared ahead because endOf() and endOfElement() call each other, going down the chain of last
// children.
const char* endOf(const Node* node);

// The byte after an element's end tag (or after "/>"), found from what the parser kept: the
// last attribute's value, the last child, the name's length. The parser has already checked
// the text in between.
const char* endOfElement(const Node* element) {
    const char* p = element->name() + element->name_size();
    if (const rapidxml::xml_attribute<char>* last = element->last_attribute()) {
        p = last->value() + last->value_size() + 1;  // past the closing quote
    }
    p = skipBlanks(p);
    if (*p == '/') return p + 2;  // "/>"
    ++p;                          // '>'
    if (element->first_node()) p = endOf(element->last_node());  // last_node() wants a child
    // Blanks alone make no child node, so they are skipped here to reach the end tag. For remove
    // the step is then 2 + 6 = 8 bytes, which leaves only blanks before the '>'.
    p = skipBlanks(p) + 2 + element->name_size();  // "</name"
    return skipBlanks(p) + 1;                      // '>'
}

const char* endOf(const Node* node) {
    const char* value = node->value() + node->value_size();
    switch (node->type()) {
    case rapidxml::node_element: return endOfElement(node);
    case rapidxml::node_cdata: return value + 3;    // "]]>"
    case rapidxml::node_comment: return value + 3;  // "-->"
    case rapidxml::node_pi: return value + 2;       // "?>"
    default: return value;                          // text runs up to the next '<'
    }
}

// The element's bytes; with its indentation and line end when it has its line to itself.
Span spanOf(std::string_view text, const Node* element) {
    // The byte before the name is the '<'. text must be the very buffer the nodes point into, as
    // both offsets are pointer differences.
    size_t begin = static_cast<size_t>(element->name() - 1 - text.data());
    size_t end = static_cast<size_t>(endOfElement(element) - text.data());
    size_t lineBegin = begin;
    while (lineBegin > 0 && (text[lineBegin - 1] == ' ' || text[lineBegin - 1] == '\t')) --lineBegin;
    size_t lineEnd = end;
    while (lineEnd < text.size() && (text[lineEnd] == ' ' || text[lineEnd] == '\t')) ++lineEnd;
    // Something else stands before the element on its line, so only the element's own bytes go.
    // The start of the file counts as a line start.
    if (lineBegin != 0 && text[lineBegin - 1] != '\n') return {begin, end};
    if (text.substr(lineEnd, 2) == "\r\n") return {lineBegin, lineEnd + 2};
    if (text.substr(lineEnd, 1) == "\n") return {lineBegin, lineEnd + 1};
    // Something follows on the line, or the file ends without a line end: the indentation stays.
    return {begin, end};
}

template <typename Match>
void gatherRemoves(std::string_view text, const Node* parent, Match match, std::vector<Span>& spans) {
    for (const Node* child = parent->first_node("remove", 0, false); child;
         child = child->next_sibling("remove", 0, false)) {
        if (match(child)) spans.push_back(spanOf(text, child));
    }
}

// The path must equal the site as a whole, so Default Web Site/app is not taken for Default Web
// Site. The first match wins. Without one the top element is returned, and the server-wide
// sections are then the ones searched.
const Node* siteNode(const Node* configuration, std::string_view site) {
    for (const Node* location = configuration->first_node("location", 0, false); location;
         location = location->next_sibling("location", 0, false)) {
        if (hasAttribute(location, "path") && equalsNoCase(valueOf(location, "path"), site)) return location;
    }
    return configuration;
}

size_t lineOf(std::string_view text, size_t offset) {
    return 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

bool readWhole(const std::string& path, std::string& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file) return false;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) bytes.append(buffer, n);
    // fread returns 0 both at the end and on an error, and this tells them apart. On false, bytes
    // may already hold part of the file.
    return !std::ferror(file.get());
}

}  // namespace

std::vector<Span> findRemoveEntries(std::string_view text, std::string_view site) {
    // The parser needs a terminating zero; the copy keeps the file's offsets.
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    // Laid over the copy and not over the caller's text, since spanOf() subtracts its start from
    // pointers into the copy. The resulting offsets hold for the caller's text too and outlive the
    // parsed document.
    const std::string_view view(copy.data(), text.size());
    rapidxml::xml_document<char> document;
    try {
        document.parse<kParseFlags>(copy.data());
    } catch (const rapidxml::parse_error& e) {
        size_t offset = static_cast<size_t>(e.where<char>() - copy.data());
        throw Malformed{e.what(), offset, lineOf(view, offset)};
    }
    std::vector<Span> spans;
    const Node* configuration = document.first_node("configuration", 0, false);
    if (!configuration) return spans;
    const Node* siteElement = siteNode(configuration, site);
    const Node* section = siteElement->first_node("system.webServer", 0, false);
    // Without a system.webServer element, the sections are looked for directly below the location
    // or configuration element.
    if (!section) section = siteElement;
    const auto namesServer = [](const Node* remove) {
        return hasAttribute(remove, "name") && isServerName(valueOf(remove, "name"));
    };
    const auto removesPage = [](const Node* remove) {
        // Finds the extension anywhere in the value and in exact case: index.zqm counts, INDEX.ZQM
        // does not. A missing value reads as empty and does not match.
        return valueOf(remove, "value").find(kPageExtension) != std::string_view::npos;
    };
    for (const Node* child = section->first_node(); child; child = child->next_sibling()) {
        if (child->type() != rapidxml::node_element) continue;
        const std::string_view name(child->name(), child->name_size());
        if (equalsNoCase(name, "handlers") || equalsNoCase(name, "isapiFilters")) {
            gatherRemoves(view, child, namesServer, spans);
        } else if (equalsNoCase(name, "defaultDocument")) {
            if (const Node* files = child->first_node("files", 0, false)) gatherRemoves(view, files, removesPage, spans);
        }
    }
    // withoutSpans() relies on ascending order.
    std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
    return spans;
}

std::string withoutSpans(std::string_view text, const std::vector<Span>& spans) {
    std::string kept;
    kept.reserve(text.size());
    size_t at = 0;
    // Spans must ascend and not overlap, or span.begin - at would wrap around. For abcdef with {1,
    // 3} and {4, 5} the loop keeps a and d, and the tail adds f.
    for (const Span& span : spans) {
        kept.append(text.substr(at, span.begin - at));
        at = span.end;
    }
    kept.append(text.substr(at));
    return kept;
}

std::string configurationPath(std::string_view systemDrive) {
    // systemDrive is the drive with its colon and no backslash, such as C:, because the backslash
    // is added here.
    return std::string(systemDrive) + "\\Windows\\System32\\inetsrv\\config\\applicationHost.config";
}

CleanupOutcome clearRemoveElements(const std::string& path, std::string_view site) {
    std::string text;
    if (!readWhole(path, text)) return {CleanupResult::NoFile, {}};
    std::vector<Span> spans;
    try {
        spans = findRemoveEntries(text, site);
    } catch (const Malformed& m) {
        return {CleanupResult::Malformed, m.what + " at line " + std::to_string(m.line)};
    }
    if (spans.empty()) return {CleanupResult::Unchanged, {}};
    std::string reason;
    if (!replaceFileContents(path, withoutSpans(text, spans), reason)) return {CleanupResult::WriteFailed, reason};
    return {CleanupResult::Rewritten, {}};
}

}  // namespace zq::webconfig
