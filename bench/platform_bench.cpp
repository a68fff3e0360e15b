// The layer's BSTR and VARIANT copies against the plain C++ work they stand for.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::u16string sample(64, u'x');

void BM_BstrRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        BSTR s = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(sample.data()), static_cast<UINT>(sample.size()));
        benchmark::DoNotOptimize(s);
        SysFreeString(s);
    }
}
BENCHMARK(BM_BstrRoundTrip);

void BM_Baseline_BstrRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        auto* p = static_cast<char16_t*>(std::malloc((sample.size() + 1) * 2 + 4));
        std::memcpy(p + 2, sample.data(), sample.size() * 2);
        benchmark::DoNotOptimize(p);
        std::free(p);
    }
}
BENCHMARK(BM_Baseline_BstrRoundTrip);

void BM_VariantCopyBstr(benchmark::State& state) {
    VARIANT src, dst;
    VariantInit(&src);
    VariantInit(&dst);
    src.vt = VT_BSTR;
    src.bstrVal = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(sample.data()), static_cast<UINT>(sample.size()));
    for (auto _ : state) {
        VariantCopy(&dst, &src);
        benchmark::DoNotOptimize(dst.bstrVal);
    }
    VariantClear(&dst);
    VariantClear(&src);
}
BENCHMARK(BM_VariantCopyBstr);

// What VariantCopy of a BSTR must do: free the text the target held and allocate and fill
// a new one with its length prefix.
void BM_Baseline_VariantCopyBstr(benchmark::State& state) {
    char16_t* dst = nullptr;
    for (auto _ : state) {
        std::free(dst);
        dst = static_cast<char16_t*>(std::malloc((sample.size() + 1) * 2 + 4));
        std::memcpy(dst + 2, sample.data(), sample.size() * 2);
        benchmark::DoNotOptimize(dst);
    }
    std::free(dst);
}
BENCHMARK(BM_Baseline_VariantCopyBstr);

}  // namespace
