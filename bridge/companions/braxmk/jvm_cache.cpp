#include "jvm_cache.h"

#include <objbase.h>
#include <zq/ansi_text.h>
#include <zq/bstr.h>
#include <zq/com_ptr.h>

#include <map>
#include <memory>

#include "log.h"
#include "module_state.h"

namespace braxmk {

namespace {

struct Entry {
    DWORD cookie = 0;
    std::unique_ptr<std::recursive_mutex> connecting = std::make_unique<std::recursive_mutex>();
};

struct Table {
    std::mutex lock;
    std::map<std::string, Entry> entries;
};

Table& table() {
    static Table* t = new Table();  // lives until the process ends
    return *t;
}

// Swaps the name's cookie under the table's lock; returns the one it held.
DWORD exchangeCookie(const std::string& jvmName, DWORD cookie) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return std::exchange(t.entries[jvmName].cookie, cookie);
}

unsigned low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }

zq::Bstr wideBstr(const std::string& text) { return zq::Bstr(zq::toBstr(text)); }

// Drops the name's cookie; with `only` non-zero, only while the table still holds that one
// (a thread that found it stale must not drop what another thread cached since).
IBraxoniaJvm2* dropCache(const std::string& jvmName, DWORD only = 0) {
    const char context[] = "BraxoniaMoniker:setJvmPtr";
    Table& t = table();
    std::unique_lock<std::mutex> guard(t.lock);
    DWORD& held = t.entries[jvmName].cookie;
    DWORD cookie = only == 0 || held == only ? std::exchange(held, 0) : 0;
    guard.unlock();
    if (cookie != 0) {
        writeLog(context, "RevokeInterfaceFromGlobal. cookie is 0x%x", static_cast<unsigned>(cookie));
        if (IGlobalInterfaceTable* git = globalInterfaceTable()) git->RevokeInterfaceFromGlobal(cookie);
    }
    writeLog(context, "return NULL as IBraxoniaJvm2*");
    return nullptr;
}

}  // namespace

DWORD cachedCookie(const std::string& jvmName) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.entries.find(jvmName);
    return it == t.entries.end() ? 0 : it->second.cookie;
}

std::recursive_mutex& connectionLock(const std::string& jvmName) {
    Table& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    return *t.entries[jvmName].connecting;
}

IBraxoniaJvm2* getJvmPtr(const std::string& jvmName) {
    const char context[] = "BraxoniaMoniker:getJvmPtr";
    zq::ComPtr<IBraxoniaJvm2> jvm;
    DWORD cookie = cachedCookie(jvmName);
    if (cookie != 0) {
        writeLog(context, "Getting JVM pointer from GIT");
        IGlobalInterfaceTable* git = globalInterfaceTable();
        HRESULT hr = git != nullptr ? git->GetInterfaceFromGlobal(cookie, IID_IBraxoniaJvm2, jvm.putVoid()) : E_UNEXPECTED;
        if (FAILED(hr) || !jvm) {
            // A reference that no longer reaches its process (or a cookie another thread
            // revoked): nothing is cached any more.
            logFailure(context, static_cast<unsigned long>(FAILED(hr) ? hr : E_NOINTERFACE));
            writeLog(context, "JVM pointer is 0x0");
            writeLog("BraxoniaMoniker:setJvmPtr", "Input pJvm is 0x0");
            return dropCache(jvmName, cookie);
        }
    }
    writeLog(context, "JVM pointer is 0x%x", low32(jvm.get()));
    return jvm.detach();
}

IBraxoniaJvm2* setJvmPtr(const std::string& jvmName, IUnknown* given) {
    const char context[] = "BraxoniaMoniker:setJvmPtr";
    zq::ComPtr<IUnknown> owned = zq::ComPtr<IUnknown>::attach(given);
    writeLog(context, "Input pJvm is 0x%x", low32(given));
    if (!owned) return dropCache(jvmName);
    zq::ComPtr<IBraxoniaJvm2> jvm;
    HRESULT hr = owned.queryInterface(IID_IBraxoniaJvm2, jvm);
    owned.reset();
    zq::ComPtr<IBraxoniaJvm2> ref;
    if (SUCCEEDED(hr)) {
        zq::Bstr name = wideBstr(jvmName);
        zq::Bstr path = wideBstr(modulePath());
        zq::Bstr version = wideBstr(versionText);
        long handle = static_cast<long>(static_cast<unsigned>(reinterpret_cast<uintptr_t>(moduleHandle())));
        hr = jvm->getRef(name.get(), path.get(), version.get(), handle, ref.put());
    }
    jvm.reset();
    if (FAILED(hr) || !ref) {
        writeLog(context, "pJvm2 is 0x%x", low32(ref.get()));
        logFailure(context, static_cast<unsigned long>(FAILED(hr) ? hr : E_NOINTERFACE));
        return dropCache(jvmName);
    }
    DWORD cookie = 0;
    IGlobalInterfaceTable* git = globalInterfaceTable();
    hr = git != nullptr ? git->RegisterInterfaceInGlobal(ref.get(), IID_IBraxoniaJvm2, &cookie) : E_UNEXPECTED;
    if (FAILED(hr)) {
        logFailure(context, static_cast<unsigned long>(hr));
        return dropCache(jvmName);
    }
    // Binds of one name connect under its connection lock, so an older cookie is rare:
    // it is revoked rather than left registered for ever.
    DWORD old = exchangeCookie(jvmName, cookie);
    if (old != 0) git->RevokeInterfaceFromGlobal(old);
    writeLog(context, "returned pJvm2 is 0x%x", low32(ref.get()));
    return ref.detach();
}

}  // namespace braxmk
