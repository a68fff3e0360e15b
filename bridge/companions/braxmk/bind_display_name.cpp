/*
 * Turns a display name into a JVM object with two COM calls that share the caller's bind context.
 */
#include "bind_display_name.h"

#include <zq/com_ptr.h>

#include <vector>

#include "connection_modes.h"
#include "log.h"

namespace braxmk {

IUnknown* parseAndBindJvm(const char* context, IBindCtx* bindContext, const std::string& displayName) {
    std::vector<OLECHAR> wide(displayName.begin(), displayName.end());  // objref names are ASCII
    wide.push_back(0);
    zq::ComPtr<IMoniker> moniker;
    ULONG eaten = 0;
    HRESULT hr = MkParseDisplayName(bindContext, wide.data(), &eaten, moniker.put());
    // A success code that comes with a null moniker counts as a failure too.
    if (logReturned(context, "MkParseDisplayName", static_cast<unsigned long>(hr), FAILED(hr) || !moniker)) {
        return nullptr;
    }
    zq::ComPtr<IUnknown> jvm;
    hr = moniker->BindToObject(bindContext, nullptr, IID_IBraxoniaJvm2, jvm.putVoid());
    if (logReturned(context, "BindToObject", static_cast<unsigned long>(hr), FAILED(hr) || !jvm)) return nullptr;
    // Hands the reference over to the caller, so the smart pointer does not release it.
    return jvm.detach();
}

}  // namespace braxmk
