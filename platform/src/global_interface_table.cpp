// The process-wide Global Interface Table. Every thread of this layer shares one
// apartment's view of objects, so a registered interface is kept as a counted pointer and
// handed out through QueryInterface.
#include "global_interface_table.h"
#include "process_object.h"

#include <map>
#include <mutex>
#include <shared_mutex>

EXTERN_C const IID IID_IGlobalInterfaceTable = ZQ_GUID_VALUE(0x00000146, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
EXTERN_C const CLSID CLSID_StdGlobalInterfaceTable =
    ZQ_GUID_VALUE(0x00000323, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

namespace {

// Lives for the process; its count is not tracked (Windows keeps it as long, too).
class GlobalInterfaceTable final
    : public zqplat::detail::ProcessObject<IGlobalInterfaceTable, IID_IGlobalInterfaceTable> {
public:

    STDMETHODIMP RegisterInterfaceInGlobal(IUnknown* object, REFIID riid, DWORD* cookie) override {
        if (cookie == nullptr) return E_INVALIDARG;
        *cookie = 0;
        if (object == nullptr) return E_INVALIDARG;
        IUnknown* held = nullptr;
        HRESULT hr = object->QueryInterface(riid, reinterpret_cast<void**>(&held));
        if (FAILED(hr)) return hr;
        std::unique_lock guard(lock_);
        *cookie = nextCookie_++;
        entries_[*cookie] = held;
        return S_OK;
    }
    STDMETHODIMP RevokeInterfaceFromGlobal(DWORD cookie) override {
        IUnknown* held = nullptr;
        {
            std::unique_lock guard(lock_);
            auto it = entries_.find(cookie);
            if (it == entries_.end()) return E_INVALIDARG;
            held = it->second;
            entries_.erase(it);
        }
        held->Release();
        return S_OK;
    }
    STDMETHODIMP GetInterfaceFromGlobal(DWORD cookie, REFIID riid, void** object) override {
        if (object == nullptr) return E_INVALIDARG;
        *object = nullptr;
        IUnknown* held = nullptr;
        {
            // Readers share the table: every call from Java into a stored interface comes here.
            std::shared_lock guard(lock_);
            auto it = entries_.find(cookie);
            if (it == entries_.end()) return E_INVALIDARG;
            held = it->second;
            held->AddRef();
        }
        HRESULT hr = held->QueryInterface(riid, object);
        held->Release();
        return hr;
    }

private:
    std::shared_mutex lock_;
    std::map<DWORD, IUnknown*> entries_;
    DWORD nextCookie_ = 0x100;
};

class TableClassObject final : public zqplat::detail::ProcessObject<IClassFactory, IID_IClassFactory> {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        static GlobalInterfaceTable* table = new GlobalInterfaceTable();
        return table->QueryInterface(riid, object);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

}  // namespace

namespace zqplat {
HRESULT globalInterfaceTableClassObject(REFIID riid, void** object) {
    static TableClassObject* classObject = new TableClassObject();
    return classObject->QueryInterface(riid, object);
}
}  // namespace zqplat
