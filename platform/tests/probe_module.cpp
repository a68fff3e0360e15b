// A module for the loader cases (one exported function) and for in-process server cases:
// DllGetClassObject serves one class whose class object also parses display names.
#include <windows.h>

// Gives a loader one plain export that returns 42, and gives COM a class to find in-process.
// DllGetClassObject hands out a static class object, whose CreateInstance hands out one static
// ProbeObject, while its other interface turns a display name into an item moniker. Both objects
// live in static storage, so their reference counts are constants and Release frees nothing.
EXTERN_C __declspec(dllexport) int WINAPI zq_probe_answer() { return 42; }

// {2E7B3C10-55AA-4F61-9C1D-7A8B9C0D1E2F}, as the conformance cases register it.
static const CLSID kProbeClass = {0x2E7B3C10, 0x55AA, 0x4F61, {0x9C, 0x1D, 0x7A, 0x8B, 0x9C, 0x0D, 0x1E, 0x2F}};
// {2E7B3C11-55AA-4F61-9C1D-7A8B9C0D1E2F}
static const CLSID kParsingClass = {0x2E7B3C11, 0x55AA, 0x4F61, {0x9C, 0x1D, 0x7A, 0x8B, 0x9C, 0x0D, 0x1E, 0x2F}};

struct ProbeObject final : IUnknown {
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown) {
            *object = this;
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
};

// "Anything:rest" becomes the item moniker "!rest"; the whole name is eaten.
static HRESULT parseToItem(LPOLESTR name, ULONG* eaten, IMoniker** out) {
    ULONG length = 0;
    ULONG colon = 0;
    while (name[length] != 0) {
        if (name[length] == ':' && colon == 0) colon = length;
        ++length;
    }
    *eaten = length;
    return CreateItemMoniker(OLESTR("!"), name + colon + 1, out);
}

struct ProbeClassObject final : IClassFactory, IParseDisplayName {
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
        } else if (riid == IID_IParseDisplayName) {
            *object = static_cast<IParseDisplayName*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        static ProbeObject instance;
        if (outer != nullptr) {
            *object = nullptr;
            return CLASS_E_NOAGGREGATION;
        }
        return instance.QueryInterface(riid, object);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
    STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
        return parseToItem(name, eaten, out);
    }
};

// A class whose class object only creates; its objects parse display names.
struct ParsingObject final : IParseDisplayName {
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IParseDisplayName) {
            *object = static_cast<IParseDisplayName*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP ParseDisplayName(IBindCtx*, LPOLESTR name, ULONG* eaten, IMoniker** out) override {
        return parseToItem(name, eaten, out);
    }
};

struct ParsingClassObject final : IClassFactory {
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown*, REFIID riid, void** object) override {
        static ParsingObject instance;
        return instance.QueryInterface(riid, object);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

EXTERN_C __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object) {
    static ProbeClassObject classObject;
    static ParsingClassObject parsingClassObject;
    if (clsid == kProbeClass) return classObject.QueryInterface(riid, object);
    if (clsid == kParsingClass) return parsingClassObject.QueryInterface(riid, object);
    *object = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

