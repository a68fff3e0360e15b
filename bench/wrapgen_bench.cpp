// Wrapper generation for Wine's mshtml library to memory (BM_WrapgenMshtml) against loading the
// library and reading every type description the generation needs (BM_Baseline_WrapgenMshtml):
// each type's attributes and documentation, every function and variable with its names and
// documentation, every implemented interface. A Windows program (the generator is Windows-only),
// run under Wine by bench/run; it times both in one run, alternating, and writes its results in
// the benchmark library's JSON form (on standard output) for bench/ratios.py.
#include <windows.h>

#include <oleauto.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "wrapgen/generator.h"
#include "wrapgen/typelib_registry.h"
#include "zq/bstr.h"
#include "zq/com_ptr.h"

namespace {

constexpr const wchar_t* kLibrary = L"mshtml.tlb";
constexpr int kRounds = 5;

class Quiet : public wrapgen::COutputEvents {
public:
    size_t bytes = 0;
    void CodeGenerated(std::string, std::string text) override { bytes += text.size(); }
};

size_t generate(const std::string& outdir) {
    Quiet sink;
    {
        wrapgen::CProxyGenerator generator(&sink);
        generator.SetWriteToDisk(false);
        generator.Generate("mshtml.tlb", "html", outdir);
    }
    wrapgen::ResetTypelibRegistry();
    return sink.bytes;
}

void document(ITypeInfo* info, MEMBERID id, size_t& seen) {
    zq::Bstr name, doc, help;
    DWORD context = 0;
    if (SUCCEEDED(info->GetDocumentation(id, name.put(), doc.put(), &context, help.put()))) seen += SysStringLen(name.get());
}

// Everything the generation reads of one type; referenced types are reached through the library's
// own list, as the generation reaches them.
size_t walk() {
    zq::ComPtr<ITypeLib> library;
    if (FAILED(LoadTypeLib(kLibrary, library.put()))) return 0;
    size_t seen = 0;
    const UINT count = library->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        zq::ComPtr<ITypeInfo> info;
        if (FAILED(library->GetTypeInfo(i, info.put()))) continue;
        TYPEATTR* attr = nullptr;
        if (FAILED(info->GetTypeAttr(&attr))) continue;
        document(info.get(), MEMBERID_NIL, seen);
        for (UINT f = 0; f < attr->cFuncs; ++f) {
            FUNCDESC* func = nullptr;
            if (FAILED(info->GetFuncDesc(f, &func))) continue;
            BSTR names[64] = {};
            UINT got = 0;
            if (SUCCEEDED(info->GetNames(func->memid, names, 64, &got))) {
                for (UINT n = 0; n < got; ++n) SysFreeString(names[n]);
            }
            document(info.get(), func->memid, seen);
            seen += got;
            info->ReleaseFuncDesc(func);
        }
        for (UINT v = 0; v < attr->cVars; ++v) {
            VARDESC* var = nullptr;
            if (FAILED(info->GetVarDesc(v, &var))) continue;
            document(info.get(), var->memid, seen);
            info->ReleaseVarDesc(var);
        }
        for (UINT t = 0; t < attr->cImplTypes; ++t) {
            HREFTYPE ref = 0;
            zq::ComPtr<ITypeInfo> implemented;
            if (SUCCEEDED(info->GetRefTypeOfImplType(t, &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, implemented.put())))
                ++seen;
        }
        info->ReleaseTypeAttr(attr);
    }
    return seen;
}

double milliseconds(const std::function<size_t()>& run, size_t& result) {
    const auto start = std::chrono::steady_clock::now();
    result = run();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // In memory nothing is written there; the folder only names where the files would go.
    const std::filesystem::path outdir = std::filesystem::temp_directory_path() / "bench_wrapgen";
    std::vector<double> generation, baseline;
    size_t generated = 0, walked = 0;
    for (int round = 0; round <= kRounds; ++round) {  // round 0 warms both up
        const double g = milliseconds([&] { return generate(outdir.string()); }, generated);
        const double b = milliseconds(walk, walked);
        if (round == 0) continue;
        generation.push_back(g);
        baseline.push_back(b);
    }
    if (generated == 0 || walked == 0) {
        std::fprintf(stderr, "bench_wrapgen: %s did not load\n", "mshtml.tlb");
        return 1;
    }
    const std::string json =
        "{\n  \"benchmarks\": [\n"
        "    {\"name\": \"BM_WrapgenMshtml\", \"run_type\": \"iteration\", \"iterations\": " + std::to_string(kRounds) +
        ", \"real_time\": " + std::to_string(median(generation)) + ", \"time_unit\": \"ms\"},\n"
        "    {\"name\": \"BM_Baseline_WrapgenMshtml\", \"run_type\": \"iteration\", \"iterations\": " + std::to_string(kRounds) +
        ", \"real_time\": " + std::to_string(median(baseline)) + ", \"time_unit\": \"ms\"}\n  ]\n}\n";
    std::fputs(json.c_str(), stdout);
    return 0;
}
