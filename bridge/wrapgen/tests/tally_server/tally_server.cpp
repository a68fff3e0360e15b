// The tally fixture's class as an in-process server for the Linux build, where no type library
// can be read: ITally's virtual-table methods, and a hand-written IDispatch that reads each
// member's arguments and calls the same methods, raising a failed HRESULT with the object's
// error information as DISP_E_EXCEPTION, as the system's type-library dispatcher does.
#include <windows.h>

#include <zq/bstr.h>
#include <zq/com_ptr.h>
#include <zq/com_server/class_factory.h>
#include <zq/variant.h>

#include <cstdio>
#include <string>

namespace tally {

// {7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e61}
const IID IID_ITally = {0x7d1c0a10, 0x5e2b, 0x4c61, {0x9a, 0x0e, 0x2f, 0x1b, 0x3c, 0x4d, 0x5e, 0x61}};
// {7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e62}
const CLSID CLSID_Tally = {0x7d1c0a10, 0x5e2b, 0x4c61, {0x9a, 0x0e, 0x2f, 0x1b, 0x3c, 0x4d, 0x5e, 0x62}};

// The fixture's dual interface, in its declaration order (slots 7 to 18).
struct ITally : IDispatch {
    STDMETHOD(Add)(LONG a, LONG b, LONG* sum) = 0;
    STDMETHOD(Scale)(double value, double factor, double* result) = 0;
    STDMETHOD(get_Label)(BSTR* value) = 0;
    STDMETHOD(put_Label)(BSTR value) = 0;
    STDMETHOD(get_Enabled)(VARIANT_BOOL* value) = 0;
    STDMETHOD(put_Enabled)(VARIANT_BOOL value) = 0;
    STDMETHOD(Join)(BSTR left, BSTR right, BSTR* joined) = 0;
    STDMETHOD(Describe)(VARIANT value, BSTR* text) = 0;
    STDMETHOD(Bump)(LONG* value) = 0;
    STDMETHOD(Child)(BSTR label, ITally** child) = 0;
    STDMETHOD(LabelOf)(ITally* other, BSTR* label) = 0;
    STDMETHOD(Fail)(LONG code) = 0;
};

}  // namespace tally

template <>
struct zq::com::InterfaceId<tally::ITally> {
    static const IID& value() { return tally::IID_ITally; }
    using Base = IDispatch;
};

namespace tally {
namespace {

using Text = std::basic_string<OLECHAR>;

Text widen(const std::string& ascii) { return Text(ascii.begin(), ascii.end()); }
Text textOf(BSTR s) { return s != nullptr ? Text(s, SysStringLen(s)) : Text(); }
BSTR newText(const Text& text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Sets the thread's error information, which callers read after a failed HRESULT.
void raise(const char* source, const std::string& description) {
    zq::ComPtr<ICreateErrorInfo> create;
    if (FAILED(CreateErrorInfo(create.put()))) return;
    zq::Bstr wideSource = zq::Bstr::fromText(widen(source).c_str());
    zq::Bstr wideDescription = zq::Bstr::fromText(widen(description).c_str());
    create->SetSource(wideSource.get());
    create->SetDescription(wideDescription.get());
    zq::ComPtr<IErrorInfo> info;
    if (SUCCEEDED(create.queryInterface(IID_IErrorInfo, info))) SetErrorInfo(0, info.get());
}

// One member as IDispatch reaches it: its name and DISPID, the kind of call, how many
// arguments, and the call, which reads them and calls the virtual-table method.
struct Member {
    const char* name;
    DISPID id;
    WORD kind;
    UINT arguments;
    HRESULT (*call)(ITally& self, const DISPPARAMS& params, VARIANT* result);
};

// Argument i of the declaration when it has type vt; the generated wrappers pass exact types.
const VARIANT* argument(const DISPPARAMS& params, UINT i, VARTYPE vt) {
    const VARIANT* v = &params.rgvarg[params.cArgs - 1 - i];
    return v->vt == vt ? v : nullptr;
}

// The result's type, once the method has filled its value.
HRESULT typed(VARIANT* result, VARTYPE vt, HRESULT hr) {
    if (SUCCEEDED(hr)) result->vt = vt;
    return hr;
}

extern const Member kMembers[];
extern const size_t kMemberCount;

class Tally final : public zq::com::Object<ITally> {
public:
    Text label;
    VARIANT_BOOL enabled = VARIANT_FALSE;

    STDMETHODIMP Add(LONG a, LONG b, LONG* sum) override {
        if (sum == nullptr) return E_POINTER;
        *sum = static_cast<LONG>(static_cast<ULONG>(a) + static_cast<ULONG>(b));  // wraps as a Java int does
        return S_OK;
    }
    STDMETHODIMP Scale(double value, double factor, double* result) override {
        if (result == nullptr) return E_POINTER;
        *result = value * factor;
        return S_OK;
    }
    STDMETHODIMP get_Label(BSTR* value) override {
        if (value == nullptr) return E_POINTER;
        *value = newText(label);
        return S_OK;
    }
    STDMETHODIMP put_Label(BSTR value) override {
        label = textOf(value);
        return S_OK;
    }
    STDMETHODIMP get_Enabled(VARIANT_BOOL* value) override {
        if (value == nullptr) return E_POINTER;
        *value = enabled;
        return S_OK;
    }
    STDMETHODIMP put_Enabled(VARIANT_BOOL value) override {
        enabled = value;
        return S_OK;
    }
    STDMETHODIMP Join(BSTR left, BSTR right, BSTR* joined) override {
        if (joined == nullptr) return E_POINTER;
        *joined = newText(textOf(left) + textOf(right));
        return S_OK;
    }
    // "vt:value"; an object that is a tally shows its label.
    STDMETHODIMP Describe(VARIANT value, BSTR* text) override {
        if (text == nullptr) return E_POINTER;
        char number[64] = "";
        Text shown;
        switch (value.vt) {
        case VT_I4: std::snprintf(number, sizeof number, "%d", static_cast<int>(value.lVal)); break;
        case VT_R8: std::snprintf(number, sizeof number, "%g", value.dblVal); break;
        case VT_BOOL: std::snprintf(number, sizeof number, "%d", static_cast<int>(value.boolVal)); break;
        case VT_BSTR: shown = textOf(value.bstrVal); break;
        case VT_DISPATCH: {
            zq::ComPtr<ITally> other;
            zq::Bstr otherLabel;
            if (SUCCEEDED(zq::ComPtr<IDispatch>::copy(value.pdispVal).queryInterface(IID_ITally, other)) &&
                SUCCEEDED(other->get_Label(otherLabel.put())))
                shown = textOf(otherLabel.get());
            break;
        }
        default: break;
        }
        *text = newText(widen(std::to_string(value.vt) + ":" + number) + shown);
        return S_OK;
    }
    STDMETHODIMP Bump(LONG* value) override {
        if (value == nullptr) return E_POINTER;
        *value += 1;
        return S_OK;
    }
    STDMETHODIMP Child(BSTR childLabel, ITally** child) override {
        if (child == nullptr) return E_POINTER;
        zq::ComPtr<Tally> made = zq::com::make<Tally>();
        if (!made) return E_OUTOFMEMORY;
        made->label = textOf(childLabel);
        *child = made.detach();
        return S_OK;
    }
    STDMETHODIMP LabelOf(ITally* other, BSTR* otherLabel) override {
        if (other == nullptr || otherLabel == nullptr) return E_POINTER;
        return other->get_Label(otherLabel);
    }
    STDMETHODIMP Fail(LONG code) override {
        raise("TallyFixture.Tally", "refused " + std::to_string(code));
        return static_cast<HRESULT>(code);
    }

    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;  // no type library here
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return DISP_E_BADINDEX;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (names == nullptr || ids == nullptr || count == 0) return E_INVALIDARG;
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        for (size_t m = 0; m < kMemberCount; ++m) {
            if (sameName(names[0], kMembers[m].name)) {
                ids[0] = kMembers[m].id;
                return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;  // members have no named parameters
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excepInfo, UINT*) override {
        if (params == nullptr) return E_INVALIDARG;
        const Member* member = nullptr;
        for (size_t m = 0; m < kMemberCount && member == nullptr; ++m) {
            if (kMembers[m].id == id && (kMembers[m].kind & flags) != 0) member = &kMembers[m];
        }
        if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
        if (params->cArgs != member->arguments) return DISP_E_BADPARAMCOUNT;
        bool put = member->kind == DISPATCH_PROPERTYPUT;
        bool namedRight = put ? params->cNamedArgs == 1 && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT
                              : params->cNamedArgs == 0;
        if (!namedRight) return DISP_E_PARAMNOTFOUND;
        zq::Variant value;
        HRESULT hr = member->call(*this, *params, value.get());
        if (FAILED(hr) && hr != DISP_E_TYPEMISMATCH) return raised(hr, excepInfo);
        if (SUCCEEDED(hr) && result != nullptr) *result = value.release();
        return hr;
    }

private:
    static bool sameName(const OLECHAR* name, const char* ascii) {
        for (; *ascii != '\0'; ++name, ++ascii) {
            OLECHAR c = *name >= u'A' && *name <= u'Z' ? static_cast<OLECHAR>(*name + 32) : *name;
            char a = *ascii >= 'A' && *ascii <= 'Z' ? static_cast<char>(*ascii + 32) : *ascii;
            if (c != static_cast<OLECHAR>(a)) return false;
        }
        return *name == 0;
    }
    // A failed call becomes DISP_E_EXCEPTION with its code and the error information it set.
    static HRESULT raised(HRESULT hr, EXCEPINFO* excepInfo) {
        if (excepInfo == nullptr) return hr;
        excepInfo->scode = hr;
        zq::ComPtr<IErrorInfo> info;
        if (GetErrorInfo(0, info.put()) == S_OK && info) {
            info->GetSource(&excepInfo->bstrSource);
            info->GetDescription(&excepInfo->bstrDescription);
        }
        return DISP_E_EXCEPTION;
    }
};


constexpr WORD kMethod = DISPATCH_METHOD, kGet = DISPATCH_PROPERTYGET, kPut = DISPATCH_PROPERTYPUT;

const Member kMembers[] = {
    {"Add", 1, kMethod, 2, [](ITally& t, const DISPPARAMS& p, VARIANT* r) {
         const VARIANT *a = argument(p, 0, VT_I4), *b = argument(p, 1, VT_I4);
         return a && b ? typed(r, VT_I4, t.Add(a->lVal, b->lVal, &r->lVal)) : DISP_E_TYPEMISMATCH;
     }},
    {"Scale", 2, kMethod, 2, [](ITally& t, const DISPPARAMS& p, VARIANT* r) {
         const VARIANT *v = argument(p, 0, VT_R8), *f = argument(p, 1, VT_R8);
         return v && f ? typed(r, VT_R8, t.Scale(v->dblVal, f->dblVal, &r->dblVal)) : DISP_E_TYPEMISMATCH;
     }},
    {"Label", 3, kGet, 0, [](ITally& t, const DISPPARAMS&, VARIANT* r) { return typed(r, VT_BSTR, t.get_Label(&r->bstrVal)); }},
    {"Label", 3, kPut, 1, [](ITally& t, const DISPPARAMS& p, VARIANT*) {
         const VARIANT* v = argument(p, 0, VT_BSTR);
         return v ? t.put_Label(v->bstrVal) : DISP_E_TYPEMISMATCH;
     }},
    {"Enabled", 4, kGet, 0, [](ITally& t, const DISPPARAMS&, VARIANT* r) {
         return typed(r, VT_BOOL, t.get_Enabled(&r->boolVal));
     }},
    {"Enabled", 4, kPut, 1, [](ITally& t, const DISPPARAMS& p, VARIANT*) {
         const VARIANT* v = argument(p, 0, VT_BOOL);
         return v ? t.put_Enabled(v->boolVal) : DISP_E_TYPEMISMATCH;
     }},
    {"Join", 5, kMethod, 2, [](ITally& t, const DISPPARAMS& p, VARIANT* r) {
         const VARIANT *a = argument(p, 0, VT_BSTR), *b = argument(p, 1, VT_BSTR);
         return a && b ? typed(r, VT_BSTR, t.Join(a->bstrVal, b->bstrVal, &r->bstrVal)) : DISP_E_TYPEMISMATCH;
     }},
    {"Describe", 6, kMethod, 1, [](ITally& t, const DISPPARAMS& p, VARIANT* r) {
         return typed(r, VT_BSTR, t.Describe(p.rgvarg[0], &r->bstrVal));
     }},
    {"Bump", 7, kMethod, 1, [](ITally& t, const DISPPARAMS& p, VARIANT*) {
         const VARIANT* v = argument(p, 0, VT_I4 | VT_BYREF);
         return v ? t.Bump(v->plVal) : DISP_E_TYPEMISMATCH;
     }},
    {"Child", 8, kMethod, 1, [](ITally& t, const DISPPARAMS& p, VARIANT* r) {
         const VARIANT* label = argument(p, 0, VT_BSTR);
         if (label == nullptr) return DISP_E_TYPEMISMATCH;
         ITally* child = nullptr;
         HRESULT hr = t.Child(label->bstrVal, &child);
         r->pdispVal = child;
         return typed(r, VT_DISPATCH, hr);
     }},
    {"LabelOf", 9, kMethod, 1, [](ITally& t, const DISPPARAMS& p, VARIANT* r) {
         const VARIANT* v = argument(p, 0, VT_DISPATCH);
         if (v == nullptr) return DISP_E_TYPEMISMATCH;
         zq::ComPtr<ITally> other;
         if (v->pdispVal != nullptr && FAILED(zq::ComPtr<IDispatch>::copy(v->pdispVal).queryInterface(IID_ITally, other)))
             return E_NOINTERFACE;
         return typed(r, VT_BSTR, t.LabelOf(other.get(), &r->bstrVal));
     }},
    {"Fail", 10, kMethod, 1, [](ITally& t, const DISPPARAMS& p, VARIANT*) {
         const VARIANT* v = argument(p, 0, VT_I4);
         return v ? t.Fail(v->lVal) : DISP_E_TYPEMISMATCH;
     }},
};
const size_t kMemberCount = sizeof kMembers / sizeof kMembers[0];

const zq::com::ClassEntry kClasses[] = {{&CLSID_Tally, zq::com::createClassFactory<Tally>}};

}  // namespace
}  // namespace tally

EXTERN_C __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    return zq::com::getClassObject(tally::kClasses, clsid, riid, object);
}

EXTERN_C __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return zq::com::canUnloadNow(); }
