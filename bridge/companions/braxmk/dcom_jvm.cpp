// DCOM mode: the JVM's own DCOM server at its binding, reached through the bootstrap
// OBJREF without an activation request.
#include <objbase.h>
#include <zq/bridge_registry.h>
#include <zq/com_ptr.h>

#include <algorithm>
#include <vector>

#include "bind_display_name.h"
#include "bootstrap_objref.h"
#include "connection_modes.h"
#include "log.h"

namespace braxmk {

IUnknown* connectToDCOMJvm(HKEY jvmKey) {
    const char context[] = "BraxoniaMoniker:connectToDCOMJvm";
    zq::bridge::ReadResult binding = zq::bridge::readValue(jvmKey, zq::bridge::bindingValue);
    if (logReturned(context, "RegQueryValueEx on binding", static_cast<unsigned long>(binding.status),
                    !binding.ok())) {
        return nullptr;
    }
    // The binding is translated in place, so the lines below show the dotted form.
    std::vector<char> bindingText(4096, '\0');
    std::copy(binding.text.begin(), binding.text.end(), bindingText.begin());  // at most 4094 characters
    std::vector<char> displayName(4096, '\0');
    if (!createMonikerDisplayName(displayName.data(), displayName.size(), bindingText.data(), bindingText.size())) {
        return nullptr;  // logged by the builder
    }
    zq::ComPtr<IBindCtx> bindContext;
    HRESULT hr = CreateBindCtx(0, bindContext.put());
    writeLog(context, "CreateBindCtx returned 0x%x and stringBinding '%s'", static_cast<unsigned>(hr),
             bindingText.data());
    if (FAILED(hr)) {
        logFailure(context, static_cast<unsigned long>(hr));
        return nullptr;
    }
    IUnknown* jvm = parseAndBindJvm(context, bindContext.get(), displayName.data());
    if (jvm == nullptr) return nullptr;
    // Never balanced: the proxy of a DCOM-mode JVM object stays alive until the process ends.
    for (int i = 0; i < 4; ++i) jvm->AddRef();
    return jvm;
}

}  // namespace braxmk
