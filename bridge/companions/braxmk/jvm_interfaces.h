// BraxMk's COM identities and the interfaces its binds call.
#pragma once

#include <windows.h>
#include <oleauto.h>
#include <zq/com_server/object.h>

namespace braxmk {

// {41C6FBB0-17AE-11D3-B481-204C4F4F5020}
inline const CLSID CLSID_BraxoniaMoniker = {0x41C6FBB0, 0x17AE, 0x11D3, {0xB4, 0x81, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20}};
// {3AF65302-2027-11D3-B4A7-204C4F4F5020}
inline const CLSID CLSID_BraxoniaClassFactory = {
    0x3AF65302, 0x2027, 0x11D3, {0xB4, 0xA7, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20}};
// {5A5D2990-2194-11D3-B4AA-204C4F4F5020}
inline const IID IID_IBraxoniaClassFactory = {
    0x5A5D2990, 0x2194, 0x11D3, {0xB4, 0xAA, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20}};
// {652F3880-2C14-11D4-B75F-204C4F4F5020}
inline const IID IID_IBraxoniaJvm2 = {0x652F3880, 0x2C14, 0x11D4, {0xB7, 0x5F, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20}};
// {CCBD71C6-405E-4A0F-95F9-F0E679B2972D}: no methods; asking for it detaches the calling thread.
inline const IID IID_IBraxoniaDetach = {0xCCBD71C6, 0x405E, 0x4A0F, {0x95, 0xF9, 0xF0, 0xE6, 0x79, 0xB2, 0x97, 0x2D}};

// Sent to getRef and written to the log by DllGetClassObject.
inline constexpr char versionText[] = "BraxMK DllGetClassObject 64.00";

// The Java side's JVM object.
struct IBraxoniaJvm2 : IDispatch {
    STDMETHOD(newInstance)(BSTR jvmId, BSTR javaClass, IDispatch** res) PURE;
    STDMETHOD(getRef)(BSTR jvmId, BSTR dllPath, BSTR versionStr, long dllHandle, IBraxoniaJvm2** res) PURE;
};

struct IBraxoniaClassFactory : IDispatch {
    STDMETHOD(setClsid)(BSTR clsid) PURE;
};

// The reconnect errors: the JVM's process went away or its objects became invalid.
inline bool isServerUnavailable(HRESULT hr) { return (static_cast<DWORD>(hr) & 0xFFFF) == 1722; }
inline bool isReconnectError(HRESULT hr) {
    return isServerUnavailable(hr) || static_cast<DWORD>(hr) == 0x80010113  // RPC_E_INVALID_IPID
           || static_cast<DWORD>(hr) == 0x80010114;                          // RPC_E_INVALID_OBJECT
}

}  // namespace braxmk

namespace zq::com {
template <>
struct InterfaceId<IParseDisplayName> {
    static const IID& value() { return IID_IParseDisplayName; }
};
template <>
struct InterfaceId<IMoniker> {
    static const IID& value() { return IID_IMoniker; }
};
template <>
struct InterfaceId<braxmk::IBraxoniaClassFactory> {
    static const IID& value() { return braxmk::IID_IBraxoniaClassFactory; }
    using Base = IDispatch;
};
template <>
struct InterfaceId<braxmk::IBraxoniaJvm2> {
    static const IID& value() { return braxmk::IID_IBraxoniaJvm2; }
    using Base = IDispatch;
};
}  // namespace zq::com
