// Display names: "objref:..." binds to an object of this process; "ProgID:rest" is handed
// whole to the IParseDisplayName of the ProgID's class object, or of a new object of the
// class when its class object does not parse.
#include <string>

#include "moniker_base.h"

namespace zqplat {
HRESULT parseObjrefDisplayName(const OleText& name, ULONG* eaten, IMoniker** moniker);
}

namespace {

// ProgIDs are ASCII; anything else cannot name a registry key here.
bool asciiName(LPCOLESTR text, size_t length, std::string& out) {
    out.clear();
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == 0 || text[i] > 0x7F) return false;
        out += static_cast<char>(text[i]);
    }
    return !out.empty();
}

}  // namespace

EXTERN_C HRESULT WINAPI CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
    if (progId == nullptr || clsid == nullptr) return E_INVALIDARG;
    *clsid = GUID_NULL;
    std::string name;
    if (!asciiName(progId, std::char_traits<char16_t>::length(progId), name)) return CO_E_CLASSSTRING;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, (name + "\\CLSID").c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return CO_E_CLASSSTRING;
    }
    char text[40] = {};
    DWORD size = sizeof text - 1;
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return CO_E_CLASSSTRING;
    OLECHAR wide[40] = {};
    for (size_t i = 0; i < sizeof text && text[i] != 0; ++i) wide[i] = static_cast<OLECHAR>(text[i]);
    return SUCCEEDED(CLSIDFromString(wide, clsid)) ? S_OK : CO_E_CLASSSTRING;
}

EXTERN_C HRESULT WINAPI MkParseDisplayName(IBindCtx* bc, LPCOLESTR name, ULONG* eaten, IMoniker** moniker) {
    if (eaten == nullptr || moniker == nullptr) return E_INVALIDARG;
    *eaten = 0;
    *moniker = nullptr;
    if (bc == nullptr || name == nullptr) return E_INVALIDARG;
    zqplat::OleText text(name);
    size_t colon = text.find(u':');
    if (colon == zqplat::OleText::npos || colon == 0) return MK_E_CANTOPENFILE;
    if (zqplat::sameNameIgnoringCase(text.substr(0, colon), u"objref")) {
        return zqplat::parseObjrefDisplayName(text, eaten, moniker);
    }
    // A name that no ProgID claims would be a file name, and there is no such file.
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(text.substr(0, colon).c_str(), &clsid))) return MK_E_CANTOPENFILE;
    // The class object parses, or else a new object of the class does.
    IParseDisplayName* parser = nullptr;
    if (FAILED(CoGetClassObject(clsid, CLSCTX_ALL, nullptr, IID_IParseDisplayName,
                                reinterpret_cast<void**>(&parser))) &&
        FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IParseDisplayName,
                                reinterpret_cast<void**>(&parser)))) {
        return MK_E_SYNTAX;
    }
    HRESULT hr = parser->ParseDisplayName(bc, const_cast<LPOLESTR>(name), eaten, moniker);
    parser->Release();
    return hr;
}

EXTERN_C HRESULT WINAPI CoGetObject(LPCWSTR name, BIND_OPTS* options, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    IBindCtx* bc = nullptr;
    HRESULT hr = CreateBindCtx(0, &bc);
    if (FAILED(hr)) return hr;
    if (options != nullptr) hr = bc->SetBindOptions(options);
    IMoniker* moniker = nullptr;
    ULONG eaten = 0;
    if (SUCCEEDED(hr)) hr = MkParseDisplayName(bc, name, &eaten, &moniker);
    if (SUCCEEDED(hr)) {
        hr = moniker->BindToObject(bc, nullptr, riid, object);
        moniker->Release();
    }
    bc->Release();
    return hr;
}
