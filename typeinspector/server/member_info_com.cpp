/*
 * Each query reads one field of the CMethod or CProperty that entry() finds and passes it to a
 * result helper, which checks the out-parameter and converts the value. InterfaceInfoCOM has to
 * call attach before a client sees the object, because entry() points into that owner's
 * description.
 */
#include "member_info_com.h"

#include "../model/model_text.h"
#include "result_values.h"

namespace typeinspector {

// {5C3E8A41-7B2D-4E19-9F06-2A8D4B1C6E71}, {5C3E8A42-...}: private to this module.
const IID MethodInfoCOM::ownObjectId = {0x5C3E8A41, 0x7B2D, 0x4E19, {0x9F, 0x06, 0x2A, 0x8D, 0x4B, 0x1C, 0x6E, 0x71}};
const IID VARInfoCOM::ownObjectId = {0x5C3E8A42, 0x7B2D, 0x4E19, {0x9F, 0x06, 0x2A, 0x8D, 0x4B, 0x1C, 0x6E, 0x71}};

STDMETHODIMP MethodInfoCOM::getName(BSTR* name) { return textResult(entry().name, name); }
// The upper 16 bits carry the invoke kind, so a plain method has INVOKE_FUNC << 16 there.
STDMETHODIMP MethodInfoCOM::getFlag(LONG* flag) { return integerResult(entry().invokeWord, flag); }
STDMETHODIMP MethodInfoCOM::getParams(VARIANT* params) { return integerArrayResult(entry().parameterTypeWords, params); }
STDMETHODIMP MethodInfoCOM::asString(BSTR* text) { return textResult(methodText(entry()), text); }
STDMETHODIMP MethodInfoCOM::getReturnType(LONG* returnType) { return integerResult(entry().returnTypeWord, returnType); }
// These codes are not shifted: a VT_I4 parameter gives 3 here, while its getParams word has 3 in
// the upper half.
STDMETHODIMP MethodInfoCOM::getJParams(VARIANT* params) {
    return integerArrayResult(entry().parameterJavaTypeCodes, params);
}
STDMETHODIMP MethodInfoCOM::getJReturnType(LONG* returnType) {
    return integerResult(entry().returnJavaTypeCode, returnType);
}
STDMETHODIMP MethodInfoCOM::getDefaultValues(VARIANT* values) { return defaultValuesResult(entry().defaultValues, values); }

STDMETHODIMP VARInfoCOM::getName(BSTR* name) { return textResult(entry().name, name); }
STDMETHODIMP VARInfoCOM::getFlag(LONG* flag) { return integerResult(entry().typeWord, flag); }
STDMETHODIMP VARInfoCOM::asString(BSTR* text) { return textResult(propertyText(entry()), text); }
STDMETHODIMP VARInfoCOM::getJFlag(LONG* flag) { return integerResult(entry().javaTypeCode, flag); }

}  // namespace typeinspector
