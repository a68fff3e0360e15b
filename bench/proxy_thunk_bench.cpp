// A COM call through a native object for a Java object (slot entry, argument capture and
// hand-over, two integer arguments read back) against a plain COM call of the same shape
// that hands its arguments to the same Java side. The Java side is a stand-in here, so the
// figure is the thunk's own cost.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <nativeinvoke/proxy_thunk.h>
#include <nativeinvoke/thunk_arguments.h>

struct IBenchTarget : IUnknown {
    STDMETHOD(Add)(int a, int b) PURE;
};

namespace {

using zq::bridge::ProxyThunk;

int64_t sink = 0;

const zq::bridge::ProxyJavaSide side = {
    [](ProxyThunk*) -> ULONG { return 1; },
    [](ProxyThunk*) -> ULONG { return 1; },
    [](ProxyThunk*, REFIID) -> void* { return nullptr; },
    [] {},
    [](ProxyThunk*, int, void** cursor, int64_t* result, HRESULT*) -> bool {
        zq::bridge::ThunkArgumentReader reader(cursor);
        sink += static_cast<int32_t>(reader.nextWord()) + static_cast<int32_t>(reader.nextWord());
        *result = 0;
        return true;
    },
};

// Reached through a pointer, as the thunks reach the installed side.
const zq::bridge::ProxyJavaSide* volatile installedSide = &side;

class Direct final : public IBenchTarget {
public:
    STDMETHODIMP QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    // What the thunk's contract needs: the arguments handed to the Java side as the slot
    // entries hand them (a cursor block), its answer taken; here without the assembly entry.
    STDMETHODIMP Add(int a, int b) override {
        uint64_t words[2] = {static_cast<uint64_t>(static_cast<uint32_t>(a)), static_cast<uint64_t>(static_cast<uint32_t>(b))};
        zq::bridge::ThunkCursorBlock block{words, {}, words};
        int64_t result = 0;
        HRESULT failure = S_OK;
        if (!installedSide->invokeSlot(nullptr, 3, reinterpret_cast<void**>(&block), &result, &failure)) return failure;
        return S_OK;
    }
};

void BM_ThunkCall(benchmark::State& state) {
    zq::bridge::setProxyJavaSide(&side);
    ProxyThunk* thunk = zq::bridge::createThunk(nullptr, IID_IUnknown);
    auto* target = reinterpret_cast<IBenchTarget*>(thunk);
    for (auto _ : state) benchmark::DoNotOptimize(target->Add(1, 2));
    zq::bridge::destroyThunk(thunk);
}
BENCHMARK(BM_ThunkCall);

void BM_Baseline_ThunkCall(benchmark::State& state) {
    Direct direct;
    IBenchTarget* target = &direct;
    benchmark::DoNotOptimize(target);
    for (auto _ : state) benchmark::DoNotOptimize(target->Add(1, 2));
}
BENCHMARK(BM_Baseline_ThunkCall);

}  // namespace
