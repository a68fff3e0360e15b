// Class objects of the process and the creation functions over them. A class object
// registered with CoRegisterClassObject serves every creation in the process; the Global
// Interface Table is built in. Servers on other machines are out of reach here.
#include <map>
#include <mutex>
#include <string>

#include <windows.h>

#include <msxml2.h>

#include "global_interface_table.h"
#include "xml_document_class.h"

namespace {

// Every registration serves until it is revoked, whatever its REGCLS flags: they only
// matter to other processes, and there are none here.
struct Registration {
    CLSID clsid;
    IUnknown* factory;
    DWORD context;
};

struct ClassTable {
    std::mutex lock;
    std::map<DWORD, Registration> byCookie;
    DWORD nextCookie = 1;
};

ClassTable& classTable() {
    static ClassTable* table = new ClassTable();  // outlives every static destructor
    return *table;
}

constexpr HRESULT kServerUnavailable = HRESULT_FROM_WIN32(1722);  // RPC_S_SERVER_UNAVAILABLE

typedef HRESULT(WINAPI* DllGetClassObjectFn)(REFCLSID, REFIID, LPVOID*);

// The in-process server named by HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32. The
// module stays loaded: objects it made may outlive any count we could keep.
HRESULT inprocServerClassObject(REFCLSID clsid, REFIID riid, void** object) {
    OLECHAR wide[40];
    if (StringFromGUID2(clsid, wide, 40) == 0) return REGDB_E_CLASSNOTREG;
    std::string path = "CLSID\\";
    for (int i = 0; wide[i] != 0; ++i) path += static_cast<char>(wide[i]);
    path += "\\InprocServer32";
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return REGDB_E_CLASSNOTREG;
    }
    char module[MAX_PATH + 1] = {};
    DWORD size = MAX_PATH;
    DWORD type = 0;
    LONG status = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(module), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || module[0] == 0) {
        return REGDB_E_CLASSNOTREG;
    }
    HMODULE loaded = LoadLibraryA(module);
    if (loaded == nullptr) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
    auto entry = reinterpret_cast<DllGetClassObjectFn>(
        reinterpret_cast<void*>(GetProcAddress(loaded, "DllGetClassObject")));
    if (entry == nullptr) return CO_E_ERRORINDLL;
    return entry(clsid, riid, object);
}

// A counted reference to the registered class object, or null.
IUnknown* findRegistered(REFCLSID clsid, DWORD context) {
    ClassTable& table = classTable();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto& [cookie, r] : table.byCookie) {
        // A local-server registration serves in-process requests as well.
        DWORD serves = r.context;
        if ((serves & CLSCTX_LOCAL_SERVER) != 0) serves |= CLSCTX_INPROC_SERVER;
        if (r.clsid != clsid || (serves & context) == 0) continue;
        r.factory->AddRef();
        return r.factory;
    }
    return nullptr;
}

}  // namespace

EXTERN_C HRESULT WINAPI CoRegisterClassObject(REFCLSID clsid, LPUNKNOWN factory, DWORD context, DWORD flags,
                                              LPDWORD cookie) {
    if (factory == nullptr || cookie == nullptr) return E_INVALIDARG;
    ClassTable& table = classTable();
    std::lock_guard<std::mutex> guard(table.lock);
    factory->AddRef();
    *cookie = table.nextCookie++;
    table.byCookie[*cookie] = Registration{clsid, factory, context};
    return S_OK;
}

EXTERN_C HRESULT WINAPI CoRevokeClassObject(DWORD cookie) {
    IUnknown* factory = nullptr;
    {
        ClassTable& table = classTable();
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.byCookie.find(cookie);
        if (it == table.byCookie.end()) return E_INVALIDARG;
        factory = it->second.factory;
        table.byCookie.erase(it);
    }
    factory->Release();  // outside the lock: the factory may call back into COM
    return S_OK;
}

EXTERN_C HRESULT WINAPI CoGetClassObject(REFCLSID clsid, DWORD context, COSERVERINFO* server, REFIID riid,
                                         LPVOID* object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    if (server != nullptr && server->pwszName != nullptr) return kServerUnavailable;
    if (IUnknown* factory = findRegistered(clsid, context)) {
        HRESULT hr = factory->QueryInterface(riid, object);
        factory->Release();
        return hr;
    }
    if (clsid == CLSID_StdGlobalInterfaceTable && (context & CLSCTX_INPROC_SERVER) != 0) {
        return zqplat::globalInterfaceTableClassObject(riid, object);
    }
    if (clsid == CLSID_DOMDocument30 && (context & CLSCTX_INPROC_SERVER) != 0) {
        return zqplat::xmlDocumentClassObject(riid, object);
    }
    if ((context & CLSCTX_INPROC_SERVER) != 0) return inprocServerClassObject(clsid, riid, object);
    return REGDB_E_CLASSNOTREG;
}

EXTERN_C HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID riid,
                                         LPVOID* object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    hr = factory->CreateInstance(outer, riid, object);
    factory->Release();
    return hr;
}

EXTERN_C HRESULT WINAPI CoCreateInstanceEx(REFCLSID clsid, LPUNKNOWN outer, DWORD context, COSERVERINFO* server,
                                           DWORD count, MULTI_QI* results) {
    if (count == 0 || results == nullptr) return E_INVALIDARG;
    for (DWORD i = 0; i < count; ++i) {
        results[i].pItf = nullptr;
        results[i].hr = E_NOINTERFACE;
    }
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, server, IID_IClassFactory, reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    IUnknown* created = nullptr;
    hr = factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&created));
    factory->Release();
    if (FAILED(hr)) return hr;
    DWORD answered = 0;
    for (DWORD i = 0; i < count; ++i) {
        results[i].hr = created->QueryInterface(*results[i].pIID, reinterpret_cast<void**>(&results[i].pItf));
        if (SUCCEEDED(results[i].hr)) ++answered;
    }
    created->Release();
    if (answered == count) return S_OK;
    return answered == 0 ? E_NOINTERFACE : CO_S_NOTALLINTERFACES;
}
