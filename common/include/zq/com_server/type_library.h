// Registration of the type library a server carries as its resource 1. The Linux build
// has no type-library registry: there both calls do nothing.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

#include "../com_ptr.h"

namespace zq::com {

#ifdef _WIN32
// Registers or unregisters the type library carried in the module file at a given path. Both
// Windows calls load it first into a ComPtr, which releases it on every return, and pass the first
// failing HRESULT back to the caller.
inline std::wstring widenPath(const std::string& path) { return std::wstring(path.begin(), path.end()); }

inline HRESULT registerTypeLibrary(const std::string& modulePath) {
    ComPtr<ITypeLib> library;
    std::wstring path = widenPath(modulePath);
    // REGKIND_NONE only loads the library, so the registry is not touched until RegisterTypeLib
    // runs below.
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put());
    if (FAILED(hr)) return hr;
    // Keeps what precedes the last backslash, as the help folder: C:\app\x.dll gives C:\app.
    std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
    return RegisterTypeLib(library.get(), path.data(), folder.data());
}

inline HRESULT unregisterTypeLibrary(const std::string& modulePath) {
    ComPtr<ITypeLib> library;
    HRESULT hr = LoadTypeLibEx(widenPath(modulePath).c_str(), REGKIND_NONE, library.put());
    if (FAILED(hr)) return hr;
    TLIBATTR* attributes = nullptr;
    hr = library->GetLibAttr(&attributes);
    if (FAILED(hr)) return hr;
    hr = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum, attributes->lcid,
                           attributes->syskind);
    // The attributes belong to the library and go back through it, after their last use and also
    // when unregistering failed, since hr is returned later.
    library->ReleaseTLibAttr(attributes);
    return hr;
}
#else
inline HRESULT registerTypeLibrary(const std::string&) { return S_OK; }
inline HRESULT unregisterTypeLibrary(const std::string&) { return S_OK; }
#endif

}  // namespace zq::com
