/*
 * Supplies the default answers for monikers whose identity is their display name. Equality,
 * hashing and GetDisplayName each start from the virtual displayName(), so a derived class that
 * supplies it gets all three in agreement. Methods with nothing to offer still clear their output
 * pointer before returning a failure code. Pointers handed out on success carry a reference, and
 * text handed out is task memory that the receiver frees with CoTaskMemFree.
 */
#include "moniker_base.h"

#include <cstring>

EXTERN_C const IID IID_IBindCtx = ZQ_GUID_VALUE(0x0000000E, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
EXTERN_C const IID IID_IMoniker = ZQ_GUID_VALUE(0x0000000F, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
EXTERN_C const IID IID_IRunningObjectTable = ZQ_GUID_VALUE(0x00000010, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
EXTERN_C const IID IID_IParseDisplayName = ZQ_GUID_VALUE(0x0000011A, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
EXTERN_C const IID IID_IEnumMoniker = ZQ_GUID_VALUE(0x00000102, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
EXTERN_C const IID IID_IEnumString = ZQ_GUID_VALUE(0x00000101, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
EXTERN_C const IID IID_IPersist = ZQ_GUID_VALUE(0x0000010C, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
EXTERN_C const IID IID_IPersistStream = ZQ_GUID_VALUE(0x00000109, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);

namespace zqplat {

namespace {
// Folds A to Z only. Other characters, accented letters included, pass unchanged, so the result
// doesn't depend on the locale.
char16_t lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Shared answer of the unsupported methods that return an object: the output is nulled so a caller
// that ignores the failure code finds no stale pointer.
template <typename T>
HRESULT none(T** out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return E_NOTIMPL;
}
}  // namespace

LPOLESTR taskText(const OleText& text) {
    // The extra character is the terminator, which c_str() guarantees: a 3-character text takes 4
    // * sizeof(OLECHAR) bytes.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    return copy;
}

bool sameNameIgnoringCase(const OleText& a, const OleText& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

STDMETHODIMP MonikerBase::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    // These four interfaces form a single inheritance chain, so one IMoniker pointer serves them
    // all and the IUnknown identity stays the same whichever is asked for.
    if (riid == IID_IUnknown || riid == IID_IPersist || riid == IID_IPersistStream || riid == IID_IMoniker) {
        *object = static_cast<IMoniker*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP MonikerBase::BindToStorage(IBindCtx*, IMoniker*, REFIID, void** object) {
    if (object != nullptr) *object = nullptr;
    return MK_E_NOSTORAGE;
}
STDMETHODIMP MonikerBase::Reduce(IBindCtx*, DWORD, IMoniker**, IMoniker** reduced) {
    if (reduced == nullptr) return E_POINTER;
    *reduced = this;
    // The caller receives a second pointer to this same object and will release it separately.
    AddRef();
    return MK_S_REDUCED_TO_SELF;
}
STDMETHODIMP MonikerBase::ComposeWith(IMoniker*, BOOL, IMoniker** composite) { return none(composite); }
STDMETHODIMP MonikerBase::Enum(BOOL, IEnumMoniker** monikers) {
    if (monikers == nullptr) return E_POINTER;
    *monikers = nullptr;  // a simple moniker has no parts
    return S_OK;
}
STDMETHODIMP MonikerBase::IsEqual(IMoniker* other) {
    if (other == nullptr) return E_INVALIDARG;
    LPOLESTR theirs = nullptr;
    // The other moniker may be of any class, so only its public display name is used; one that
    // can't give a name counts as different, not as an error.
    if (FAILED(other->GetDisplayName(nullptr, nullptr, &theirs)) || theirs == nullptr) return S_FALSE;
    bool same = sameNameIgnoringCase(displayName(), OleText(theirs));
    CoTaskMemFree(theirs);
    return same ? S_OK : S_FALSE;
}
STDMETHODIMP MonikerBase::Hash(DWORD* hash) {
    if (hash == nullptr) return E_POINTER;
    DWORD h = 0;
    // Folding case here keeps the hash in step with IsEqual, which ignores case. "ab" and "AB"
    // both give 97 * 31 + 98 = 3105; longer names wrap modulo 2^32.
    for (char16_t c : displayName()) h = h * 31 + lower(c);
    *hash = h;
    return S_OK;
}
STDMETHODIMP MonikerBase::IsRunning(IBindCtx*, IMoniker*, IMoniker*) {
    // The bind context is ignored: the answer comes from the process's one running object table.
    return runningObjectTable()->IsRunning(this);
}
STDMETHODIMP MonikerBase::Inverse(IMoniker** inverse) { return none(inverse); }
STDMETHODIMP MonikerBase::CommonPrefixWith(IMoniker*, IMoniker** prefix) { return none(prefix); }
STDMETHODIMP MonikerBase::RelativePathTo(IMoniker*, IMoniker** relative) { return none(relative); }
STDMETHODIMP MonikerBase::GetDisplayName(IBindCtx*, IMoniker*, LPOLESTR* name) {
    if (name == nullptr) return E_POINTER;
    *name = taskText(displayName());
    return *name != nullptr ? S_OK : E_OUTOFMEMORY;
}
STDMETHODIMP MonikerBase::ParseDisplayName(IBindCtx*, IMoniker*, LPOLESTR, ULONG* eaten, IMoniker** out) {
    if (eaten != nullptr) *eaten = 0;
    if (out != nullptr) *out = nullptr;
    return MK_E_SYNTAX;
}
STDMETHODIMP MonikerBase::IsSystemMoniker(DWORD* kind) {
    if (kind == nullptr) return E_POINTER;
    *kind = systemKind();
    // Zero, the base class's systemKind(), means not a system moniker; a nonzero kind gives S_OK.
    return *kind != 0 ? S_OK : S_FALSE;
}

}  // namespace zqplat
