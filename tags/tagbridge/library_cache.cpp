// Finding, loading and calling a tag library for one request.
#include "library_cache.h"

#include <cstring>
#include <string>

#include "zqx_objects.h"
#include "zqx_text.h"

namespace zqx_bridge {

// Runs one tag request: picks the library by name and caching flag, looks up the entry point,
// calls it with the request, and reports failures as Java exceptions. The cache is shared by the
// whole process, and its mutex is held while a library is looked up, loaded and stored, but not
// while the tag runs.
LoadedLibraryMap& loadedLibraries() {
    static LoadedLibraryMap map;
    return map;
}

std::string tagLibraryFileName(const char* name) {
#if defined(ZQUNIX)
    // A name such as "mytag.dll" has a dot and passes unchanged; LoadLibrary tries the platform's
    // extension if opening it fails.
    if (std::strchr(name, '.') == nullptr) {
#if defined(__APPLE__)
        return std::string("lib") + name + ".dylib";
#else
        return std::string("lib") + name + ".so";
#endif
    }
#endif
    return name;
}

bool isRegistryTag(const char* name) { return zqx_text::equalsIgnoringAsciiCase(name, "registrytag"); }

#if !defined(ZQUNIX)
namespace {
struct PreloadedLibrary {
    const char* name = "registrytag";
    HMODULE handle = LoadLibraryA("registrytag");
};
const PreloadedLibrary preloaded;
}  // namespace

HMODULE preloadedRegistryTag() { return preloaded.handle; }
#endif

}  // namespace zqx_bridge

using namespace zqx_bridge;

namespace {
// Brings a null name or a failed load to the same catch as a failed allocation, so they give one
// message.
struct LoadFailure {};
}  // namespace

void CZQXRequestJ::processRequest() {
    if (env_->ExceptionCheck()) return;  // the tag object could not be read: that error stands
    const char* name = libraryName_;
    const char* flag = cachingFlag_;
    // The match is exact: "yes" in lower case counts as neither flag.
    bool yes = flag != nullptr && std::strcmp(flag, "YES") == 0;
    bool no = flag != nullptr && std::strcmp(flag, "NO") == 0;
    bool registry = name != nullptr && isRegistryTag(name);

    // The library for this call. A hold gives its load reference back when the call ends:
    // set for "NO" and for cached libraries; other flags leave their load reference behind.
    HMODULE handle = nullptr;
    LibraryHold hold;
    try {
        if (name == nullptr) throw LoadFailure();
        LoadedLibraryMap& cache = loadedLibraries();
        // Held across lookup, load and insert, so two "YES" calls cannot both load the same new
        // name. It is released at the end of the try block, before the tag is called.
        std::lock_guard<std::mutex> lock(cache.mutex());
        if (!registry) {
            if (LibraryHold cached = cache.find(name)) {
                if (yes) {
                    hold = cached;
                    handle = cached->handle();
                } else if (no) {
                    cache.erase(name);  // unloaded here unless a running call still holds it
                }
            }
        }
        // Also null after a "NO" call has evicted a cached library, so that call loads it again
        // under its own hold.
        if (handle == nullptr) {
#if defined(ZQUNIX)
            handle = LoadLibrary(tagLibraryFileName(name).c_str());
#else
            handle = registry ? preloadedRegistryTag() : LoadLibraryA(name);
#endif
            if (handle == nullptr) throw LoadFailure();
#if !defined(ZQUNIX)
            bool neverUnloaded = registry;
#else
            bool neverUnloaded = false;
#endif
            // The registry tag stays out of the cache, in step with the lookup above that skips
            // it.
            if (yes && !registry) {
                hold = std::make_shared<LoadedLibrary>(handle);
                cache.insert(name, hold);
            } else if (no && !neverUnloaded) {
                hold = std::make_shared<LoadedLibrary>(handle);
            }
        }
    } catch (...) {
        signalJavaException("Unable to load library", name);
        return;
    }

    const char* procedure = procedureName_;
    auto entry = procedure != nullptr ? reinterpret_cast<ZQXEntryPoint>(
                                            reinterpret_cast<void*>(GetProcAddress(handle, procedure)))
                                      : nullptr;
    if (entry == nullptr) {
        std::string error = procedure != nullptr
                                ? std::string("Native ZQX library does not have a ") + procedure + " entry point."
                                : std::string("Native ZQX library does not have a entry point");
        signalJavaException(error.c_str(), name);
        return;
    }
    try {
        entry(this);
    } catch (CZQXException* exception) {
        // The tag throws a pointer, which the bridge must destroy after reading its texts. A
        // library kept by hold is still loaded here, as hold lasts until the method returns; the
        // exception's code may live in it.
        signalJavaException(exception->GetError(), exception->GetDiagnostics());
        zqxDestroy(exception);
    } catch (...) {
        signalJavaException("Errors occurred during ZQX call", nullptr);
    }
}
