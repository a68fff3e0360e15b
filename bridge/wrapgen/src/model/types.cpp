// Building the type objects other than interfaces: the common part, enumerations, records,
// modules and coclasses.
#include <algorithm>

#include "model_state.h"
#include "wrapgen/java_types.h"
#include "wrapgen/naming.h"
#include "wrapgen/text.h"
#include "wrapgen/typelib_registry.h"
#include "zq/bstr.h"
#include "zq/registry_key.h"
#include "zq/safearray.h"
#include "zq/variant.h"

namespace wrapgen {

namespace detail {

// On failure the outputs keep what they held, so callers start from an empty string or a value
// they are willing to keep. Either output may be null when it is not wanted.
void documentation(ITypeInfo* info, MEMBERID id, std::string* name, std::string* doc) {
    zq::Bstr n, d;
    if (FAILED(info->GetDocumentation(id, n.put(), d.put(), nullptr, nullptr))) return;
    if (name != nullptr) *name = toUtf8(n.get());
    if (doc != nullptr) *doc = toUtf8(d.get());
}

const VARIANT* constantValue(const VARDESC& desc) {
    return desc.varkind == VAR_CONST ? desc.lpvarValue : nullptr;
}

}  // namespace detail

namespace {

using detail::option;

// Calls visit(index, description) for each variable of the type being built.
template <typename Visit>
void forEachVariable(const CType& type, Visit&& visit) {
    // A type whose attributes could not be read counts as having no variables.
    const WORD count = type.typeAttr ? type.typeAttr->cVars : 0;
    for (UINT i = 0; i < count; ++i) {
        // A variable without a readable description is skipped, but the index still moves on. The
        // index passed to visit is thus the position in the type, not a count of visits.
        if (const VarDesc var = varDesc(type.typeInfo.get(), i)) visit(i, *var.get());
    }
}

// Whether a constant is left out, with the reason recorded.
bool refuseConstant(const CType& type, const std::string& name, const VARIANT* value) {
    // The value is tested first, so a plain variable with a bad name is reported as a variable.
    // True tells the caller to skip the entry.
    if (value == nullptr) {
        Refuse(type.name + "." + name + ": a variable, not a constant, left out");
        return true;
    }
    if (!isJavaIdentifier(name)) {
        Refuse(type.name + ".\"" + name + "\": not a Java identifier, left out");
        return true;
    }
    return false;
}

}  // namespace

// Takes over the caller's reference to info, as attach adds none. The derived Build methods call
// this first, read their members while typeInfo and typeAttr are held, and release both at the
// end; the strings and numbers copied here remain.
void CType::Build(ITypeInfo* info) {
    ReleaseTypeInfo();
    typeInfo = zq::ComPtr<ITypeInfo>::attach(info);
    detail::documentation(info, MEMBERID_NIL, &name, &description);
    FixReservedName(name);
    // The name also becomes a file name in the generator, and Windows reserves names such as CON
    // even with an extension.
    FixDeviceName(name);
    typeAttr = wrapgen::typeAttr(info);
    if (typeAttr) {
        hidden = (typeAttr->wTypeFlags & TYPEFLAG_FHIDDEN) != 0;
        guid = guidText(typeAttr->guid);
        kind = typeAttr->typekind;
    }
    zq::ComPtr<ITypeLib> lib;
    UINT index = 0;
    // Without a containing library the object keeps its name and GUID, while library id, version
    // and package stay as they were.
    if (FAILED(info->GetContainingTypeLib(lib.put(), &index))) return;
    if (const LibAttr attr = libAttr(lib.get())) {
        libid = guidText(attr->guid);
        // The binary form is kept beside the text because CStruct::Build passes it to
        // GetRecordInfoFromGuids.
        libGuid = attr->guid;
        majorVersion = attr->wMajorVerNum;
        minorVersion = attr->wMinorVerNum;
    }
    package = ResolveExternalPackage(lib.get(), mapped);
}

void CType::ReleaseTypeInfo() {
    // The attributes go first, since they belong to the type info and are given back through it.
    typeAttr.reset();
    typeInfo.reset();
}

std::string CType::GetTypelibPath() const { return wrapgen::GetTypelibPath(libid); }

void CEnum::Build(ITypeInfo* info) {
    CType::Build(info);
    forEachVariable(*this, [this](UINT, const VARDESC& var) {
        zq::Bstr first;
        UINT got = 0;
        std::string constant;
        if (SUCCEEDED(typeInfo->GetNames(var.memid, first.put(), 1, &got)) && got == 1) constant = toUtf8(first.get());
        // The fix comes before the identifier test, so a name that is merely a reserved word can
        // be repaired instead of refused.
        FixReservedName(constant);
        const VARIANT* value = detail::constantValue(var);
        if (refuseConstant(*this, constant, value)) return;
        LONG number = 0;
        if (value->vt == VT_I4) {
            number = value->lVal;
        } else {
            zq::Variant asInt;
            // Other types are converted into a separate variant, so the library's own value is
            // only read, which makes the const_cast harmless. A 16-bit 5 becomes 5; text such as
            // "abc" fails and the constant is left out with a reason.
            if (FAILED(VariantChangeType(asInt.get(), const_cast<VARIANT*>(value), 0, VT_I4))) {
                Refuse(name + "." + constant + ": its value is not a 32-bit integer, left out");
                return;
            }
            number = asInt->lVal;
        }
        // Both lists grow only here, after the last early return, so they keep equal length.
        constantNames.push_back(constant);
        constantValues.push_back(number);
    });
    ReleaseTypeInfo();
}

void CStruct::Build(ITypeInfo* info) {
    CType::Build(info);
    forEachVariable(*this, [this](UINT i, const VARDESC& var) {
        std::string field;
        detail::documentation(typeInfo.get(), var.memid, &field, nullptr);
        CParameter p(typeInfo.get(), &var.elemdescVar, field);
        if (!isJavaIdentifier(p.name)) {
            // A field is renamed where a constant would be dropped, because dropping it would
            // shift the fields after it in the record's description. The index starts at 0, so the
            // third field becomes field3.
            Refuse(name + ".\"" + field + "\": the field's name is not a Java identifier, named field" +
                   std::to_string(i + 1));
            p.name = "field" + std::to_string(i + 1);
        }
        fields.push_back(std::move(p));
    });
    zq::ComPtr<IRecordInfo> record;
    ULONG size = 0;
    // A record without a GUID has no record information of its own: looked up by GUID_NULL, the
    // library answers with another such record (stdole2's DISPPARAMS got the GUID record's 16
    // bytes), after reading its registered file again.
    const bool hasGuid = typeAttr && !IsEqualGUID(typeAttr->guid, GUID_NULL);
    if (hasGuid && SUCCEEDED(GetRecordInfoFromGuids(libGuid, majorVersion, minorVersion, 0, typeAttr->guid,
                                                    record.put()))) {
        // A one-element array of the record is created just to ask for its element size, which is
        // the record's size in this process. If any step fails, size stays 0 and the size from the
        // type library is used.
        SAFEARRAYBOUND bound{1, 0};
        zq::SafeArrayPtr one(SafeArrayCreateEx(VT_RECORD, 1, &bound, record.get()));
        if (one) size = SafeArrayGetElemsize(one.get());
    }
    recordSize = size != 0 ? size : (typeAttr ? typeAttr->cbSizeInstance : 0);
    ReleaseTypeInfo();
}

void CModule::Build(ITypeInfo* info) {
    CType::Build(info);
    forEachVariable(*this, [this](UINT, const VARDESC& var) {
        std::string constant;
        detail::documentation(typeInfo.get(), var.memid, &constant, nullptr);
        const VARIANT* value = detail::constantValue(var);
        if (refuseConstant(*this, constant, value)) return;
        const ConstantText text = constantText(*value);
        constantNames.push_back(constant);
        // EmitModule writes "public static " in front of this text, so final has to be part of it.
        // The comment part sits between final and the type.
        constantTypes.push_back("final " + text.comment + text.javaType);
        constantValues.push_back(text.value);
    });
    ReleaseTypeInfo();
}

// Sorts a coclass's interfaces into those it implements and those it fires events through, then
// notes name conflicts and whether it is a control. RegisterTypeInfo builds an interface on the
// spot if needed, so its members are ready for the conflict check below.
void CClass::Build(ITypeInfo* info) {
    CType::Build(info);
    creatable = typeAttr && (typeAttr->wTypeFlags & TYPEFLAG_FCANCREATE) != 0;
    const WORD count = typeAttr ? typeAttr->cImplTypes : 0;
    for (UINT i = 0; i < count; ++i) {
        HREFTYPE ref = 0;
        INT flags = 0;
        zq::ComPtr<ITypeInfo> implemented;
        // A failure in any of these calls drops this one interface and the loop goes on.
        if (FAILED(typeInfo->GetRefTypeOfImplType(i, &ref)) || FAILED(typeInfo->GetImplTypeFlags(i, &flags)) ||
            FAILED(typeInfo->GetRefTypeInfo(ref, implemented.put()))) {
            continue;
        }
        const TypeAttr attr = wrapgen::typeAttr(implemented.get());
        // Bare IDispatch has no methods particular to the class, so there is nothing to model.
        if (!attr || IsEqualGUID(attr->guid, IID_IDispatch)) continue;
        const bool isSource = (flags & IMPLTYPEFLAG_FSOURCE) != 0;
        if (attr->typekind == TKIND_DISPATCH) {
            // Passing the pointer by value gives RegisterTypeInfo a reference of its own. The cast
            // also turns a null result into null, which the next test catches.
            auto* itf = dynamic_cast<CInterface*>(RegisterTypeInfo(implemented));
            // An interface without a vtable form is dropped when kNoDispInterfaces is set, and an
            // unmapped one is dropped in either case.
            if (itf == nullptr || !(itf->vtable || !option(kNoDispInterfaces)) || !itf->mapped) continue;
            if (isSource) {
                sources.push_back(itf);
                if (flags & IMPLTYPEFLAG_FDEFAULT) defaultSource = itf;
            } else {
                this->implemented.push_back(itf);
            }
        } else if (option(kAttemptNonDual)) {
            auto* itf = dynamic_cast<CInterface*>(RegisterTypeInfo(implemented));
            if (itf != nullptr) (isSource ? sources : this->implemented).push_back(itf);
        }
    }
    conflicting.clear();
    if (!option(kImplementConflictingInterfaces)) {
        std::vector<std::string> names;
        for (CInterface* itf : this->implemented) {
            for (const auto& member : itf->members) {
                if (!member) continue;
                // Names alone are compared here, not parameters. With Open and Close in IA, then
                // Read and Close in IB, IB is the conflicting one; Read was already noted and
                // still counts against later interfaces.
                if (std::find(names.begin(), names.end(), member->name) != names.end()) {
                    conflicting.push_back(itf);
                    break;
                }
                names.push_back(member->name);
            }
        }
    }
    control = false;
    if (option(kAwtForOcxs)) {
        // A Control subkey under the class id is how COM marks a control. Its presence alone
        // decides; no value is read. The braces are added here because guid is held without them.
        const std::string key = "CLSID\\{" + guid + "}\\Control";
        zq::UniqueHkey opened;
        control = RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, opened.put()) == ERROR_SUCCESS;
    }
    ReleaseTypeInfo();
}

// Runs after loading, when control is known. Only a control is affected, though the renaming is
// done on the shared interface objects and so shows in other classes that use them.
void CClass::FixAwtClashes() {
    if (!control) return;
    for (CInterface* itf : implemented) {
        for (auto& member : itf->members) {
            if (member) FixAwtName(member->name);
        }
    }
}

}  // namespace wrapgen
