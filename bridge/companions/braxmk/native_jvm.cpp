// Native (out-of-process) mode: the JVM process entered its JVM object in the running
// object table under the `uuid` of its key and wrote an objref display name beside it.
#include <objbase.h>
#include <oleauto.h>
#include <zq/bridge_registry.h>
#include <zq/com_ptr.h>

#include <string>

#include "bind_display_name.h"
#include "connection_modes.h"
#include "log.h"

namespace braxmk {

IUnknown* connectToNativeOutOfProcJvm(HKEY jvmKey) {
    const char context[] = "BraxoniaMoniker:connectToNativeOutOfProcJvm";
    zq::bridge::ReadResult uuid = zq::bridge::readValue(jvmKey, zq::bridge::uuidValue);
    if (logReturned(context, "RegQueryValueEx on uuid", static_cast<unsigned long>(uuid.status), !uuid.ok())) {
        return nullptr;
    }
    CLSID clsid{};
    RPC_STATUS converted = UuidFromStringA(reinterpret_cast<RPC_CSTR>(uuid.text.data()), &clsid);
    if (converted != RPC_S_OK) {
        // Nothing can be running under it; the object reference may still reach the JVM.
        writeLog(context, "uuid '%s' is not a GUID", uuid.text.c_str());
        logFailure(context, static_cast<unsigned long>(converted));
        return ConnectToNativeOutOfProcJvm2(jvmKey);
    }
    zq::ComPtr<IUnknown> object;
    HRESULT hr = GetActiveObject(clsid, nullptr, object.put());
    if (logReturned(context, "GetActiveObject", static_cast<unsigned long>(hr), FAILED(hr) || !object)) {
        return ConnectToNativeOutOfProcJvm2(jvmKey);
    }
    zq::ComPtr<IUnknown> jvm;
    hr = object->QueryInterface(IID_IBraxoniaJvm2, jvm.putVoid());
    object.reset();
    if (logReturned(context, "QueryInterface", static_cast<unsigned long>(hr), FAILED(hr) || !jvm)) return nullptr;
    return jvm.detach();
}

IUnknown* ConnectToNativeOutOfProcJvm2(HKEY jvmKey) {
    const char context[] = "BraxoniaMoniker:ConnectToNativeOutOfProcJvm2";
    zq::bridge::ReadResult objref = zq::bridge::readValue(jvmKey, zq::bridge::objrefValue);
    if (logReturned(context, "RegQueryValueEx on objref", static_cast<unsigned long>(objref.status), !objref.ok())) {
        return nullptr;
    }
    zq::ComPtr<IBindCtx> bindContext;
    HRESULT hr = CreateBindCtx(0, bindContext.put());
    if (logReturned(context, "CreateBindCtx", static_cast<unsigned long>(hr), FAILED(hr))) return nullptr;
    writeLog(context, "Display name is %s", objref.text.c_str());
    writeLog(context, "Calling MkParseDisplayName");
    return parseAndBindJvm(context, bindContext.get(), objref.text);
}

}  // namespace braxmk
