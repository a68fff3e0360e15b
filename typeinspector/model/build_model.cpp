/*
 * Walks one ITypeInfo and copies what it says into a CInterface. buildInterfaceInfo takes the
 * member counts from the type attributes and asks describeVariable and describeFunction for each
 * index; those pack every type into a type word by way of unwrap and derive the Java type code
 * from that word. The blocks the type information lends are held by TypeInfoPart and returned at
 * the end of its scope, so whatever the model keeps must be copied before then. A member whose
 * description cannot be read is skipped and the rest are still described.
 */
#include "build_model.h"

#include <zq/bstr.h>

#include "ansi_text.h"
#include "type_info_parts.h"
#include "type_words.h"

namespace typeinspector {

namespace {

// A member without a readable name stays in the model under the empty name.
std::string memberName(ITypeInfo* info, MEMBERID id) {
    zq::Bstr name;
    if (FAILED(info->GetDocumentation(id, name.put(), nullptr, nullptr, nullptr))) return {};
    return bstrToAnsi(name.get());
}

// Packs the unwrapped type with the element's flags: a VT_BSTR (8) marked in (1) becomes
// 0x00080001.
std::int32_t typeWordOf(const ELEMDESC& element) {
    return typeWord(unwrap(element.tdesc), element.paramdesc.wParamFlags);
}

std::unique_ptr<CProperty> describeVariable(ITypeInfo* info, UINT index) {
    TypeInfoPart<VARDESC> variable(info);
    if (FAILED(info->GetVarDesc(index, variable.put())) || !variable) return nullptr;
    auto property = std::make_unique<CProperty>();
    property->name = memberName(info, variable->memid);
    property->typeWord = typeWordOf(variable->elemdescVar);
    property->javaTypeCode = javaTypeCode(property->typeWord);
    return property;
}

std::unique_ptr<CMethod> describeFunction(ITypeInfo* info, UINT index) {
    TypeInfoPart<FUNCDESC> function(info);
    if (FAILED(info->GetFuncDesc(index, function.put())) || !function) return nullptr;
    auto method = std::make_unique<CMethod>();
    method->name = memberName(info, function->memid);
    method->parameterCount = function->cParams;
    // The invoke word borrows the type word's layout: a property get (2) with function flags 0
    // becomes 0x00020000.
    method->invokeWord = typeWord(static_cast<std::uint16_t>(function->invkind), function->wFuncFlags);
    method->returnTypeWord = typeWordOf(function->elemdescFunc);
    method->returnJavaTypeCode = javaTypeCode(method->returnTypeWord);
    for (SHORT i = 0; i < function->cParams; ++i) {
        const ELEMDESC& parameter = function->lprgelemdescParam[i];
        std::int32_t word = typeWordOf(parameter);
        method->parameterTypeWords.push_back(word);
        method->parameterJavaTypeCodes.push_back(javaTypeCode(word));
        const USHORT flags = parameter.paramdesc.wParamFlags;
        // pparamdescex has a meaning only with the has-default flag, so the flags are tested
        // before the pointer is followed. A parameter skipped here still has its entries in the
        // two type lists, so defaultValues can be shorter than they are and its indexes are not
        // parameter indexes.
        if ((flags & kOptional) == 0 || (flags & kHasDefault) == 0 || parameter.paramdesc.pparamdescex == nullptr) {
            continue;
        }
        // The original belongs to the FUNCDESC and goes back with it. Changing a value to the type
        // it already has copies it into a VARIANT the model owns.
        const VARIANT& original = parameter.paramdesc.pparamdescex->varDefaultValue;
        auto copy = std::make_unique<CDefaultValue>();
        // A value that cannot be copied is left out.
        if (SUCCEEDED(VariantChangeType(copy->value.get(), const_cast<VARIANT*>(&original), 0, V_VT(&original)))) {
            method->defaultValues.push_back(std::move(copy));
        }
    }
    return method;
}

}  // namespace

// Follows at most two pointers, then one SAFEARRAY and a pointer beneath it, then one C array to
// its element type. A pointer to a SAFEARRAY of VT_BSTR goes VT_PTR, VT_SAFEARRAY, VT_BSTR and
// gives 8; a third pointer in a row is not followed and gives VT_PTR. The result does not show
// which levels were passed.
VARTYPE unwrap(const TYPEDESC& type) {
    const TYPEDESC* t = &type;
    if (t->vt == VT_PTR && t->lptdesc != nullptr) {
        t = t->lptdesc;
        if (t->vt == VT_PTR && t->lptdesc != nullptr) t = t->lptdesc;
    }
    if (t->vt == VT_SAFEARRAY && t->lptdesc != nullptr) {
        t = t->lptdesc;
        if (t->vt == VT_PTR && t->lptdesc != nullptr) t = t->lptdesc;
    }
    if (t->vt == VT_CARRAY && t->lpadesc != nullptr) t = &t->lpadesc->tdescElem;
    return t->vt;
}

std::unique_ptr<CInterface> buildInterfaceInfo(ITypeInfo* info, const std::string& progId,
                                               const std::string& classIdText) {
    if (info == nullptr) return nullptr;
    auto description = std::make_unique<CInterface>();
    description->classIdText = classIdText;
    description->progId = progId;
    WORD variables = 0;
    WORD functions = 0;
    {
        // Only the two counts are needed, so the block ends here and the attributes are returned
        // before any member is read.
        TypeInfoPart<TYPEATTR> attributes(info);
        if (FAILED(info->GetTypeAttr(attributes.put())) || !attributes) return nullptr;
        variables = attributes->cVars;
        functions = attributes->cFuncs;
    }
    for (UINT i = 0; i < variables; ++i) {
        if (auto property = describeVariable(info, i)) description->properties.push_back(std::move(property));
    }
    for (UINT i = 0; i < functions; ++i) {
        if (auto method = describeFunction(info, i)) description->methods.push_back(std::move(method));
    }
    return description;
}

}  // namespace typeinspector
