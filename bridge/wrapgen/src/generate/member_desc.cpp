// The member-description file of a proxy called through the virtual table: one element per
// slot from the first member's, with the Java classes of the parameters and one descriptor per
// parameter, which the bridge reads to marshal calls arriving through the table.
#include <msxml2.h>
#include <objbase.h>

#include "wrapgen/generator.h"
#include "wrapgen/naming.h"
#include "wrapgen/xml_dom.h"
#include "zq/variant.h"

namespace wrapgen {

namespace {

// The bridge's parameter flags.
long paramFlags(const CParameter& p) {
    return (p.array ? 1 : 0) + (p.in ? 2 : 0) + (p.out ? 4 : 0) + (p.optional ? 8 : 0) + (p.retval ? 16 : 0) +
           (p.lcid ? 32 : 0) + (p.pointerToSafeArray ? 64 : 0);
}

void writeParamAttributes(const CParameter& p, long flags, IXMLDOMNode* param) {
    std::string uuid = "null", assocClass = "null";
    if (!p.GetAssocGuid().empty()) uuid = p.GetAssocGuid();
    const std::string type = GetTypeName(p);
    if (!type.empty()) {
        switch (p.referencedKind) {
        case TKIND_RECORD: assocClass = type; break;
        case TKIND_INTERFACE:
        case TKIND_DISPATCH: assocClass = type + "Proxy", uuid = type; break;
        case TKIND_COCLASS: assocClass = type, uuid = type; break;
        default: break;
        }
    }
    dom::setAttribute(param, "name", p.name);
    dom::setAttribute(param, "vt", std::to_string(p.vartype));
    dom::setAttribute(param, "flags", std::to_string(flags));
    dom::setAttribute(param, "assocKind", std::to_string(static_cast<int>(p.referencedKind)));
    dom::setAttribute(param, "assocUuid", uuid);
    dom::setAttribute(param, "assocClass", assocClass);
}

void describeMember(IXMLDOMDocument2* document, IXMLDOMNode* slot, const CMember& member, const CInterface& iface) {
    dom::setAttribute(slot, "name", member.name);
    const zq::ComPtr<IXMLDOMNode> classes = dom::appendElement(document, slot, "ParamClasses");
    const zq::ComPtr<IXMLDOMNode> params = dom::appendElement(document, slot, "ParamList");
    auto addClass = [&](const std::string& name) {
        dom::setAttribute(dom::appendElement(document, classes.get(), "Class").get(), "name", name);
    };
    if (iface.source) {
        std::string upper = member.name;
        upperFirst(upper);
        addClass(iface.GetQualifiedName() + upper + "Event");
    } else {
        for (const CParameter& p : member.parameters) {
            if (!p.lcid) addClass(p.JavaTypeSignature());
        }
    }
    for (const CParameter& p : member.parameters)
        writeParamAttributes(p, paramFlags(p), dom::appendElement(document, params.get(), "Param").get());
    const zq::ComPtr<IXMLDOMNode> result = dom::appendElement(document, params.get(), "Param");
    if (member.returnValue.vartype == VT_VOID) writeParamAttributes(CParameter::Void(), 0, result.get());
    else writeParamAttributes(member.returnValue, paramFlags(member.returnValue) | 16, result.get());
}

}  // namespace

void WriteMemberDescFile(const CInterface& iface, const std::string& path, std::string* memoryText,
                         zq::ComPtr<IClassFactory>* documentClass) {
    zq::ComPtr<IXMLDOMDocument2> document;
    dom::check(dom::createDocument(document, documentClass));
    dom::check(document->put_preserveWhiteSpace(VARIANT_TRUE));
    const zq::ComPtr<IXMLDOMNode> list = dom::appendElement(document.get(), document.get(), "MemberDescList");
    long slot = -1;
    for (const auto& member : iface.members) {
        if (!member) continue;
        if (slot < 0) slot = member->vtableSlot - 1;
        // Slots no member takes keep their place with an empty element.
        for (++slot; slot < member->vtableSlot; ++slot) dom::appendElement(document.get(), list.get(), "MemberDesc");
        describeMember(document.get(), dom::appendElement(document.get(), list.get(), "MemberDesc").get(), *member, iface);
    }
    if (memoryText == nullptr) {
        dom::save(document.get(), path);
        return;
    }
    // The bytes the save writes, through a stream in memory.
    zq::ComPtr<IStream> stream;
    dom::check(CreateStreamOnHGlobal(nullptr, TRUE, stream.put()));
    zq::Variant target;
    target->vt = VT_UNKNOWN;
    target->punkVal = stream.get();
    stream->AddRef();
    dom::check(document->save(*target.get()));
    STATSTG stat{};
    dom::check(stream->Stat(&stat, STATFLAG_NONAME));
    HGLOBAL memory = nullptr;
    dom::check(GetHGlobalFromStream(stream.get(), &memory));
    const char* bytes = static_cast<const char*>(GlobalLock(memory));
    if (bytes == nullptr) throw DomError{E_OUTOFMEMORY};
    memoryText->assign(bytes, static_cast<size_t>(stat.cbSize.QuadPart));
    GlobalUnlock(memory);
}

}  // namespace wrapgen
