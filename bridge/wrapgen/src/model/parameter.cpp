// The COM-to-Java mapping of one parameter, return value or record field.
#include <cstdio>

#include "model_state.h"
#include "wrapgen/java_types.h"
#include "wrapgen/naming.h"
#include "wrapgen/text.h"
#include "zq/variant.h"

namespace wrapgen {

namespace {

using detail::option;

// Aliases of aliases are followed this deep; a library whose alias names itself ends here.
constexpr int kMaxAliasDepth = 16;

// A placeholder for a missing element description: inner() hands this out instead of null, so its
// callers can read vt without a check.
const TYPEDESC kVoidDesc = [] {
    TYPEDESC d{};
    d.vt = VT_VOID;
    return d;
}();

// The type a pointer, SAFEARRAY or fixed array holds.
const TYPEDESC* inner(const TYPEDESC* type) {
    // Which union member of the TYPEDESC is valid depends on vt: lpadesc for VT_CARRAY, lptdesc
    // for VT_PTR and VT_SAFEARRAY. Calling this on another type would read a member that was not
    // set.
    if (type->vt == VT_CARRAY) return type->lpadesc != nullptr ? &type->lpadesc->tdescElem : &kVoidDesc;
    return type->lptdesc != nullptr ? type->lptdesc : &kVoidDesc;
}

// Puts the type's qualified name, or "Object" when there is no type, in place of each "%T". With a
// null type, "%T[]" becomes "Object[]".
std::string replaceTemplate(const std::string& text, const CType* type) {
    const std::string name = type != nullptr ? type->GetQualifiedName() : "Object";
    std::string out = text;
    // The search resumes behind the inserted name, so the inserted text is not scanned again and
    // the loop ends even if the name itself holds "%T".
    for (size_t at = out.find("%T"); at != std::string::npos; at = out.find("%T", at + name.size())) {
        out.replace(at, 2, name);
    }
    return out;
}

// Renders a parameter's COM default as text. Interface values have no useful text, so their type
// name stands in, and booleans get Java's lower-case literals; the rest goes through OLE's
// conversion to a string. A failed conversion gives an empty string, which the constructor must
// tell apart from a real empty default.
std::string defaultText(const VARIANT& value) {
    switch (value.vt) {
    case VT_DISPATCH: return "IDispatch";
    case VT_UNKNOWN: return "IUnknown";
    case VT_BOOL: return value.boolVal != 0 ? "true" : "false";
    case VT_BSTR: return toUtf8(value.bstrVal);
    default: {
        zq::Variant text;
        if (FAILED(VariantChangeType(text.get(), const_cast<VARIANT*>(&value), 0, VT_BSTR))) return {};
        return toUtf8(text->bstrVal);
    }
    }
}

}  // namespace

// The order of the steps matters. The name is settled first because the mapping copies it into
// descriptions and refusal messages. The flags come next because the mapping reads out and retval
// to choose between a plain value and a holder array. The library's own default comes last, since
// the mapping writes defaultValue too.
CParameter::CParameter(ITypeInfo* info, const ELEMDESC* elem, const std::string& givenName, bool isOptional,
                       bool isRetval)
    : name(givenName), optional(isOptional), retval(isRetval) {
    // Lower-casing comes before the reserved-name test because that test is case-sensitive: "New"
    // is not on the list, but "new" is and becomes "zz_new" with the default prefix.
    lowerFirst(name);
    FixReservedName(name);
    const PARAMDESC* desc = elem != nullptr ? &elem->paramdesc : nullptr;
    if (desc != nullptr) {
        const USHORT flags = desc->wParamFlags;
        in = (flags & PARAMFLAG_FIN) != 0;
        out = (flags & PARAMFLAG_FOUT) != 0;
        lcid = (flags & PARAMFLAG_FLCID) != 0;
        retval = retval || (flags & PARAMFLAG_FRETVAL) != 0;
        optional = (flags & PARAMFLAG_FOPT) != 0;
    }
    MapElemDescToJava(info, elem != nullptr ? &elem->tdesc : nullptr);
    // pparamdescex carries a value only when PARAMFLAG_FHASDEFAULT is set, so the flag is tested
    // before the pointer is used.
    if (desc != nullptr && (desc->wParamFlags & PARAMFLAG_FHASDEFAULT) && desc->pparamdescex != nullptr) {
        std::string text = defaultText(desc->pparamdescex->varDefaultValue);
        // An empty text is a genuine default only for a BSTR. For other types it means there was
        // nothing to convert or the conversion failed, and the default chosen by the mapping
        // stays.
        if (!text.empty() || desc->pparamdescex->varDefaultValue.vt == VT_BSTR) defaultValue = std::move(text);
    }
}

// vartype is set by hand because MapVarTypeToJava fills in the Java side and leaves vartype to its
// caller.
CParameter CParameter::Void() {
    CParameter p;
    p.vartype = VT_VOID;
    p.MapVarTypeToJava(VT_VOID);
    return p;
}

// Copies the table row for the base type into the Java-side fields, then decides whether the value
// travels in a one-element holder array. Null columns leave the field as it was. out and retval
// must already be set, and vt may carry VT_BYREF: VT_I4 | VT_BYREF is looked up as VT_I4.
void CParameter::MapVarTypeToJava(long vt) {
    const bool byRef = (vt & VT_BYREF) != 0;
    const VARTYPE base = static_cast<VARTYPE>(vt & ~VT_BYREF);
    const JavaTypeRow& row = javaTypeRow(base);
    primitive = false;
    javaType = row.javaType;
    if (row.wrapperClass != nullptr) {
        wrapperClass = row.wrapperClass;
        // The text "null" in the wrapper column marks a type that has no Java wrapper class, and
        // so is not a primitive.
        primitive = wrapperClass != "null";
    }
    // The special tag wins for by-reference values and return values; without one the row's
    // ordinary tag is used for them too.
    if (row.byRefOrRetvalTag != nullptr && (byRef || retval)) {
        vtTag = row.byRefOrRetvalTag;
    } else if (row.vtTag != nullptr) {
        vtTag = row.vtTag;
    }
    if (row.description != nullptr) {
        char text[256];
        // The row's description is a format string that may print the base type number; longer
        // results are cut to fit the buffer.
        std::snprintf(text, sizeof text, row.description, static_cast<int>(base));
        description = text;
    }
    if (row.defaultValue != nullptr) defaultValue = row.defaultValue;

    // From here on the value is passed by reference. A return value without VT_BYREF stops here,
    // as it comes back directly and needs no holder.
    if (!((out && !retval) || byRef)) return;
    // A void* has no element type to hold, so it travels as a plain int. VT_BYREF is dropped from
    // vartype and the holder step below is skipped.
    if (base == VT_VOID) {
        javaType = "int";
        wrapperClass = "Integer";
        primitive = true;
        vtTag = "I4";
        defaultValue = "0";
        description = "A COM void*";
        vartype &= ~VT_BYREF;
        return;
    }
    // A holder array lets the callee hand a value back. With the option on, only out parameters
    // get one. With it off, in-only pointers get one as well, except VARIANT*: an in-only long*
    // gains "[]", an in-only VARIANT* does not.
    const bool holder = option(kTreatInStarAsIn) ? out : !(byRef && base == VT_VARIANT && !out);
    if (holder) {
        javaType += "[]";
        wrapperClass.clear();
    }
}

// Works out the outer shape (plain, pointer, SAFEARRAY or fixed array), sets vartype, lets
// MapVarTypeToJava describe the element, and then adds the array parts. MapTypeDescToJava runs
// last and replaces the result for user-defined types. For an alias that method calls back into
// this one with the alias's target.
void CParameter::MapElemDescToJava(ITypeInfo* info, const TYPEDESC* type) {
    pointerToSafeArray = false;
    // Must run after MapVarTypeToJava, which has just stored the element's own default and wrapper
    // class; neither fits an array.
    const auto arrayTail = [this] {
        defaultValue = "null";
        wrapperClass.clear();
    };
    if (type == nullptr) {
        vartype = VT_VOID;
        MapVarTypeToJava(VT_VOID);
    } else if (type->vt == VT_SAFEARRAY) {
        const VARTYPE element = inner(type)->vt;
        MapVarTypeToJava(element);
        array = true;
        // As an object the array keeps VT_ARRAY in vartype. As a typed Java array vartype is the
        // element type alone, and the array flag carries the rest; an element tagged "I4" then
        // gives "I4Array".
        if (option(kArraysAsObjects)) {
            javaType = "Object";
            primitive = false;
            vtTag = "Array";
            vartype = element | VT_ARRAY;
        } else {
            javaType += "[]";
            vtTag += "Array";
            vartype = element;
        }
        arrayTail();
    } else if (type->vt == VT_CARRAY) {
        const VARTYPE element = inner(type)->vt;
        const USHORT dimCount = type->lpadesc != nullptr ? type->lpadesc->cDims : 0;
        MapVarTypeToJava(element);
        if (dimCount > kMaxArrayDims) {
            // Room for ten dimension counts: a larger fixed array travels untyped.
            char text[96];
            std::snprintf(text, sizeof text, "An UNSUPPORTED fixed array of %u dimensions", dimCount);
            javaType = "Object";
            primitive = false;
            vtTag = "VARIANT";
            description = text;
            vartype = VT_VARIANT;
            Refuse(name + ": " + text + ", typed Object");
        } else {
            // One "[]" is added per dimension: long[3][4] stores 3 and 4 in dims and gains "[][]".
            // Lower bounds are not kept.
            for (USHORT i = 0; i < dimCount; ++i) {
                dims[i] = static_cast<long>(type->lpadesc->rgbounds[i].cElements);
                javaType += "[]";
            }
            vtTag += "Array";
            vartype = element;
        }
        array = true;
        arrayTail();
    } else if (type->vt == VT_PTR) {
        const TYPEDESC* target = inner(type);
        const bool toSafeArray = target->vt == VT_SAFEARRAY;
        // An out parameter is always a pointer, so one level is peeled off as the out-ness itself.
        // T* and T** both end as T | VT_BYREF, and a pointer to a SAFEARRAY ends as its element
        // type.
        if (out) {
            if (target->vt == VT_PTR) {
                vartype = inner(target)->vt | VT_BYREF;
            } else if (toSafeArray) {
                const TYPEDESC* element = inner(target);
                array = true;
                defaultValue = "null";
                vartype = element->vt == VT_PTR ? inner(element)->vt : element->vt | VT_BYREF;
            } else {
                vartype = target->vt | VT_BYREF;
            }
            // A return value is delivered directly. If VT_BYREF stayed, MapVarTypeToJava would
            // wrap it in a holder array.
            if (retval) vartype &= ~VT_BYREF;
        } else if (toSafeArray) {
            // An in-only pointer to a SAFEARRAY is mapped like the array itself, without VT_BYREF
            // and so without a holder; pointerToSafeArray remembers the extra indirection.
            array = true;
            pointerToSafeArray = true;
            vartype = inner(target)->vt;
            defaultValue = "null";
        } else {
            vartype = target->vt | VT_BYREF;
        }
        MapVarTypeToJava(vartype);
        if (toSafeArray) {
            if (option(kArraysAsObjects)) {
                vartype |= VT_ARRAY;
                javaType = retval ? "Object" : "Object[]";
                primitive = false;
                vtTag = "Array";
            } else {
                // This "[]" is the array's own and comes on top of a holder's. For element type T,
                // an out SAFEARRAY(T)* becomes T[][], while a returned or in-only one becomes T[].
                javaType += "[]";
                vtTag += "Array";
            }
            arrayTail();
        }
    } else {
        vartype = type->vt;
        MapVarTypeToJava(vartype);
    }
    // A fallback for rows without a description; MapTypeDescToJava may still replace it.
    if (vartype != VT_VOID && description.empty()) description = "The " + name;
    MapTypeDescToJava(info, type);
}

// Finds the user-defined type beneath the pointers and arrays and overwrites the generic mapping
// according to its kind. Relies on MapElemDescToJava having set array, vartype and javaType; other
// types are left untouched.
void CParameter::MapTypeDescToJava(ITypeInfo* info, const TYPEDESC* type) {
    referencedKind = kNoTypeKind;
    if (type == nullptr || info == nullptr) return;
    // Two pointers cover an out interface such as IFoo**. SAFEARRAY(IFoo*)* is peeled as pointer,
    // SAFEARRAY, pointer, and ends at IFoo. A deeper chain does not reach VT_USERDEFINED and keeps
    // its generic mapping.
    for (int i = 0; i < 2 && type->vt == VT_PTR; ++i) type = inner(type);
    if (type->vt == VT_SAFEARRAY) {
        type = inner(type);
        if (type->vt == VT_PTR) type = inner(type);
    }
    if (type->vt == VT_CARRAY) type = inner(type);
    if (type->vt != VT_USERDEFINED) return;

    zq::ComPtr<ITypeInfo> ref;
    // The reference can lead into another type library, which may not be installed here. The
    // parameter then falls back to Object instead of stopping the run.
    if (FAILED(info->GetRefTypeInfo(type->hreftype, ref.put()))) {
        vartype = VT_VOID;
        javaType = "Object";
        primitive = false;
        description = "Error: Unable to open type library which describes this type";
        return;
    }
    referencedType = RegisterTypeInfo(ref);
    // Only mapped types are named. "%T" stays in the stored texts until GetJavaType or
    // GetTypeDescription fills it in, so the name is taken when it is read, not now.
    if (referencedType != nullptr && referencedType->mapped) {
        mappedReference = true;
        typeTemplate = "%T";
    }
    const TypeAttr attr = typeAttr(ref.get());
    if (attr) {
        referencedKind = attr->typekind;
        const std::string t = typeTemplate.empty() ? "Object" : typeTemplate;
        const bool mappedRef = !typeTemplate.empty();
        // Describes an interface reference. A mapped type gets VT_USERDEFINED and an unmapped one
        // its plain COM type, while an array uses the plain COM type either way, since that is
        // what its elements are.
        auto reference = [&](const char* tag, VARTYPE unmapped, bool arraysToo) {
            description = "A reference to a " + t;
            javaType = t;
            primitive = false;
            vtTag = tag;
            defaultValue = "null";
            vartype = mappedRef ? static_cast<VARTYPE>(VT_USERDEFINED) : unmapped;
            if (arraysToo && array) {
                vartype = unmapped;
                javaType += "[]";
                description += " array";
            }
        };
        switch (attr->typekind) {
        case TKIND_ENUM:
            vartype = VT_I4;
            description = "A " + t + " constant";
            javaType = "int";
            wrapperClass = "Integer";
            primitive = true;
            vtTag = "I4";
            defaultValue = "0";
            // The enum's name has already been copied into the description through t; the Java
            // type is a plain int and has no use for the template.
            typeTemplate.clear();
            if (array) {
                javaType += "[]";
                description += " array";
                wrapperClass.clear();
                defaultValue = "null";
            }
            break;
        case TKIND_RECORD:
            description = "A Structure: " + t;
            javaType = t;
            primitive = false;
            if (array) javaType += "[]";
            vtTag = "RECORD";
            vartype = VT_RECORD;
            defaultValue = "null";
            break;
        case TKIND_INTERFACE: reference("UNKNOWN", VT_UNKNOWN, true); break;
        case TKIND_DISPATCH: reference("DISPATCH", VT_DISPATCH, true); break;
        case TKIND_COCLASS: reference("DISPATCH", VT_DISPATCH, false); break;
        case TKIND_ALIAS:
            if (aliasDepth_ < kMaxAliasDepth) {
                // The outer array state is set aside and cleared, so that afterwards array tells
                // whether the alias itself stands for an array.
                const bool outerArray = array;
                const bool outerPointerToSafeArray = pointerToSafeArray;
                array = false;
                pointerToSafeArray = false;
                description.clear();
                ++aliasDepth_;
                // The alias target is described relative to the library that defines it, so ref is
                // passed on, not info.
                MapElemDescToJava(ref.get(), &attr->tdescAlias);
                --aliasDepth_;
                if (aliasLoop_) return;  // described once, where the chain was cut
                // An alias of an array is an array too; only an array of aliases gains "[]".
                array = array || outerArray;
                pointerToSafeArray = pointerToSafeArray || outerPointerToSafeArray;
                if (outerArray) {
                    javaType += "[]";
                    vtTag += "Array";
                    defaultValue = "null";
                    wrapperClass.clear();
                    description += " (An array of " + t + " COM typedef) ";
                } else {
                    description += " (A " + t + " COM typedef) ";
                }
                // Returns before the out handling at the end, because the nested mapping saw the
                // same out flag and has already added the holder.
                return;
            }
            // At the depth limit the chain is cut and treated as an unsupported kind. aliasLoop_
            // tells the levels above to return without adding their own text.
            Refuse(name + ": aliases nested too deep, typed Object");
            aliasLoop_ = true;
            [[fallthrough]];
        default: {
            char text[64];
            std::snprintf(text, sizeof text, "An UNSUPPORTED Tkind '%d': ", static_cast<int>(attr->typekind));
            description = text + t;
            javaType = "Object";
            primitive = false;
            vtTag = "VARIANT";
            vartype = VT_VARIANT;
            defaultValue = "null";
            break;
        }
        }
    }
    // The switch replaced javaType and vartype, and with them the holder "[]" and VT_BYREF set by
    // MapVarTypeToJava, so both are put back: an out IFoo** to a mapped interface ends as "%T[]".
    if (out && !retval) {
        javaType += "[]";
        vartype |= VT_BYREF;
        wrapperClass.clear();
    }
}

std::string CParameter::GetJavaType() const { return replaceTemplate(javaType, referencedType); }
std::string CParameter::GetTypeDescription() const { return replaceTemplate(description, referencedType); }
std::string CParameter::GetAssocGuid() const { return referencedType != nullptr ? referencedType->guid : ""; }

// Builds the name in the form Class.forName uses: "int[][]" gives "[[I", "String[]" gives
// "[Ljava.lang.String;" and a plain "String" gives "java.lang.String". The primitive flag
// describes the element, so it holds for holder arrays too.
std::string CParameter::JavaTypeSignature() const {
    std::string type = GetJavaType();
    int dimensions = 0;
    for (size_t at; (at = type.find("[]")) != std::string::npos; ++dimensions) type.erase(at, 2);
    static const std::pair<const char*, const char*> kPrimitives[] = {
        {"boolean", "Z"}, {"byte", "B"}, {"short", "S"}, {"int", "I"},
        {"long", "J"},    {"char", "C"}, {"float", "F"}, {"double", "D"},
    };
    bool primitiveCode = false;
    if (type == "String" || type == "Object") {
        type = "java.lang." + type;
    } else if (type == "void") {
        type = "java.lang.Void";
    } else if (primitive) {
        for (const auto& [java, code] : kPrimitives) {
            if (type == java) {
                type = code;
                primitiveCode = true;
            }
        }
    }
    if (dimensions == 0) return type;
    // The "L...;" wrapping belongs to class names inside an array; a primitive code stands bare.
    if (!primitiveCode) type = "L" + type + ";";
    return std::string(dimensions, '[') + type;
}

}  // namespace wrapgen
