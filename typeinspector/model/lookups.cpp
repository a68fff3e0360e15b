/*
 * Finds the ITypeInfo of a class or a live object and hands it to buildInterfaceInfo.
 * infoForClassId and infoForProgId each look up the name they lack and meet in infoFromClassId,
 * which creates an instance and asks its IDispatch; infoFromDispatch starts from an object the
 * caller already has. Identifiers pass between these steps as text. COM must be initialised on the
 * calling thread before a class can be created.
 */
#include "lookups.h"

#include <rpc.h>
#include <zq/com_ptr.h>
#include <zq/task_memory.h>
#include <zq/unique_resource.h>

#include "ansi_text.h"
#include "build_model.h"
#include "type_info_parts.h"

namespace typeinspector {

namespace {

// RpcStringFreeA wants the address of the pointer and nulls it; here that is the parameter, a
// local copy.
void freeRpcText(RPC_CSTR text) { RpcStringFreeA(&text); }
using RpcText = zq::UniqueResource<RPC_CSTR, freeRpcText>;

// Only the bare 36-character form parses; braces do not.
bool parseUuid(const std::string& text, GUID& id) {
    // UuidFromStringA takes a non-const pointer, so it gets a copy of the caller's text.
    std::string copy = text;
    return UuidFromStringA(reinterpret_cast<RPC_CSTR>(copy.data()), &id) == RPC_S_OK;
}

// Type information 0 is the one that describes the IDispatch interface itself.
zq::ComPtr<ITypeInfo> dispatchTypeInfo(IDispatch* object) {
    zq::ComPtr<ITypeInfo> info;
    if (object == nullptr || FAILED(object->GetTypeInfo(0, LOCALE_SYSTEM_DEFAULT, info.put()))) return nullptr;
    return info;
}

}  // namespace

std::string uuidText(const GUID& id) {
    RpcText text;
    GUID copy = id;
    if (UuidToStringA(&copy, text.put()) != RPC_S_OK || !text) return {};
    return reinterpret_cast<const char*>(text.get());
}

// The identifier text comes from the GUID in the object's type attributes, and the ProgID stays
// empty because none is looked up.
std::unique_ptr<CInterface> infoFromDispatch(IDispatch* object) {
    zq::ComPtr<ITypeInfo> info = dispatchTypeInfo(object);
    if (!info) return nullptr;
    std::string classIdText;
    {
        TypeInfoPart<TYPEATTR> attributes(info.get());
        if (FAILED(info->GetTypeAttr(attributes.put())) || !attributes) return nullptr;
        classIdText = uuidText(attributes->guid);
    }
    return buildInterfaceInfo(info.get(), std::string(), classIdText);
}

// This starts a real instance of the class, in process, local or remote, so the server's own code
// runs. A class without IDispatch gives null.
std::unique_ptr<CInterface> infoFromClassId(const std::string& progId, const std::string& classIdText) {
    GUID clsid;
    if (!parseUuid(classIdText, clsid)) return nullptr;
    zq::ComPtr<IUnknown> object;
    const DWORD anyServer = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
    if (FAILED(CoCreateInstance(clsid, nullptr, anyServer, IID_IUnknown, object.putVoid()))) return nullptr;
    zq::ComPtr<IDispatch> dispatch;
    if (FAILED(object.queryInterface(IID_IDispatch, dispatch))) return nullptr;
    zq::ComPtr<ITypeInfo> info = dispatchTypeInfo(dispatch.get());
    if (!info) return nullptr;
    return buildInterfaceInfo(info.get(), progId, classIdText);
}

std::unique_ptr<CInterface> infoForClassId(const std::string& classIdText) {
    GUID clsid;
    if (!parseUuid(classIdText, clsid)) return nullptr;
    // A class with no registered ProgID is still described, with an empty ProgID.
    return infoFromClassId(progIdForClassIdText(classIdText), classIdText);
}

std::unique_ptr<CInterface> infoForProgId(const std::string& progId) {
    // An unregistered ProgID gives an empty identifier text, which does not parse, so the result
    // is null.
    return infoFromClassId(progId, clsidTextForProgId(progId));
}

std::string clsidTextForProgId(const std::string& progId) {
    // Widened byte by byte.
    std::basic_string<OLECHAR> wide;
    // Going through unsigned char avoids sign extension: the byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (unsigned char c : progId) wide += static_cast<OLECHAR>(c);
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(wide.c_str(), &clsid))) return {};
    return uuidText(clsid);
}

std::string progIdForClassIdText(const std::string& classIdText) {
    GUID clsid;
    if (!parseUuid(classIdText, clsid)) return {};
    LPOLESTR progId = nullptr;
    if (FAILED(ProgIDFromCLSID(clsid, &progId))) return {};
    // ProgIDFromCLSID allocates the text with the COM task allocator; the owner frees it after
    // toAnsi has made its copy.
    zq::TaskMemPtr owner(progId);
    return toAnsi(progId);
}

}  // namespace typeinspector
