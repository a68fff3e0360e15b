// The test IDispatch server as an in-process server, for creation through the registry.
#include <windows.h>

#include "test_dispatch_server.h"

EXTERN_C __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    if (clsid != zq::testcom::CLSID_TestDispatchServer) {
        *object = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return zq::testcom::testDispatchServerFactory()->QueryInterface(riid, object);
}
