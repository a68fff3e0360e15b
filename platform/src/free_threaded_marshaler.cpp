// The free-threaded marshaler: an aggregatable object whose IMarshal tells COM to hand the
// outer object's pointer itself to every apartment of the process. In this layer there is
// no cross-process marshaling, so the stream methods refuse.
#include <atomic>
#include <new>

#include <windows.h>

EXTERN_C const IID IID_IMarshal = ZQ_GUID_VALUE(0x00000003, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

namespace {

constexpr CLSID kInProcFreeMarshaler = ZQ_GUID_VALUE(0x0000033A, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

class FreeThreadedMarshaler;

// The inner unknown: counts for itself, never delegates.
struct MarshalerInner final : IUnknown {
    // Keeps a plain back pointer; the inner unknown is a member of its owner, so neither can
    // outlive the other.
    explicit MarshalerInner(FreeThreadedMarshaler* owner) : owner(owner) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    FreeThreadedMarshaler* owner;
};

// Two sets of IUnknown methods meet here: those on the IMarshal pointer go to outer_, while those
// of inner_ work on refs_, which alone decides when this object is deleted.
class FreeThreadedMarshaler final : public IMarshal {
public:
    // Without an outer object, outer_ points at inner_, so AddRef on the IMarshal pointer ends in
    // addInner() and both pointers share refs_.
    explicit FreeThreadedMarshaler(IUnknown* outer) : inner_(this), outer_(outer != nullptr ? outer : &inner_) {}

    IUnknown* inner() { return &inner_; }
    ULONG addInner() { return ++refs_; }
    ULONG releaseInner() {
        // The new count is kept in a local because refs_ is gone once the object has deleted
        // itself.
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IUnknown of IMarshal goes to the outer object.
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override { return outer_->QueryInterface(riid, object); }
    STDMETHODIMP_(ULONG) AddRef() override { return outer_->AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return outer_->Release(); }

    STDMETHODIMP GetUnmarshalClass(REFIID, void*, DWORD context, void*, DWORD, CLSID* clsid) override {
        if (clsid == nullptr) return E_POINTER;
        if (context != MSHCTX_INPROC) return E_NOTIMPL;
        *clsid = kInProcFreeMarshaler;
        return S_OK;
    }
    STDMETHODIMP GetMarshalSizeMax(REFIID, void*, DWORD context, void*, DWORD, DWORD* size) override {
        if (size == nullptr) return E_POINTER;
        // For the in-process context the size is a DWORD, a pointer and a GUID: 4 + 8 + 16 = 28
        // bytes with 8-byte pointers.
        if (context != MSHCTX_INPROC) return E_NOTIMPL;
        *size = sizeof(DWORD) + sizeof(void*) + sizeof(GUID);
        return S_OK;
    }
    STDMETHODIMP MarshalInterface(IStream*, REFIID, void*, DWORD, void*, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnmarshalInterface(IStream*, REFIID, void** object) override {
        if (object != nullptr) *object = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP ReleaseMarshalData(IStream*) override { return E_NOTIMPL; }
    STDMETHODIMP DisconnectObject(DWORD) override { return S_OK; }

private:
    MarshalerInner inner_;
    // Held without AddRef: the outer object owns the inner unknown, and a counted pointer back
    // would keep both alive forever.
    IUnknown* outer_;
    // Starts at one, the reference that CoCreateFreeThreadedMarshaler hands to its caller.
    std::atomic<ULONG> refs_{1};
};

STDMETHODIMP MarshalerInner::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown) {
        *object = this;
        AddRef();
        return S_OK;
    }
    if (riid == IID_IMarshal) {
        *object = static_cast<IMarshal*>(owner);
        // Counts through the owner, not through this inner unknown: in an aggregate the reference
        // lands on the outer object, whose Release the IMarshal pointer will later call.
        owner->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
STDMETHODIMP_(ULONG) MarshalerInner::AddRef() { return owner->addInner(); }
STDMETHODIMP_(ULONG) MarshalerInner::Release() { return owner->releaseInner(); }

}  // namespace

EXTERN_C HRESULT WINAPI CoCreateFreeThreadedMarshaler(LPUNKNOWN outer, LPUNKNOWN* marshal) {
    if (marshal == nullptr) return E_INVALIDARG;
    auto* created = new (std::nothrow) FreeThreadedMarshaler(outer);
    *marshal = created != nullptr ? created->inner() : nullptr;
    return created != nullptr ? S_OK : E_OUTOFMEMORY;
}
