// What an in-process COM server counts to answer DllCanUnloadNow: live objects and
// server locks. One instance per module (hidden in the Linux build, where every
// library of a process would otherwise share one inline static).
#pragma once

#include <windows.h>

#include <atomic>

namespace zq::com {

class ModuleCounts {
public:
    void objectCreated() { objects_++; }
    void objectDestroyed() { objects_--; }
    void lock() { locks_++; }
    void unlock() { locks_--; }
    bool canUnload() const { return objects_.load() == 0 && locks_.load() == 0; }

private:
    std::atomic<long> objects_{0};
    std::atomic<long> locks_{0};
};

#ifdef _WIN32
inline ModuleCounts& moduleCounts() {
#else
__attribute__((visibility("hidden"))) inline ModuleCounts& moduleCounts() {
#endif
    static ModuleCounts counts;
    return counts;
}

inline HRESULT canUnloadNow() { return moduleCounts().canUnload() ? S_OK : S_FALSE; }

}  // namespace zq::com
