#include "registration.h"

#include <oleauto.h>
#include <zq/bridge_registry.h>
#include <zq/com_server/registrar.h>

#include <string>

namespace braxmk {

namespace {

using zq::com::RegistrarScript;

const char monikerClassKey[] = "CLSID\\{41C6FBB0-17AE-11D3-B481-204C4F4F5020}";
const char factoryClassKey[] = "CLSID\\{3AF65302-2027-11D3-B4A7-204C4F4F5020}";

// The moniker class (script 102).
const RegistrarScript monikerScript = {
    102,
    {
        {"BraxMk.BraxoniaMoniker.1", "BraxoniaMoniker Class", {}, false, true},
        {"BraxMk.BraxoniaMoniker.1\\CLSID", zq::bridge::monikerClsid, {}, false, true},
        {"BraxMk.BraxoniaMoniker", "BraxoniaMoniker Class", {}, false, true},
        {"BraxMk.BraxoniaMoniker\\CLSID", zq::bridge::monikerClsid, {}, false, true},
        {monikerClassKey, "BraxoniaMoniker Class", {}, true, true},
        {"CLSID\\{41C6FBB0-17AE-11D3-B481-204C4F4F5020}\\ProgID", "BraxMk.BraxoniaMoniker.1", {}, false, true},
        {"CLSID\\{41C6FBB0-17AE-11D3-B481-204C4F4F5020}\\VersionIndependentProgID", "BraxMk.BraxoniaMoniker", {},
         false, true},
        {"CLSID\\{41C6FBB0-17AE-11D3-B481-204C4F4F5020}\\InprocServer32", "%MODULE%", {{"ThreadingModel", "both"}},
         false, true},
    },
};

// The class-factory class (script 104).
const RegistrarScript factoryScript = {
    104,
    {
        {"BraxMk.BraxoniaClassFactory.1", "BraxoniaClassFactory Class", {}, false, true},
        {"BraxMk.BraxoniaClassFactory.1\\CLSID", zq::bridge::classFactoryClsid, {}, false, true},
        {"BraxMk.BraxoniaClassFactory", "BraxoniaClassFactory Class", {}, false, true},
        {"BraxMk.BraxoniaClassFactory\\CLSID", zq::bridge::classFactoryClsid, {}, false, true},
        {factoryClassKey, "BraxoniaClassFactory Class", {}, true, true},
        {"CLSID\\{3AF65302-2027-11D3-B4A7-204C4F4F5020}\\ProgID", "BraxMk.BraxoniaClassFactory.1", {}, false, true},
        {"CLSID\\{3AF65302-2027-11D3-B4A7-204C4F4F5020}\\VersionIndependentProgID", "BraxMk.BraxoniaClassFactory",
         {}, false, true},
        {"CLSID\\{3AF65302-2027-11D3-B4A7-204C4F4F5020}\\InprocServer32", "%MODULE%",
         {{"ThreadingModel", "both"}}, false, true},
    },
};

#ifdef _WIN32
// BRAXMKLib, type-library resource 1 of the module.
const GUID braxmkLibId = {0x41C6FBA1, 0x17AE, 0x11D3, {0xB4, 0x81, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20}};

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }

HRESULT registerTypeLibrary(const std::string& modulePath) {
    ITypeLib* library = nullptr;
    std::wstring path = wide(modulePath);
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    hr = RegisterTypeLib(library, path.data(), folder.data());
    library->Release();
    return hr;
}

HRESULT unregisterTypeLibrary(const std::string& modulePath) {
    ITypeLib* library = nullptr;
    HRESULT hr = LoadTypeLibEx(wide(modulePath).c_str(), REGKIND_NONE, &library);
    if (FAILED(hr)) return hr;
    TLIBATTR* attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (SUCCEEDED(hr)) {
        hr = UnRegisterTypeLib(braxmkLibId, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                               attributes->syskind);
        library->ReleaseTLibAttr(attributes);
    }
    library->Release();
    return hr;
}
#else
// The Linux build carries no type library: the layer has no type-library registry.
HRESULT registerTypeLibrary(const std::string&) { return S_OK; }
HRESULT unregisterTypeLibrary(const std::string&) { return S_OK; }
#endif

}  // namespace

HRESULT registerServer(const std::string& modulePath) {
    for (const RegistrarScript* script : {&monikerScript, &factoryScript}) {
        HRESULT hr = zq::com::registerScript(HKEY_CLASSES_ROOT, *script, modulePath);
        if (FAILED(hr)) return hr;
    }
    return registerTypeLibrary(modulePath);
}

HRESULT unregisterServer(const std::string& modulePath) {
    HRESULT result = S_OK;
    for (const RegistrarScript* script : {&monikerScript, &factoryScript}) {
        HRESULT hr = zq::com::unregisterScript(HKEY_CLASSES_ROOT, *script);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    HRESULT hr = unregisterTypeLibrary(modulePath);
    return SUCCEEDED(result) ? hr : result;
}

}  // namespace braxmk
