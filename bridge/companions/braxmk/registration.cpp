/*
 * Writes and removes the registry entries through which COM finds the moniker and the class
 * factory, and registers the type library. Both directions walk the same two static tables,
 * moniker first, then hand the type library to its own step. Registering stops at the first
 * failure, while unregistering carries on through every step and reports the first failure it met.
 */
#include "registration.h"

#include <oleauto.h>
#include <zq/bridge_registry.h>
#include <zq/com_server/registrar.h>
#include <zq/com_server/type_library.h>

#include <string>

namespace braxmk {

namespace {

using zq::com::RegistrarScript;

// The subkey rows of the script spell this GUID out again, so a change here has to be repeated in
// them.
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

}  // namespace

// Nothing is rolled back here: if script 104 fails, script 102 stays registered and the type
// library step is not reached.
HRESULT registerServer(const std::string& modulePath) {
    for (const RegistrarScript* script : {&monikerScript, &factoryScript}) {
        HRESULT hr = zq::com::registerScript(HKEY_CLASSES_ROOT, *script, modulePath);
        if (FAILED(hr)) return hr;
    }
    return zq::com::registerTypeLibrary(modulePath);
}

HRESULT unregisterServer(const std::string& modulePath) {
    HRESULT result = S_OK;
    for (const RegistrarScript* script : {&monikerScript, &factoryScript}) {
        HRESULT hr = zq::com::unregisterScript(HKEY_CLASSES_ROOT, *script);
        // Only the first failure is kept, so a later one cannot hide it and one script's failure
        // does not stop the next.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    HRESULT hr = zq::com::unregisterTypeLibrary(modulePath);
    // The type library's own result counts only when both scripts succeeded.
    return SUCCEEDED(result) ? hr : result;
}

}  // namespace braxmk
