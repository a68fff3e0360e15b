#include "generator_object.h"

#include <oleauto.h>
#include <zq/bstr.h>
#include <zq/variant.h>

#include <mutex>

#include "dialog_session.h"
#include "program_texts.h"
#include "wrapgen/text.h"
#include "wrapgen/typelib_registry.h"

namespace wrapgenui {

namespace {

constexpr HRESULT kCallFailed = static_cast<HRESULT>(0x80010105);

zq::Variant textVariant(const std::string& text) {
    const std::basic_string<OLECHAR> wide = wrapgen::toUtf16(text);
    zq::Variant value;
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
    return value;
}

}  // namespace

ITypeInfo* ServerTypeInfo(REFGUID id) {
    static std::mutex lock;
    static ITypeLib* library = nullptr;  // kept for the life of the process
    std::lock_guard<std::mutex> guard(lock);
    if (library == nullptr) {
        wchar_t self[MAX_PATH * 2] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
        if (FAILED(LoadTypeLibEx(self, REGKIND_NONE, &library))) return nullptr;
    }
    ITypeInfo* info = nullptr;
    return SUCCEEDED(library->GetTypeInfoOfGuid(id, &info)) ? info : nullptr;
}

GeneratorObject::GeneratorObject()
    : messages_(zq::com::make<ConnectionPoint>(DIID_DWrapGenEvents, this)),
      code_(zq::com::make<ConnectionPoint>(DIID_DCodeGeneratedEvents, this)) {
    ClientScope scope(state_);
    generator_ = std::make_unique<wrapgen::CProxyGenerator>(this);
    LoadGenerationTexts(generator_->Texts());
}

GeneratorObject::~GeneratorObject() {
    dialog_.reset();
    if (messages_) messages_->ContainerGone();
    if (code_) code_->ContainerGone();
}

template <typename Work>
HRESULT GeneratorObject::call(Work work) {
    HRESULT hr = S_OK;
    std::vector<Event> raised;
    {
        ClientScope scope(state_);
        try {
            work();
        } catch (...) {
            hr = kCallFailed;
        }
        raised.swap(raised_);
    }
    for (Event& event : raised) {
        std::vector<zq::Variant> arguments;
        if (event.code) {
            arguments.push_back(textVariant(event.first));
            arguments.push_back(textVariant(event.second));
            code_->Fire(arguments);
        } else {
            zq::Variant kind;
            kind->vt = VT_I1;
            kind->cVal = static_cast<CHAR>(event.kind);
            arguments.push_back(std::move(kind));
            arguments.push_back(textVariant(event.first));
            arguments.push_back(textVariant(event.second));
            messages_->Fire(arguments);
        }
    }
    return hr;
}

void GeneratorObject::Message(signed char kind, std::string text, std::string detail) {
    raised_.push_back({false, kind, std::move(text), std::move(detail)});
}

void GeneratorObject::CodeGenerated(std::string fileName, std::string text) {
    raised_.push_back({true, 0, std::move(fileName), std::move(text)});
}

STDMETHODIMP GeneratorObject::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
}

STDMETHODIMP GeneratorObject::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    *info = ServerTypeInfo(IID_IGenerator);
    return *info != nullptr ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

STDMETHODIMP GeneratorObject::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    zq::ComPtr<ITypeInfo> info = zq::ComPtr<ITypeInfo>::attach(ServerTypeInfo(IID_IGenerator));
    if (!info) return TYPE_E_ELEMENTNOTFOUND;
    return DispGetIDsOfNames(info.get(), names, count, ids);
}

STDMETHODIMP GeneratorObject::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                     EXCEPINFO* exception, UINT* argumentError) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    zq::ComPtr<ITypeInfo> info = zq::ComPtr<ITypeInfo>::attach(ServerTypeInfo(IID_IGenerator));
    if (!info) return TYPE_E_ELEMENTNOTFOUND;
    return DispInvoke(static_cast<IGenerator*>(this), info.get(), id, flags, params, result, exception,
                      argumentError);
}

STDMETHODIMP GeneratorObject::SetOption(LONG id, VARIANT value) {
    // A script hands a variable by reference; the option takes its value.
    zq::Variant direct;
    if (FAILED(VariantCopyInd(direct.get(), &value))) return kCallFailed;
    return call([&] { generator_->SetOption(id, *direct.get()); });
}

STDMETHODIMP GeneratorObject::Generate(BSTR typeLib, BSTR package, BSTR outputDir) {
    return call([&] {
        generator_->Generate(wrapgen::toUtf8(typeLib), wrapgen::toUtf8(package), wrapgen::toUtf8(outputDir));
    });
}

STDMETHODIMP GeneratorObject::AddTypelibPackage(BSTR typeLib, BSTR package) {
    return call([&] { wrapgen::AddTypelibPackage(wrapgen::toUtf8(typeLib), wrapgen::toUtf8(package)); });
}

STDMETHODIMP GeneratorObject::AddExternalTypelib(BSTR typeLib, BSTR package, BSTR outputDir) {
    return call([&] {
        const std::string path = wrapgen::toUtf8(typeLib);
        wrapgen::AddTypelibPackage(path, wrapgen::toUtf8(package));
        wrapgen::AddTypelibOutputDir(path, wrapgen::toUtf8(outputDir));
    });
}

STDMETHODIMP GeneratorObject::SetWriteToDisk(LONG toDisk) {
    return call([&] { generator_->SetWriteToDisk(toDisk != 0); });
}

STDMETHODIMP GeneratorObject::ShowDialog(LONG show) {
    if (!dialog_) dialog_ = std::make_unique<DialogSession>();
    return dialog_->Show(show != 0) ? S_OK : kCallFailed;
}

STDMETHODIMP GeneratorObject::RunDialog() {
    if (!dialog_) dialog_ = std::make_unique<DialogSession>();
    return dialog_->Run() ? S_OK : kCallFailed;
}

STDMETHODIMP GeneratorObject::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (points == nullptr) return E_POINTER;
    std::vector<zq::ComPtr<IConnectionPoint>> list{zq::ComPtr<IConnectionPoint>::copy(messages_.get()),
                                                   zq::ComPtr<IConnectionPoint>::copy(code_.get())};
    *points = zq::com::make<ConnectionPointList>(std::move(list)).detach();
    return *points != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP GeneratorObject::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    ConnectionPoint* found = IsEqualIID(riid, DIID_DWrapGenEvents)        ? messages_.get()
                             : IsEqualIID(riid, DIID_DCodeGeneratedEvents) ? code_.get()
                                                                           : nullptr;
    if (found == nullptr) return CONNECT_E_NOCONNECTION;
    found->AddRef();
    *point = found;
    return S_OK;
}

STDMETHODIMP GeneratorObject::GetClassInfo(ITypeInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = ServerTypeInfo(CLSID_WrapGen);
    return *info != nullptr ? S_OK : TYPE_E_ELEMENTNOTFOUND;
}

}  // namespace wrapgenui
