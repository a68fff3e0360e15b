// Generating the wrappers for a large type library (Wine's mshtml) to memory, against loading the
// library and reading every type description the generation needs: each type's attributes and
// documentation, every function with its names and documentation, every variable with its
// documentation, every implemented interface.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <oleauto.h>

#include <filesystem>
#include <string>

#include "bench_setup.h"
#include "wrapgen/generator.h"
#include "wrapgen/model.h"
#include "wrapgen/typelib_registry.h"
#include "zq/bstr.h"
#include "zq/com_ptr.h"

namespace {

const char kLibrary[] = "mshtml.tlb";
const wchar_t kLibraryW[] = L"mshtml.tlb";

using zqbench::fail;

class Counting : public wrapgen::COutputEvents {
public:
    size_t files = 0;
    void CodeGenerated(std::string, std::string) override { ++files; }
};

// One run as a front end makes it; in memory nothing is written to the named folder.
void generate(benchmark::State& state) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the member descriptions' document object
    const std::string folder = (std::filesystem::temp_directory_path() / "bench_wrapgen").string();
    size_t files = 0;
    for (auto _ : state) {
        Counting sink;
        wrapgen::CProxyGenerator generator(&sink);
        generator.SetWriteToDisk(false);
        generator.Generate(kLibrary, "wine.html", folder);
        wrapgen::ResetTypelibRegistry();
        if (sink.files == 0) fail("generating");
        files = sink.files;
    }
    state.counters["files"] = static_cast<double>(files);
}

void document(ITypeInfo* info, MEMBERID id) {
    zq::Bstr name, doc, help;
    DWORD context = 0;
    info->GetDocumentation(id, name.put(), doc.put(), &context, help.put());
}

void walkType(ITypeInfo* info, const TYPEATTR& attr) {
    document(info, MEMBERID_NIL);
    for (UINT f = 0; f < attr.cFuncs; ++f) {
        FUNCDESC* desc = nullptr;
        if (FAILED(info->GetFuncDesc(f, &desc))) fail("GetFuncDesc");
        BSTR names[64] = {};
        UINT count = 0;
        info->GetNames(desc->memid, names, 64, &count);
        for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
        document(info, desc->memid);
        info->ReleaseFuncDesc(desc);
    }
    for (UINT v = 0; v < attr.cVars; ++v) {
        VARDESC* desc = nullptr;
        if (FAILED(info->GetVarDesc(v, &desc))) fail("GetVarDesc");
        document(info, desc->memid);
        info->ReleaseVarDesc(desc);
    }
    for (UINT t = 0; t < attr.cImplTypes; ++t) {
        HREFTYPE ref = 0;
        zq::ComPtr<ITypeInfo> implemented;
        if (SUCCEEDED(info->GetRefTypeOfImplType(t, &ref))) info->GetRefTypeInfo(ref, implemented.put());
    }
}

void walkLibrary(benchmark::State& state) {
    for (auto _ : state) {
        zq::ComPtr<ITypeLib> lib;
        if (FAILED(LoadTypeLib(kLibraryW, lib.put()))) fail("LoadTypeLib");
        const UINT types = lib->GetTypeInfoCount();
        for (UINT i = 0; i < types; ++i) {
            zq::ComPtr<ITypeInfo> info;
            if (FAILED(lib->GetTypeInfo(i, info.put()))) fail("GetTypeInfo");
            TYPEATTR* attr = nullptr;
            if (FAILED(info->GetTypeAttr(&attr))) fail("GetTypeAttr");
            walkType(info.get(), *attr);
            info->ReleaseTypeAttr(attr);
        }
    }
}

BENCHMARK(generate)->Name("BM_WrapgenMshtml")->Unit(benchmark::kMillisecond);
BENCHMARK(walkLibrary)->Name("BM_Baseline_WrapgenMshtml")->Unit(benchmark::kMillisecond);

}  // namespace
