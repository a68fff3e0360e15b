/*
 * A table of registry scripts, one per class, drives both directions: registering writes each
 * script and then the type library, and unregistering removes them in the same order. The two
 * differ in how they treat errors, as one stops at the first and the other goes on.
 */
#include "registration.h"

#include <zq/com_server/registrar.h>
#include <zq/com_server/type_library.h>

namespace typeinspector {

namespace {

using zq::com::RegistrarScript;

// Written under each class's TypeLib key, where COM clients look up the library that describes the
// class, so it has to stay equal to that library's own identifier.
#define TYPEINSPECTOR_TYPE_LIBRARY "{068C8094-4502-40A5-BE4F-D22493AC5765}"

// One class's script: its two ProgIDs and its class key (replaced and removed whole).
#define TYPEINSPECTOR_CLASS_SCRIPT(id, N, G)                                                          \
    {                                                                                                 \
        id, {                                                                                         \
            {"typeinspector." N ".1", N " Class", {}, false, true},                                   \
            {"typeinspector." N ".1\\CLSID", G, {}, false, true},                                     \
            {"typeinspector." N, N " Class", {}, false, true},                                        \
            {"typeinspector." N "\\CLSID", G, {}, false, true},                                       \
            {"typeinspector." N "\\CurVer", "typeinspector." N ".1", {}, false, true},                \
            {"CLSID\\" G, N " Class", {}, true, true},                                                \
            {"CLSID\\" G "\\ProgID", "typeinspector." N ".1", {}, false, true},                       \
            {"CLSID\\" G "\\VersionIndependentProgID", "typeinspector." N, {}, false, true},          \
            {"CLSID\\" G "\\Programmable", nullptr, {}, false, true},                                 \
            {"CLSID\\" G "\\InprocServer32", "%MODULE%", {{"ThreadingModel", "Apartment"}}, false, true}, \
            {"CLSID\\" G "\\TypeLib", TYPEINSPECTOR_TYPE_LIBRARY, {}, false, true},                   \
        }                                                                                             \
    }

// The first row, for example, yields the ProgIDs typeinspector.KorbaViewer.1 and
// typeinspector.KorbaViewer, the second pointing to the first through CurVer. The identifiers are
// plain text here, so they must be kept equal to the CLSID constants that the class table and
// makeOwnObject use.
const RegistrarScript scripts[] = {
    TYPEINSPECTOR_CLASS_SCRIPT(101, "KorbaViewer", "{F74F7C81-E3B7-4974-95C6-E487390CCE48}"),
    TYPEINSPECTOR_CLASS_SCRIPT(102, "InterfaceInfoCOM", "{9993258B-70E7-41B1-A104-A627451B3E6F}"),
    TYPEINSPECTOR_CLASS_SCRIPT(103, "MethodInfoCOM", "{CE04602F-2C7C-4167-8C45-A1B8D55218BC}"),
    // The class VARInfoCOM is registered under this name.
    TYPEINSPECTOR_CLASS_SCRIPT(104, "PropInfoCOM", "{7F1484E6-0340-4EE8-A00D-B7A6E1D93213}"),
};

}  // namespace

HRESULT registerServer(const std::string& modulePath) {
    for (const RegistrarScript& script : scripts) {
        HRESULT hr = zq::com::registerScript(HKEY_CLASSES_ROOT, script, modulePath);
        // Later classes and the type library are not attempted after a failure.
        if (FAILED(hr)) return hr;
    }
    return zq::com::registerTypeLibrary(modulePath);
}

HRESULT unregisterServer(const std::string& modulePath) {
    HRESULT result = S_OK;
    for (const RegistrarScript& script : scripts) {
        HRESULT hr = zq::com::unregisterScript(HKEY_CLASSES_ROOT, script);
        // Only the first error is kept while the loop goes on, so one bad key does not leave the
        // rest registered. If scripts 102 and 104 both fail, the caller gets the error of 102.
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    HRESULT hr = zq::com::unregisterTypeLibrary(modulePath);
    return SUCCEEDED(result) ? hr : result;
}

}  // namespace typeinspector
