// BraxMk's exports and entry point.
#include <windows.h>
#include <zq/com_server/dll_entry.h>
#include <zq/com_server/module.h>

#include "get_class_object.h"
#include "module_state.h"
#include "registration.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
#ifdef _WIN32
        // Turns off the thread notifications, which the code below ignores anyway.
        DisableThreadLibraryCalls(instance);
#endif
        braxmk::processAttach(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        braxmk::processDetach();
    }
    return TRUE;  // nothing at load makes BraxMk refuse to load
}

ZQ_DLL_ENTRY_POINT(DllMain)

STDAPI DllCanUnloadNow() { return zq::com::canUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    return braxmk::getClassObject(clsid, riid, object);
}

STDAPI DllRegisterServer() { return braxmk::registerServer(braxmk::modulePath()); }

STDAPI DllUnregisterServer() { return braxmk::unregisterServer(braxmk::modulePath()); }
