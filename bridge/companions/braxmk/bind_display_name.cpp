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
    writeLog(context, "MkParseDisplayName returned 0x%x", static_cast<unsigned>(hr));
    if (FAILED(hr) || !moniker) {
        logFailure(context, static_cast<unsigned long>(hr));
        return nullptr;
    }
    IUnknown* jvm = nullptr;
    hr = moniker->BindToObject(bindContext, nullptr, IID_IBraxoniaJvm2, reinterpret_cast<void**>(&jvm));
    writeLog(context, "BindToObject returned 0x%x", static_cast<unsigned>(hr));
    if (FAILED(hr) || jvm == nullptr) {
        if (jvm != nullptr) jvm->Release();
        logFailure(context, static_cast<unsigned long>(hr));
        return nullptr;
    }
    return jvm;
}

}  // namespace braxmk
