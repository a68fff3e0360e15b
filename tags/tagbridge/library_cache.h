// Tag libraries loaded by the bridge, and the process-wide cache of the ones kept loaded.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#if defined(ZQUNIX)
#include "unix_portapi.h"
#else
#include <windows.h>
#endif

namespace zqx_bridge {

// One load reference to a tag library, given back when the last holder lets go: a call
// that took a cached library keeps it loaded even when another call evicts it meanwhile.
class LoadedLibrary {
public:
    explicit LoadedLibrary(HMODULE handle) : handle_(handle) {}
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    ~LoadedLibrary() {
        if (handle_ != nullptr) FreeLibrary(handle_);
    }
    HMODULE handle() const { return handle_; }
    // Gives the reference up without unloading (the bridge itself is going away).
    void forget() { handle_ = nullptr; }

private:
    HMODULE handle_;
};

using LibraryHold = std::shared_ptr<LoadedLibrary>;

// The cache: names compare byte by byte. Emptied without unloading when the bridge goes.
class LoadedLibraryMap {
public:
    LoadedLibraryMap() = default;
    ~LoadedLibraryMap() {
        for (auto& entry : libraries_) entry.second->forget();
    }
    std::mutex& mutex() { return mutex_; }
    LibraryHold find(const std::string& name) const {
        auto it = libraries_.find(name);
        return it != libraries_.end() ? it->second : nullptr;
    }
    void insert(const std::string& name, LibraryHold library) { libraries_[name] = std::move(library); }
    void erase(const std::string& name) { libraries_.erase(name); }

private:
    std::mutex mutex_;
    std::map<std::string, LibraryHold> libraries_;
};

LoadedLibraryMap& loadedLibraries();

// The file name the bridge opens for a library name: on Unix a name without a "." is
// lib<name>.so (lib<name>.dylib on macOS); other names, and every name on Windows, as given.
std::string tagLibraryFileName(const char* name);

bool isRegistryTag(const char* name);

#if !defined(ZQUNIX)
// The registry tag, loaded once with the bridge and never unloaded; NULL when that failed.
HMODULE preloadedRegistryTag();
#endif

}  // namespace zqx_bridge
