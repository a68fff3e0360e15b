#include "class_factory.h"

#include <zq/ansi_text.h>
#include <zq/bridge_registry.h>
#include <zq/bstr.h>
#include <zq/registry_key.h>

#include <cstdio>
#include <string>
#include <vector>

#include "log.h"

namespace braxmk {

namespace {

const char setClsidContext[] = "BraxoniaClassFactory::setClsid";
const char setClsidResults[] = "BraxoniaClassFactory:setClsid";
constexpr DISPID setClsidId = 1;

bool sameNameIgnoringCase(const OLECHAR* name, const char* ascii) {
    for (; *name != 0 && *ascii != '\0'; ++name, ++ascii) {
        OLECHAR a = *name >= 'A' && *name <= 'Z' ? static_cast<OLECHAR>(*name + 32) : *name;
        char b = *ascii >= 'A' && *ascii <= 'Z' ? static_cast<char>(*ascii + 32) : *ascii;
        if (a != static_cast<OLECHAR>(b)) return false;
    }
    return *name == 0 && *ascii == '\0';
}

}  // namespace

STDMETHODIMP BraxoniaClassFactory::CreateInstance(IUnknown*, REFIID riid, void** out) {
    const char context[] = "BraxoniaClassFactory:CreateInstance";
    writeLog(context, "Called");
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (!moniker_) return E_INVALIDARG;  // setClsid never succeeded
    HRESULT hr = moniker_->BindToObject(bindContext_.get(), nullptr, riid, out);
    writeLog(context, "BindToObject returned 0x%x", static_cast<unsigned>(hr));
    if (hr == S_OK) return S_OK;
    logFailure(context, static_cast<unsigned long>(hr));
    return E_INVALIDARG;
}

STDMETHODIMP BraxoniaClassFactory::setClsid(BSTR clsid) {
    writeLog(setClsidContext, "Called");
    std::vector<char> keyText(4096, '\0');  // at most 4095 characters
    std::snprintf(keyText.data(), keyText.size(), "%s\\%s\\%s", zq::bridge::rootPathUpper, zq::bridge::clsidsKey,
                  zq::bstrToAnsi(clsid).c_str());
    writeLog(setClsidContext, "%s", keyText.data());

    zq::UniqueHkey key;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyText.data(), 0, KEY_QUERY_VALUE, key.put());
    zq::bridge::ReadResult value;
    if (status == ERROR_SUCCESS) value = zq::bridge::readValue(key.get(), nullptr, clsidMappingBufferSize);
    if (status == ERROR_SUCCESS) status = value.status;
    writeLog(setClsidResults, "RegQueryValue returned 0x%x", static_cast<unsigned>(status));
    if (status != ERROR_SUCCESS) {
        logFailure(setClsidResults, static_cast<unsigned long>(status));
        return HRESULT_FROM_WIN32(static_cast<unsigned long>(status));
    }

    HRESULT hr = CreateBindCtx(0, bindContext_.put());
    writeLog(setClsidResults, "CreateBindCtx returned 0x%x", static_cast<unsigned>(hr));
    if (FAILED(hr)) {
        logFailure(setClsidResults, static_cast<unsigned long>(hr));
        return hr;
    }

    writeLog(setClsidContext, "Display name is %s", value.text.c_str());
    writeLog(setClsidContext, "Calling MkParseDisplayName");
    zq::Bstr displayName(zq::toBstr(value.text));
    ULONG eaten = 0;
    hr = MkParseDisplayName(bindContext_.get(), displayName.get() != nullptr ? displayName.get() : OLESTR(""), &eaten,
                            moniker_.put());
    writeLog(setClsidResults, "MkParseDisplayName returned 0x%x", static_cast<unsigned>(hr));
    if (FAILED(hr)) logFailure(setClsidResults, static_cast<unsigned long>(hr));
    return hr;
}

STDMETHODIMP BraxoniaClassFactory::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP BraxoniaClassFactory::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info != nullptr) *info = nullptr;
    return DISP_E_BADINDEX;
}

STDMETHODIMP BraxoniaClassFactory::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    if (names == nullptr || ids == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        bool known = i == 0 && names[0] != nullptr && sameNameIgnoringCase(names[0], "setClsid");
        ids[i] = known ? setClsidId : DISPID_UNKNOWN;
        if (!known) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

STDMETHODIMP BraxoniaClassFactory::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                          EXCEPINFO*, UINT* argumentError) {
    if (id != setClsidId) return DISP_E_MEMBERNOTFOUND;
    if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
    if (params == nullptr || params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    if (params->cNamedArgs != 0) return DISP_E_NONAMEDARGS;
    const VARIANT& argument = params->rgvarg[0];
    if (argument.vt != VT_BSTR) {
        if (argumentError != nullptr) *argumentError = 0;
        return DISP_E_TYPEMISMATCH;
    }
    HRESULT hr = setClsid(argument.bstrVal);
    if (result != nullptr) VariantInit(result);
    return hr;
}

}  // namespace braxmk
