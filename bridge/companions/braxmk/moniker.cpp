#include "moniker.h"

#include <zq/ansi_text.h>

#include <vector>

#include "bind.h"
#include "log.h"

namespace braxmk {

namespace {

HRESULT unimplemented(const char* context) {
    writeLog(context, "Unimplemented");
    return E_NOTIMPL;
}

}  // namespace

STDMETHODIMP BraxoniaMoniker::ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** out) {
    const char context[] = "BraxMk:ParseDisplayName";
    writeLog(context, "Called");
    if (out == nullptr || eaten == nullptr) return E_POINTER;
    *out = nullptr;
    std::vector<char> text(displayNameBufferSize, '\0');
    // A name that does not fit the buffer converts to nothing and has no colon.
    if (name != nullptr &&
        WideCharToMultiByte(CP_ACP, 0, name, -1, text.data(), displayNameBufferSize, nullptr, nullptr) == 0) {
        text[0] = '\0';
    }
    std::string converted(text.data());
    size_t colon = converted.find(':');
    if (colon == std::string::npos) {
        writeLog(context, "DisplayName does not conatin colon. DisplayName= %s", converted.c_str());  // kept as written
        return E_INVALIDARG;
    }
    *eaten = static_cast<ULONG>(converted.size());
    jvmNameText_ = converted.substr(0, colon);
    javaClassText_ = converted.substr(colon + 1);
    jvmName_.reset(zq::toBstr(jvmNameText_));
    javaClass_.reset(zq::toBstr(javaClassText_));
    AddRef();
    *out = this;
    return S_OK;
}

STDMETHODIMP BraxoniaMoniker::BindToObject(IBindCtx*, IMoniker*, REFIID riid, void** out) {
    return bindJavaObject(jvmName_.get(), javaClass_.get(), riid, out);
}

STDMETHODIMP BraxoniaMoniker::BindToStorage(IBindCtx*, IMoniker*, REFIID, void**) {
    return unimplemented("BraxMk:BindToStorage");
}
STDMETHODIMP BraxoniaMoniker::Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker**) {
    return unimplemented("BraxoniaMoniker:Reduce");
}
STDMETHODIMP BraxoniaMoniker::ComposeWith(IMoniker*, BOOL, IMoniker**) {
    return unimplemented("BraxoniaMoniker:ComposeWith");
}
STDMETHODIMP BraxoniaMoniker::Enum(BOOL, IEnumMoniker**) { return unimplemented("BraxoniaMoniker:Enum"); }
STDMETHODIMP BraxoniaMoniker::IsEqual(IMoniker*) { return unimplemented("BraxoniaMoniker:IsEqual"); }
STDMETHODIMP BraxoniaMoniker::Hash(DWORD*) { return unimplemented("BraxoniaMoniker:Hash"); }
STDMETHODIMP BraxoniaMoniker::IsRunning(IBindCtx*, IMoniker*, IMoniker*) {
    return unimplemented("BraxoniaMoniker:IsRunning");
}
STDMETHODIMP BraxoniaMoniker::GetTimeOfLastChange(IBindCtx*, IMoniker*, FILETIME*) {
    return unimplemented("BraxoniaMoniker:GetTimeOfLastChange");
}
STDMETHODIMP BraxoniaMoniker::Inverse(IMoniker**) { return unimplemented("BraxoniaMoniker:Inverse"); }
STDMETHODIMP BraxoniaMoniker::CommonPrefixWith(IMoniker*, IMoniker**) {
    return unimplemented("BraxoniaMoniker:CommonPrefixWith");
}
STDMETHODIMP BraxoniaMoniker::RelativePathTo(IMoniker*, IMoniker**) {
    return unimplemented("BraxoniaMoniker:RelativePathTo");
}
STDMETHODIMP BraxoniaMoniker::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR*) {
    return unimplemented("BraxoniaMoniker:GetDisplayName");
}
STDMETHODIMP BraxoniaMoniker::ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG*, IMoniker**) {
    return unimplemented("BraxoniaMoniker:ParseDisplayName");
}
STDMETHODIMP BraxoniaMoniker::IsSystemMoniker(DWORD*) { return unimplemented("BraxoniaMoniker:IsSystemMoniker"); }

}  // namespace braxmk
