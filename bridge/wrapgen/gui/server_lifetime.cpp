#include "server_lifetime.h"

#include <zq/com_server/object.h>

#include "generator_object.h"

namespace wrapgenui {

namespace {

HANDLE lastReleased() {
    static HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return event;
}

// The class object lives as long as the process: it takes no process reference itself.
class GeneratorFactory : public zq::com::Object<IClassFactory> {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // An object in another process cannot be aggregated.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        zq::ComPtr<GeneratorObject> instance = zq::com::make<GeneratorObject>();
        if (!instance) return E_OUTOFMEMORY;
        return instance->QueryInterface(riid, object);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            AddServerReference();
        } else {
            ReleaseServerReference();
        }
        return S_OK;
    }
};

}  // namespace

ServerReference::ServerReference() { AddServerReference(); }
ServerReference::~ServerReference() { ReleaseServerReference(); }

void AddServerReference() { CoAddRefServerProcess(); }

void ReleaseServerReference() {
    // At zero COM also stops handing out the class object, so no client starts on a server
    // that is about to end.
    if (CoReleaseServerProcess() == 0) SetEvent(lastReleased());
}

void WaitForLastRelease() { WaitForSingleObject(lastReleased(), INFINITE); }

HRESULT RegisterClassObjects(DWORD& cookie) {
    static zq::ComPtr<GeneratorFactory> factory = zq::com::make<GeneratorFactory>();
    if (!factory) return E_OUTOFMEMORY;
    return CoRegisterClassObject(CLSID_WrapGen, static_cast<IClassFactory*>(factory.get()), CLSCTX_LOCAL_SERVER,
                                 REGCLS_MULTIPLEUSE, &cookie);
}

}  // namespace wrapgenui
