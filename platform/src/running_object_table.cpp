// The running object table of the process, item monikers, and the active objects of OLE
// Automation (entries named "!{CLSID}"). Entries are found by display name, without case.
#include <mutex>
#include <new>
#include <vector>

#include "moniker_base.h"
#include "process_object.h"

namespace zqplat {
namespace {

// Keeps a process-wide table of running objects keyed by moniker display name, and builds the
// active-object calls on top of it. The exported functions turn a CLSID into an item moniker and
// pass it to the one shared table, which asks the moniker for its name and searches its entries
// under a mutex. Item monikers bind through the same table, so registering and binding meet in the
// text of the name. Names are fetched before the mutex is taken and references dropped after it is
// released, because both may run code that calls back into the table.
class ItemMoniker final : public MonikerBase {
public:
    ItemMoniker(OleText delimiter, OleText item) : delimiter_(std::move(delimiter)), item_(std::move(item)) {}
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        if (clsid == nullptr) return E_POINTER;
        *clsid = ZQ_GUID_VALUE(0x00000304, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46);
        return S_OK;
    }
    // Alone (without a container to its left) an item names only what the table holds.
    STDMETHODIMP BindToObject(IBindCtx*, IMoniker* left, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (left != nullptr) return E_NOTIMPL;
        IUnknown* running = nullptr;
        // The lookup goes by this moniker's display name, so another moniker with the same text
        // finds the same object. The reference returned here is held across QueryInterface and
        // released whatever the outcome; the caller keeps just the one from QueryInterface.
        HRESULT hr = runningObjectTable()->GetObject(this, &running);
        if (FAILED(hr)) return hr;
        hr = running->QueryInterface(riid, object);
        running->Release();
        return hr;
    }
    OleText displayName() override { return delimiter_ + item_; }
    DWORD systemKind() override { return 4; }  // MKSYS_ITEMMONIKER

private:
    OleText delimiter_;
    OleText item_;
};

// One registration. The entry owns a reference to name in either case, but to object just when
// strong is set, so a weak registration must be revoked before its object dies. The display name
// is taken once, at registration, and not refreshed.
struct Entry {
    DWORD cookie;
    IUnknown* object;
    bool strong;
    IMoniker* name;
    OleText displayName;
    FILETIME changed;
};

// Lives for the process.
class RunningObjectTable final
    : public zqplat::detail::ProcessObject<IRunningObjectTable, IID_IRunningObjectTable> {
public:

    // A second registration of the same name is kept too: it gets its own cookie and the success
    // code MK_S_MONIKERALREADYREGISTERED, which callers must not take for a failure. Lookups keep
    // finding the earlier entry until that one is revoked.
    STDMETHODIMP Register(DWORD flags, IUnknown* object, IMoniker* name, DWORD* cookie) override {
        if (cookie == nullptr) return E_INVALIDARG;
        *cookie = 0;
        if (object == nullptr || name == nullptr) return E_INVALIDARG;
        OleText text;
        if (!nameOf(name, text)) return E_INVALIDARG;
        // A strong entry keeps the object alive; a weak one only names it.
        bool strong = (flags & ROTFLAGS_REGISTRATIONKEEPSALIVE) != 0;
        if (strong) object->AddRef();
        name->AddRef();
        std::lock_guard<std::mutex> guard(lock_);
        // Must run before push_back, after which the new entry would find itself and text has been
        // moved away.
        bool taken = find(text) != nullptr;
        *cookie = nextCookie_++;
        entries_.push_back(Entry{*cookie, object, strong, name, std::move(text), FILETIME{}});
        return taken ? MK_S_MONIKERALREADYREGISTERED : S_OK;
    }
    STDMETHODIMP Revoke(DWORD cookie) override {
        Entry gone{};
        {
            std::lock_guard<std::mutex> guard(lock_);
            auto it = entries_.begin();
            while (it != entries_.end() && it->cookie != cookie) ++it;
            if (it == entries_.end()) return E_INVALIDARG;
            // Copied out so that the releases below run without the mutex: a last Release may run
            // a destructor that calls the table again, and one thread cannot lock a std::mutex
            // twice.
            gone = *it;
            entries_.erase(it);
        }
        if (gone.strong) gone.object->Release();
        gone.name->Release();
        return S_OK;
    }
    STDMETHODIMP IsRunning(IMoniker* name) override {
        OleText text;
        if (name == nullptr || !nameOf(name, text)) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        return find(text) != nullptr ? S_OK : S_FALSE;
    }
    STDMETHODIMP GetObject(IMoniker* name, IUnknown** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        OleText text;
        if (name == nullptr || !nameOf(name, text)) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        Entry* entry = find(text);
        if (entry == nullptr) return MK_E_UNAVAILABLE;
        // Taken under the lock, since a Revoke on another thread could otherwise drop the table's
        // reference between the lookup and this AddRef.
        entry->object->AddRef();
        *object = entry->object;
        return S_OK;
    }
    // The time goes to the exact registration by cookie, whereas GetTimeOfLastChange looks up by
    // name: if cookies 1 and 2 share a name, a time noted for 2 is not reported until 1 is
    // revoked.
    STDMETHODIMP NoteChangeTime(DWORD cookie, FILETIME* time) override {
        if (time == nullptr) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        for (Entry& e : entries_) {
            if (e.cookie == cookie) {
                e.changed = *time;
                return S_OK;
            }
        }
        return E_INVALIDARG;
    }
    STDMETHODIMP GetTimeOfLastChange(IMoniker* name, FILETIME* time) override {
        if (time == nullptr) return E_POINTER;
        OleText text;
        if (name == nullptr || !nameOf(name, text)) return E_INVALIDARG;
        std::lock_guard<std::mutex> guard(lock_);
        Entry* entry = find(text);
        if (entry == nullptr) return MK_E_UNAVAILABLE;
        *time = entry->changed;
        return S_OK;
    }
    STDMETHODIMP EnumRunning(IEnumMoniker** monikers) override {
        if (monikers != nullptr) *monikers = nullptr;
        return E_NOTIMPL;
    }

private:
    static bool nameOf(IMoniker* name, OleText& text) {
        LPOLESTR raw = nullptr;
        if (FAILED(name->GetDisplayName(nullptr, nullptr, &raw)) || raw == nullptr) return false;
        text = raw;
        // The moniker allocated the string for its caller, so it has to be freed here once copied.
        CoTaskMemFree(raw);
        return true;
    }
    // The earliest entry of that name; the lock is held.
    Entry* find(const OleText& text) {
        for (Entry& e : entries_) {
            if (sameNameIgnoringCase(e.displayName, text)) return &e;
        }
        return nullptr;
    }

    std::mutex lock_;
    std::vector<Entry> entries_;
    DWORD nextCookie_ = 1;
};

HRESULT activeObjectName(REFCLSID clsid, IMoniker** name) {
    // A GUID string takes 38 characters with its braces, plus the terminator, so 40 is enough.
    OLECHAR text[40];
    if (StringFromGUID2(clsid, text, 40) == 0) return E_INVALIDARG;
    return CreateItemMoniker(u"!", text, name);
}

}  // namespace

IRunningObjectTable* runningObjectTable() {
    static RunningObjectTable* table = new RunningObjectTable();
    return table;
}

}  // namespace zqplat

EXTERN_C HRESULT WINAPI GetRunningObjectTable(DWORD, IRunningObjectTable** table) {
    if (table == nullptr) return E_INVALIDARG;
    *table = zqplat::runningObjectTable();
    return S_OK;
}

EXTERN_C HRESULT WINAPI CreateItemMoniker(LPCOLESTR delimiter, LPCOLESTR item, IMoniker** moniker) {
    if (moniker == nullptr) return E_INVALIDARG;
    *moniker = new (std::nothrow)
        zqplat::ItemMoniker(delimiter != nullptr ? delimiter : u"", item != nullptr ? item : u"");
    return *moniker != nullptr ? S_OK : E_OUTOFMEMORY;
}

EXTERN_C HRESULT WINAPI RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* cookie) {
    if (cookie == nullptr) return E_INVALIDARG;
    *cookie = 0;
    IMoniker* name = nullptr;
    HRESULT hr = zqplat::activeObjectName(clsid, &name);
    if (FAILED(hr)) return hr;
    // Just the exact value ACTIVEOBJECT_WEAK gives a weak entry; other values keep the object
    // alive until its cookie is revoked.
    DWORD rotFlags = flags == ACTIVEOBJECT_WEAK ? 0 : ROTFLAGS_REGISTRATIONKEEPSALIVE;
    hr = zqplat::runningObjectTable()->Register(rotFlags, object, name, cookie);
    // Register took its own reference to the name, so this drops the creator's and the entry keeps
    // a valid moniker.
    name->Release();
    return hr;
}

EXTERN_C HRESULT WINAPI RevokeActiveObject(DWORD cookie, void*) { return zqplat::runningObjectTable()->Revoke(cookie); }

EXTERN_C HRESULT WINAPI GetActiveObject(REFCLSID clsid, void*, IUnknown** object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    IMoniker* name = nullptr;
    HRESULT hr = zqplat::activeObjectName(clsid, &name);
    if (FAILED(hr)) return hr;
    hr = zqplat::runningObjectTable()->GetObject(name, object);
    name->Release();
    return hr;
}
