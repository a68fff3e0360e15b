#include "registration.h"

#include <zq/com_server/registrar.h>
#include <zq/com_server/type_library.h>

namespace wrapgenui {

namespace {

using zq::com::RegistrarScript;

#define WRAPGEN_CLSID "{3896C9F1-9C8F-431A-9325-ABC7A6CF433E}"
#define WRAPGEN_CLASS_KEY "CLSID\\" WRAPGEN_CLSID

const RegistrarScript script = {
    101,
    {
        {"Wrapgen.Generator.1", "WrapGen Class", {}, false, true},
        {"Wrapgen.Generator.1\\CLSID", WRAPGEN_CLSID, {}, false, true},
        {"Wrapgen.Generator", "WrapGen Class", {}, false, true},
        {"Wrapgen.Generator\\CLSID", WRAPGEN_CLSID, {}, false, true},
        {"Wrapgen.Generator\\CurVer", "Wrapgen.Generator.1", {}, false, true},
        {WRAPGEN_CLASS_KEY, "WrapGen Class", {{"AppID", "{F4EBCAD5-2F1A-4AC8-86FF-8810F9923BBE}"}}, true, true},
        {WRAPGEN_CLASS_KEY "\\ProgID", "Wrapgen.Generator.1", {}, false, true},
        {WRAPGEN_CLASS_KEY "\\VersionIndependentProgID", "Wrapgen.Generator", {}, false, true},
        {WRAPGEN_CLASS_KEY "\\Programmable", nullptr, {}, false, true},
        {WRAPGEN_CLASS_KEY "\\LocalServer32", "%MODULE%", {}, false, true},
        {WRAPGEN_CLASS_KEY "\\TypeLib", "{B1CCD4BE-96EF-4117-8634-136CC4207492}", {}, false, true},
    },
};

// A path with a space is quoted, so that COM never starts a program named by its first words.
std::string commandPath(const std::string& modulePath) {
    return modulePath.find(' ') == std::string::npos ? modulePath : "\"" + modulePath + "\"";
}

}  // namespace

HRESULT RegisterServer(const std::string& modulePath) {
    const HRESULT hr = zq::com::registerScript(HKEY_CLASSES_ROOT, script, commandPath(modulePath));
    if (FAILED(hr)) return hr;
    return zq::com::registerTypeLibrary(modulePath);
}

HRESULT UnregisterServer(const std::string& modulePath) {
    const HRESULT library = zq::com::unregisterTypeLibrary(modulePath);
    const HRESULT keys = zq::com::unregisterScript(HKEY_CLASSES_ROOT, script);
    return FAILED(library) ? library : keys;
}

}  // namespace wrapgenui
