/*
 * Renders the loaded type model as text for comparison, and separately lists where its names break
 * Java's rules. Both functions walk the lists from GetTypeLists and only read them, so a library
 * has to be loaded first; an empty model with no refusals gives empty text from both. The dump
 * goes through enums, coclasses, interfaces, records, modules and refusals in that order. Expected
 * dumps are compared byte for byte, so a change to wording, spacing or order here calls for new
 * expected files.
 */
#include "model_dump.h"

#include <algorithm>
#include <set>
#include <sstream>

#include "wrapgen/model.h"
#include "wrapgen/naming.h"

namespace wrapgen::testing {

namespace {

const char* kindName(TYPEKIND kind) {
    // Indexed by the TYPEKIND value, so the order must follow that enumeration from TKIND_ENUM, 0,
    // to TKIND_UNION, 7. Values outside that range give "none" and do not reach the array.
    static const char* const kNames[] = {"enum", "record", "module", "interface", "dispinterface",
                                         "coclass", "alias", "union"};
    return kind >= 0 && kind < 8 ? kNames[kind] : "none";
}

// Names appear in table order, whatever order they were set in, joined by commas: an [in, out]
// primitive gives "in,out,prim".
std::string flags(const CParameter& p) {
    std::string out;
    const std::pair<bool, const char*> kFlags[] = {
        {p.in, "in"}, {p.out, "out"}, {p.retval, "retval"}, {p.optional, "opt"}, {p.lcid, "lcid"},
        {p.array, "array"}, {p.pointerToSafeArray, "psa"}, {p.mappedReference, "mapped"}, {p.primitive, "prim"},
    };
    for (const auto& [on, name] : kFlags) {
        if (on) out += std::string(out.empty() ? "" : ",") + name;
    }
    return out;
}

void dumpParameter(std::ostream& o, const char* role, const CParameter& p) {
    // std::hex stays in force on the stream, so std::dec has to follow at once or later numbers
    // would print in hexadecimal. A by-reference VT_I4 appears as vt=0x4003.
    o << "    " << role << " " << p.name << ": " << p.GetJavaType() << " sig=" << p.JavaTypeSignature()
      << " tag=" << p.vtTag << " vt=0x" << std::hex << p.vartype << std::dec << " wrapper=" << p.wrapperClass
      << " default=" << p.defaultValue << " [" << flags(p) << "]";
    // A negative entry ends the list, and a negative first entry means there are no dimensions to
    // print. The index is tested before the entry is read, so a full array is not overrun.
    // Dimensions 3 and 4 print as "3x4".
    if (p.dims[0] >= 0) {
        o << " dims=";
        for (int i = 0; i < kMaxArrayDims && p.dims[i] >= 0; ++i) o << (i ? "x" : "") << p.dims[i];
    }
    if (p.referencedKind != kNoTypeKind) o << " ref=" << kindName(p.referencedKind);
    o << " \"" << p.GetTypeDescription() << "\"\n";
}

void dumpType(std::ostream& o, const CType& t) {
    o << kindName(t.kind) << " " << t.GetQualifiedName() << " {" << t.guid << "} lib={" << t.libid << "} "
      << t.majorVersion << "." << t.minorVersion << (t.mapped ? " mapped" : "") << (t.hidden ? " hidden" : "");
    if (!t.description.empty()) o << " \"" << t.description << "\"";
    o << "\n";
}

std::string names(const std::vector<CInterface*>& list) {
    std::string out;
    for (const CInterface* i : list) out += (out.empty() ? "" : ", ") + i->name;
    return out;
}

}  // namespace

std::string dumpModel() {
    std::ostringstream o;
    const TypeLists& lists = GetTypeLists();
    for (const auto& e : lists.enums) {
        dumpType(o, *e);
        for (size_t i = 0; i < e->constantNames.size(); ++i) {
            o << "  " << e->constantNames[i] << " = " << e->constantValues[i] << "\n";
        }
    }
    for (const auto& c : lists.coclasses) {
        dumpType(o, *c);
        o << "  " << (c->creatable ? "creatable" : "not creatable") << (c->control ? " control" : "") << "\n";
        o << "  implements: " << names(c->implemented) << "\n";
        o << "  conflicting: " << names(c->conflicting) << "\n";
        o << "  sources: " << names(c->sources) << " default: " << (c->defaultSource ? c->defaultSource->name : "-")
          << "\n";
    }
    for (const auto& itf : lists.interfaces) {
        dumpType(o, *itf);
        o << "  base=" << (itf->baseInterface ? itf->baseInterface->name : "-") << (itf->vtable ? " vtable" : "")
          << (itf->iunknownOnly ? " iunknown-only" : "") << (itf->source ? " source" : "") << "\n";
        // The number in brackets is the position in the member list, while "slot=" is the member's
        // own vtableSlot, so a disagreement between them is visible. Empty positions are skipped
        // but still counted, leaving a gap in the numbers.
        for (size_t slot = 0; slot < itf->members.size(); ++slot) {
            const CMember* m = itf->members[slot].get();
            if (m == nullptr) continue;
            o << "  [" << slot << "] " << m->name << " (" << m->comName << ") id=" << m->memberId
              << " slot=" << m->vtableSlot << " kind=" << m->invokeKind << (m->accessor ? " accessor" : "");
            if (!m->description.empty()) o << " \"" << m->description << "\"";
            o << "\n";
            dumpParameter(o, "returns", m->returnValue);
            for (const CParameter& p : m->parameters) dumpParameter(o, "param", p);
        }
    }
    for (const auto& r : lists.records) {
        dumpType(o, *r);
        o << "  size=" << r->recordSize << "\n";
        for (const CParameter& f : r->fields) dumpParameter(o, "field", f);
    }
    for (const auto& m : lists.modules) {
        dumpType(o, *m);
        // Types, names and values are parallel lists walked by one index, so they must have equal
        // length.
        for (size_t i = 0; i < m->constantNames.size(); ++i) {
            o << "  " << m->constantTypes[i] << " " << m->constantNames[i] << " = " << m->constantValues[i] << "\n";
        }
    }
    // Refusals come last and put on record what was turned down, so a silently dropped item would
    // change the dump too.
    for (const std::string& r : GetRefusals()) o << "refused: " << r << "\n";
    return o.str();
}

std::string modelViolations() {
    std::ostringstream o;
    // The two tests are independent: a reserved word made of legal letters passes the first and is
    // reported by the second.
    auto checkName = [&o](const std::string& where, const std::string& name) {
        if (!isJavaIdentifier(name)) o << where << ": \"" << name << "\" is not an identifier\n";
        if (isReservedName(name)) o << where << ": \"" << name << "\" is reserved\n";
    };
    const TypeLists& lists = GetTypeLists();
    // Borrowed base pointers let one loop check the names of all five kinds; the lists keep
    // ownership and must not change meanwhile.
    std::vector<const CType*> all;
    for (const auto& t : lists.enums) all.push_back(t.get());
    for (const auto& t : lists.coclasses) all.push_back(t.get());
    for (const auto& t : lists.interfaces) all.push_back(t.get());
    for (const auto& t : lists.records) all.push_back(t.get());
    for (const auto& t : lists.modules) all.push_back(t.get());
    for (const CType* t : all) checkName("type", t->name);
    for (const auto& e : lists.enums) {
        // Starts afresh for each enum, since two enums may share a constant name.
        std::set<std::string> seen;
        for (const std::string& c : e->constantNames) {
            checkName(e->name, c);
            if (!seen.insert(c).second) o << e->name << ": constant " << c << " twice\n";
        }
    }
    for (const auto& itf : lists.interfaces) {
        std::set<std::string> signatures;
        for (const auto& m : itf->members) {
            if (!m) continue;
            checkName(itf->name, m->name);
            // The key is the name plus the Java parameter types, such as "add(int,int,". The
            // return type is left out because Java does not tell overloads apart by it. Two
            // members with different COM types still collide if both map to the same Java type, as
            // VT_I4 and VT_UI4 do.
            std::string signature = m->name + "(";
            std::set<std::string> parameterNames;
            for (const CParameter& p : m->parameters) {
                checkName(itf->name + "." + m->name, p.name);
                signature += p.GetJavaType() + ",";
                if (!parameterNames.insert(p.name).second) o << itf->name << "." << m->name << ": parameter " << p.name << " twice\n";
            }
            // The closing parenthesis is added only in the message; the key does without it.
            if (!signatures.insert(signature).second) o << itf->name << ": " << signature << ") twice\n";
        }
    }
    for (const auto& r : lists.records) {
        std::set<std::string> seen;
        for (const CParameter& f : r->fields) {
            checkName(r->name, f.name);
            if (!seen.insert(f.name).second) o << r->name << ": field " << f.name << " twice\n";
        }
    }
    return o.str();
}

}  // namespace wrapgen::testing
