// A COM object for script clients that writes down every IDispatch call it receives (the
// DISPPARAMS as sent) and answers as the Java test object Calc does, so that the answers a
// script saw can be compared with what Java gives for the same calls. The recording goes
// to the file named by ZQ_RECORDING, appended.
#include <windows.h>

#include <cstdio>
#include <string>

#include <zq/com_server/class_factory.h>
#include <zq/com_server/registrar.h>
#include <zq/variant.h>

#include "../dispatch_text.h"

namespace {

using zq::calltext::answer;
using zq::calltext::hex;
using zq::calltext::value;

// {4F2A8C61-7D3B-4E19-A0C5-9B8E7D6C5A41}
const CLSID kClsidRecorder = {0x4F2A8C61, 0x7D3B, 0x4E19, {0xA0, 0xC5, 0x9B, 0x8E, 0x7D, 0x6C, 0x5A, 0x41}};
HMODULE recorderModule;

// The members, with the DISPIDs the Java object gives them.
const char* const kNames[] = {"", "Twice", "Value", "Join", "Fail"};

void append(const std::string& text) {
    char path[MAX_PATH * 4] = {};
    if (GetEnvironmentVariableA("ZQ_RECORDING", path, sizeof path) == 0) return;
    if (FILE* f = std::fopen(path, "ab")) {
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
}

std::string recorded(const char* name, WORD flags, const DISPPARAMS& params) {
    std::string out = std::string("invoke ") + name + " flags=" + std::to_string(flags) + " named=";
    for (UINT i = 0; i < params.cNamedArgs; ++i) out += (i ? "," : "") + std::to_string(params.rgdispidNamedArgs[i]);
    if (params.cNamedArgs == 0) out += "-";
    out += "\n";
    for (UINT i = 0; i < params.cArgs; ++i) {
        const VARIANT& arg = params.rgvarg[i];
        if (V_VT(&arg) == (VT_BYREF | VT_VARIANT)) {
            out += "arg " + hex(V_VT(&arg)) + "\nref " + hex(V_VT(V_VARIANTREF(&arg))) + " " +
                   value(*V_VARIANTREF(&arg)) + "\n";
        } else {
            out += "arg " + hex(V_VT(&arg)) + " " + value(arg) + "\n";
        }
    }
    return out;
}

class Recorder final : public zq::com::Object<IDispatch> {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        *info = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
        if (count != 1) return DISP_E_UNKNOWNNAME;
        for (DISPID id = 1; id < static_cast<DISPID>(sizeof kNames / sizeof kNames[0]); ++id) {
            if (lstrcmpiW(names[0], std::wstring(kNames[id], kNames[id] + strlen(kNames[id])).c_str()) == 0) {
                ids[0] = id;
                return S_OK;
            }
        }
        return DISP_E_UNKNOWNNAME;
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excepInfo,
                        UINT*) override {
        if (id < 1 || id > 4) return DISP_E_MEMBERNOTFOUND;
        std::string text = recorded(kNames[id], flags, *params);
        VARIANT none;
        VariantInit(&none);
        EXCEPINFO noInfo{};
        if (excepInfo != nullptr) *excepInfo = EXCEPINFO{};
        HRESULT hr = answerCall(id, flags, *params, result != nullptr ? result : &none,
                                excepInfo != nullptr ? excepInfo : &noInfo);
        append(text + "=> " + answer(kNames[id], hr, result != nullptr ? *result : none, *params,
                                     excepInfo != nullptr ? *excepInfo : noInfo) + "\n");
        return hr;
    }

private:
    // What the Java test object answers: Twice doubles a by-reference number, Value is a
    // property, Join joins its arguments in call order (missing ones left out), Fail fails.
    HRESULT answerCall(DISPID id, WORD flags, const DISPPARAMS& params, VARIANT* result, EXCEPINFO* exc) {
        VariantInit(result);
        switch (id) {
        case 1: {
            if (params.cArgs < 1) return S_OK;
            VARIANT* x = &params.rgvarg[0];
            if (V_VT(x) == (VT_BYREF | VT_VARIANT)) x = V_VARIANTREF(x);
            if (V_VT(x) == (VT_BYREF | VT_I4)) {
                *static_cast<LONG*>(V_BYREF(x)) *= 2;
            } else if (x != &params.rgvarg[0] && SUCCEEDED(VariantChangeType(x, x, 0, VT_I4))) {
                V_I4(x) *= 2;
            }
            return S_OK;
        }
        case 2:
            if ((flags & DISPATCH_PROPERTYPUT) != 0) return VariantCopyInd(value_.put(), &params.rgvarg[0]);
            return VariantCopy(result, value_.get());
        case 3: {
            std::wstring joined;
            for (UINT i = params.cArgs; i-- > 0;) {
                zq::Variant text;
                if (V_VT(&params.rgvarg[i]) == VT_ERROR) continue;
                if (SUCCEEDED(VariantChangeType(text.get(), &params.rgvarg[i], 0, VT_BSTR))) joined += V_BSTR(text.get());
            }
            V_VT(result) = VT_BSTR;
            V_BSTR(result) = SysAllocString(joined.c_str());
            return S_OK;
        }
        default:
            exc->scode = static_cast<SCODE>(0x80070005);
            exc->bstrSource = SysAllocString(L"CalcSource");
            exc->bstrDescription = SysAllocString(L"it failed");
            return DISP_E_EXCEPTION;
        }
    }

    zq::Variant value_;
};

const zq::com::ClassEntry classes[] = {{&kClsidRecorder, zq::com::createClassFactory<Recorder>}};

#define RECORDER_CLSID "{4F2A8C61-7D3B-4E19-A0C5-9B8E7D6C5A41}"
const zq::com::RegistrarScript script = {
    1,
    {
        {"CLSID\\" RECORDER_CLSID, "call recorder", {}, true, true},
        {"CLSID\\" RECORDER_CLSID "\\InprocServer32", "%MODULE%", {{"ThreadingModel", "Both"}}, false, true},
        {"CLSID\\" RECORDER_CLSID "\\ProgID", "ZqTest.Recorder", {}, false, true},
        {"ZqTest.Recorder", "call recorder", {}, true, true},
        {"ZqTest.Recorder\\CLSID", RECORDER_CLSID, {}, false, true},
    },
};

std::string modulePath() {
    char name[MAX_PATH * 4] = {};
    GetModuleFileNameA(recorderModule, name, sizeof name);
    return name;
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) recorderModule = instance;
    return TRUE;
}

STDAPI DllCanUnloadNow() { return zq::com::canUnloadNow(); }

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    return zq::com::getClassObject(classes, clsid, riid, object);
}

STDAPI DllRegisterServer() { return zq::com::registerScript(HKEY_CLASSES_ROOT, script, modulePath()); }

STDAPI DllUnregisterServer() { return zq::com::unregisterScript(HKEY_CLASSES_ROOT, script); }
