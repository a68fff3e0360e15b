// typeinspector's exports and entry point.
#include <windows.h>
#include <zq/com_server/class_factory.h>
#include <zq/com_server/module.h>

#include <initguid.h>

#include "com_interfaces.h"

#include "interface_info_com.h"
#include "korba_viewer.h"
#include "member_info_com.h"
#include "module_state.h"
#include "registration.h"

namespace {

// The widl header declares the coclass names in the global namespace too.
const zq::com::ClassEntry classes[] = {
    {&CLSID_KorbaViewer, zq::com::createClassFactory<typeinspector::KorbaViewer>},
    {&CLSID_InterfaceInfoCOM, zq::com::createClassFactory<typeinspector::InterfaceInfoCOM>},
    {&CLSID_MethodInfoCOM, zq::com::createClassFactory<typeinspector::MethodInfoCOM>},
    {&CLSID_VARInfoCOM, zq::com::createClassFactory<typeinspector::VARInfoCOM>},
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Only process attach and detach are handled, so the calls for each new thread are turned
        // off.
        DisableThreadLibraryCalls(instance);
        typeinspector::processAttach(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        // Windows passes a non-null reserved pointer when the process is ending and null on
        // FreeLibrary, which is the case where cached references are released.
        typeinspector::processDetach(reserved != nullptr);
    }
    return TRUE;
}

// Answers S_FALSE while an object or a server lock is outstanding.
STDAPI DllCanUnloadNow() { return zq::com::canUnloadNow(); }

// A class identifier that is not in the table gets no factory from this module.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    return zq::com::getClassObject(classes, clsid, riid, object);
}

// Relies on DllMain having stored the path at load, as that path is what gets registered.
STDAPI DllRegisterServer() { return typeinspector::registerServer(typeinspector::modulePath()); }

STDAPI DllUnregisterServer() { return typeinspector::unregisterServer(typeinspector::modulePath()); }
