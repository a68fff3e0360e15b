// Members of an interface: methods and property accessors, from functions or from the
// properties of a dispinterface.
#include <vector>

#include "model_state.h"
#include "wrapgen/naming.h"
#include "wrapgen/text.h"
#include "zq/bstr.h"

namespace wrapgen {

namespace {

using detail::option;

AccessorKind accessorKind(INVOKEKIND kind) {
    switch (kind) {
    case INVOKE_PROPERTYGET: return AccessorKind::Get;
    case INVOKE_PROPERTYPUT: return AccessorKind::Put;
    case INVOKE_PROPERTYPUTREF: return AccessorKind::PutRef;
    default: return AccessorKind::Method;
    }
}

// Overrides the result type that came from the library, so it must run after the result has been
// settled.
void applyEnumerationRule(CMember& m) {
    if (!isEnumerationMember(m.name)) return;
    m.returnValue.javaType = "java.util.Enumeration";
    m.returnValue.description = "An enumeration.";
}

// The finished Java name, or a refusal when javac would not take it.
bool finishName(CMember& m, std::string& refusal) {
    // Reserved names are repaired before the identifier test, so a name is refused only if it is
    // still unusable after the repair. The refusal quotes the library's own name, which is the one
    // a reader can look up.
    FixReservedName(m.name);
    if (isJavaIdentifier(m.name)) return true;
    refusal = "member \"" + m.comName + "\": its name is not a Java identifier";
    return false;
}

// The parameter names after the member's own name; empty where the library has none.
std::vector<std::string> parameterNames(ITypeInfo* info, MEMBERID id, UINT count) {
    // GetNames puts the member's own name first, hence the extra entry. The caller owns the
    // strings, so the loop takes each one over, including entry 0, although only those from 1 up
    // to the returned count are used.
    std::vector<BSTR> raw(count + 1, nullptr);
    UINT got = 0;
    if (FAILED(info->GetNames(id, raw.data(), count + 1, &got))) got = 0;
    std::vector<std::string> names(count);
    for (UINT i = 0; i < count + 1; ++i) {
        zq::Bstr owned(raw[i]);
        if (i > 0 && i < got) names[i - 1] = toUtf8(owned.get());
    }
    return names;
}

}  // namespace

std::unique_ptr<CMember> CMember::FromFunction(ITypeInfo* info, const FUNCDESC& desc, std::string& refusal) {
    auto m = std::make_unique<CMember>();
    detail::documentation(info, desc.memid, &m->comName, &m->description);
    if (desc.oVft < 0) {
        refusal = "member \"" + m->comName + "\": its virtual-table offset is negative";
        return nullptr;
    }
    m->memberId = desc.memid;
    // Offsets are in bytes and a pointer takes 8: offset 56 is slot 7, the first after the seven
    // methods of IUnknown and IDispatch. Offset 0 gives slot 0, which addMember treats as having
    // no slot.
    m->vtableSlot = desc.oVft / 8;
    m->invokeKind = desc.invkind;
    m->returnValue = CParameter(info, &desc.elemdescFunc, "returnValue", false, true);
    if (m->returnValue.vartype == VT_NULL) m->returnValue.vartype = VT_VOID;

    const UINT count = desc.cParams > 0 ? static_cast<UINT>(desc.cParams) : 0;
    const std::vector<std::string> names = parameterNames(info, desc.memid, count);
    for (UINT i = 0; i < count; ++i) {
        const std::string position = "rhs" + std::to_string(i + 1);
        CParameter p(info, &desc.lprgelemdescParam[i], names[i].empty() ? position : names[i]);
        // A parameter with no direction flag is taken as input, so later code can rely on at least
        // one of the three being set.
        if (!p.in && !p.out && !p.retval) p.in = true;
        // A name javac would not take is replaced as a missing one is.
        if (!isJavaIdentifier(p.name)) p.name = position;
        m->parameters.push_back(std::move(p));
    }
    // A trailing retval parameter becomes the Java result and replaces the HRESULT. The void rule
    // follows this step, so an HRESULT that is still in place means the method gives nothing back.
    if (!m->parameters.empty() && m->parameters.back().retval) {
        m->returnValue = std::move(m->parameters.back());
        m->parameters.pop_back();
    }
    if (m->returnValue.vartype == VT_HRESULT || m->returnValue.vartype == VT_VOID) m->returnValue = CParameter::Void();

    const AccessorKind kind = accessorKind(m->invokeKind);
    // Counts are taken after the retval parameter is gone. A property get that still has an index
    // argument is therefore not an accessor, nor is a put with an index beside its value. PutRef
    // counts whatever its arguments.
    m->accessor = (kind == AccessorKind::Get && m->parameters.empty()) ||
                  (kind == AccessorKind::Put && m->parameters.size() == 1) || kind == AccessorKind::PutRef;
    // A retval result is usually a pointer, so the by-reference bit is masked off before the
    // comparison.
    const bool returnsBoolean = (m->returnValue.vartype & ~VT_BYREF) == VT_BOOL;
    m->name = accessorName(m->comName, kind, returnsBoolean, option(kLowerCaseMemberNames));
    applyEnumerationRule(*m);
    if (!finishName(*m, refusal)) return nullptr;
    return m;
}

// Makes one accessor for a dispinterface property, so the caller asks twice: "count" gives
// "getCount" with a result and "setCount" with one "rhs" parameter. Both share the property's
// member id and differ in invoke kind.
std::unique_ptr<CMember> CMember::FromVariable(ITypeInfo* info, const VARDESC& desc, bool getter,
                                               std::string& refusal) {
    auto m = std::make_unique<CMember>();
    detail::documentation(info, desc.memid, &m->comName, &m->description);
    m->name = m->comName;
    upperFirst(m->name);
    m->name = (getter ? "get" : "set") + m->name;
    m->memberId = desc.memid;
    m->invokeKind = getter ? INVOKE_PROPERTYGET : INVOKE_PROPERTYPUT;
    m->accessor = true;
    if (getter) {
        // This name contains a space and is not a Java identifier, so EmitEventClass creates no
        // field for such a result.
        m->returnValue = CParameter(info, &desc.elemdescVar, "return value");
    } else {
        m->returnValue = CParameter::Void();
        m->parameters.emplace_back(info, &desc.elemdescVar, "rhs");
    }
    if (!finishName(*m, refusal)) return nullptr;
    applyEnumerationRule(*m);
    return m;
}

}  // namespace wrapgen
