// Bind contexts: the objects bound during one operation (released with the context), the
// bind options and named object parameters.
#include <map>
#include <new>
#include <vector>

#include "moniker_base.h"

namespace {

// Implements a reference-counted COM object that keeps other objects alive while a moniker
// operation runs. Each stored pointer, in the bound list or under a parameter name, carries one
// reference taken on registration and given back on revocation, replacement or destruction.
// CreateBindCtx hands the object out with one reference, and the last Release deletes it, which
// lets go of whatever is still held.
class BindContext final : public IBindCtx {
public:
    ~BindContext() {
        ReleaseBoundObjects();
        for (auto& [key, object] : params_) object->Release();
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IBindCtx) {
            *object = static_cast<IBindCtx*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The count is copied because refs_ no longer exists once the object has deleted itself.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    STDMETHODIMP RegisterObjectBound(IUnknown* object) override {
        if (object == nullptr) return E_INVALIDARG;
        object->AddRef();
        // Duplicates are kept: an object registered twice holds two references and needs two
        // revocations.
        bound_.push_back(object);
        return S_OK;
    }
    STDMETHODIMP RevokeObjectBound(IUnknown* object) override {
        for (auto it = bound_.begin(); it != bound_.end(); ++it) {
            if (*it == object) {
                // Erased before the release, so code run by the object's destruction sees a list
                // without it. Returning at once matters too, as erase invalidates the iterator.
                bound_.erase(it);
                object->Release();
                return S_OK;
            }
        }
        return MK_E_NOTBOUND;
    }
    STDMETHODIMP ReleaseBoundObjects() override {
        std::vector<IUnknown*> bound;
        // Releasing an object can run code that calls back into this context. Looping over a local
        // copy keeps the iteration valid, and such code finds an empty list.
        bound.swap(bound_);
        for (IUnknown* object : bound) object->Release();
        return S_OK;
    }
    STDMETHODIMP SetBindOptions(BIND_OPTS* options) override {
        // A larger structure is accepted, but only its BIND_OPTS part is stored; hence the size is
        // reset below.
        if (options == nullptr || options->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
        options_ = *options;
        options_.cbStruct = sizeof(BIND_OPTS);
        return S_OK;
    }
    STDMETHODIMP GetBindOptions(BIND_OPTS* options) override {
        if (options == nullptr || options->cbStruct < sizeof(BIND_OPTS)) return E_INVALIDARG;
        // The copy overwrites cbStruct with the stored size, so the caller's value is saved and
        // put back. Fields of a larger structure beyond BIND_OPTS stay untouched.
        DWORD size = options->cbStruct;
        *options = options_;
        options->cbStruct = size;
        return S_OK;
    }
    STDMETHODIMP GetRunningObjectTable(IRunningObjectTable** table) override {
        if (table == nullptr) return E_INVALIDARG;
        *table = zqplat::runningObjectTable();
        (*table)->AddRef();
        return S_OK;
    }
    STDMETHODIMP RegisterObjectParam(LPOLESTR key, IUnknown* object) override {
        if (key == nullptr || object == nullptr) return E_INVALIDARG;
        // Taken before the old value is released: registering the same object again under its key
        // could otherwise destroy it in between.
        object->AddRef();
        // A new key yields a null slot, which the next line tells apart from a replacement.
        IUnknown*& slot = params_[key];
        if (slot != nullptr) slot->Release();
        slot = object;
        return S_OK;
    }
    STDMETHODIMP GetObjectParam(LPOLESTR key, IUnknown** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (key == nullptr) return E_INVALIDARG;
        auto it = params_.find(key);
        if (it == params_.end()) return E_FAIL;
        // The caller gets its own reference, so the object survives a later revocation of the key.
        it->second->AddRef();
        *object = it->second;
        return S_OK;
    }
    STDMETHODIMP EnumObjectParam(IEnumString** keys) override {
        if (keys != nullptr) *keys = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP RevokeObjectParam(LPOLESTR key) override {
        if (key == nullptr) return E_INVALIDARG;
        auto it = params_.find(key);
        // S_FALSE counts as success, so SUCCEEDED does not reveal that the key was unknown.
        if (it == params_.end()) return S_FALSE;
        it->second->Release();
        params_.erase(it);
        return S_OK;
    }

private:
    // Starts at one for the creator, so CreateBindCtx needs no AddRef.
    std::atomic<ULONG> refs_{1};
    std::vector<IUnknown*> bound_;
    std::map<zqplat::OleText, IUnknown*> params_;
    BIND_OPTS options_{sizeof(BIND_OPTS), 0, 0x2 /* STGM_READWRITE */, 0};
};

}  // namespace

EXTERN_C HRESULT WINAPI CreateBindCtx(DWORD reserved, IBindCtx** bc) {
    if (bc == nullptr) return E_INVALIDARG;
    *bc = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    *bc = new (std::nothrow) BindContext();
    return *bc != nullptr ? S_OK : E_OUTOFMEMORY;
}
