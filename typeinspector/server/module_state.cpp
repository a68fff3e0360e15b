/*
 * One process-wide record holds the module's path, its type library and the type information found
 * so far. DllMain stores the path at load; dispatch calls on the module's objects then go through
 * typeInfoOf, which loads the library on first need. The lock covers the library and the cache.
 */
#include "module_state.h"

#include <oleauto.h>
#include <zq/com_ptr.h>

#include <mutex>
#include <utility>
#include <vector>

namespace typeinspector {

namespace {

struct State {
    std::string path;
    std::mutex lock;
    zq::ComPtr<ITypeLib> library;
    std::vector<std::pair<IID, zq::ComPtr<ITypeInfo>>> infos;
};

State& state() {
    static State* s = new State;  // never destroyed: see processDetach
    return *s;
}

}  // namespace

void processAttach(HMODULE module) {
    char name[MAX_PATH * 4] = {};
    DWORD length = GetModuleFileNameA(module, name, sizeof name);
    // A length equal to the buffer size means a truncated path, which is not stored.
    if (length > 0 && length < sizeof name) state().path.assign(name, length);
}

void processDetach(bool processEnding) {
    if (processEnding) return;
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    s.infos.clear();
    s.library.reset();
}

const std::string& modulePath() { return state().path; }

ITypeInfo* typeInfoOf(REFIID interfaceId) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    for (const auto& [id, info] : s.infos) {
        if (IsEqualIID(id, interfaceId)) return info.get();
    }
    // A failed load is not remembered, so the next call tries again.
    if (!s.library) {
        std::wstring path(s.path.begin(), s.path.end());
        if (FAILED(LoadTypeLibEx(path.c_str(), REGKIND_NONE, s.library.put()))) return nullptr;
    }
    zq::ComPtr<ITypeInfo> info;
    if (FAILED(s.library->GetTypeInfoOfGuid(interfaceId, info.put()))) return nullptr;
    s.infos.emplace_back(interfaceId, info);
    return info.get();
}

}  // namespace typeinspector
