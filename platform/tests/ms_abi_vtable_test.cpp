// An interface declared with STDMETHODCALLTYPE is called through a vtable whose entry
// is hand-written Windows x64 code: the calling convention is Windows' in both builds.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

extern "C" void zq_ms_abi_combine();

// Outside the anonymous namespace: an interface whose every implementation the compiler
// can see gets its calls devirtualised, and this one has foreign implementations.
struct ICombine : IUnknown {
    STDMETHOD(Combine)(int a, int b, int c, int d, int e, double f, int* out) PURE;
};

namespace {

HRESULT STDMETHODCALLTYPE probeQueryInterface(void*, REFIID, void** out) {
    *out = nullptr;
    return E_NOINTERFACE;
}
ULONG STDMETHODCALLTYPE probeAddRef(void*) { return 2; }
ULONG STDMETHODCALLTYPE probeRelease(void*) { return 1; }

struct Probe {
    const void* const* vtable;
};

const void* const probeVtable[] = {
    reinterpret_cast<const void*>(&probeQueryInterface),
    reinterpret_cast<const void*>(&probeAddRef),
    reinterpret_cast<const void*>(&probeRelease),
    reinterpret_cast<const void*>(&zq_ms_abi_combine),
};

Probe probe{probeVtable};

}  // namespace

TEST(MsAbiVtable, CallThroughInterfaceReachesHandWrittenEntry) {
    auto* object = reinterpret_cast<ICombine*>(&probe);
    int out = 0;
    EXPECT_EQ(object->Combine(1, 2, 3, 4, 5, 6.9, &out), S_OK);
    EXPECT_EQ(out, 654321);
    EXPECT_EQ(object->AddRef(), 2u);
    void* none = &out;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
}

TEST(MsAbiVtable, InterfacesHaveNoDestructorSlots) {
    struct Impl final : ICombine {
        STDMETHODIMP QueryInterface(REFIID, void**) override { return E_NOTIMPL; }
        STDMETHODIMP_(ULONG) AddRef() override { return 0; }
        STDMETHODIMP_(ULONG) Release() override { return 0; }
        STDMETHODIMP Combine(int a, int, int, int, int, double, int* out) override {
            *out = a;
            return S_FALSE;
        }
    } impl;
    // Slot 3 of the compiler's vtable is Combine, as COM requires.
    void* const* slots;
    std::memcpy(&slots, static_cast<const void*>(&impl), sizeof slots);
    using CombineFn = HRESULT(STDMETHODCALLTYPE*)(void*, int, int, int, int, int, double, int*);
    int out = 0;
    EXPECT_EQ(reinterpret_cast<CombineFn>(slots[3])(&impl, 7, 0, 0, 0, 0, 0.0, &out), S_FALSE);
    EXPECT_EQ(out, 7);
}
