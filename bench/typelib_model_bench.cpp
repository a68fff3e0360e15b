// Loading a large type library (Wine's mshtml) into the generator's model, against the least
// any reader of it must do: LoadTypeLib, then every type info's attributes and name, every
// function with its names and every variable with its name, each released again.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <oleauto.h>


#include "bench_setup.h"
#include "wrapgen/model.h"
#include "wrapgen/options.h"
#include "wrapgen/typelib_registry.h"
#include "zq/bstr.h"
#include "zq/com_ptr.h"

namespace {

const char kLibrary[] = "mshtml.tlb";
const wchar_t kLibraryW[] = L"mshtml.tlb";

using zqbench::fail;

// The library is named to the generator once; each load starts from an empty model.
void loadModel(benchmark::State& state) {
    wrapgen::ResetTypelibRegistry();
    wrapgen::AddTypelibPackage(kLibrary, "wine.html");
    size_t types = 0;
    for (auto _ : state) {
        wrapgen::FreeTypeModel();
        wrapgen::CLibrary library;
        if (library.Load(nullptr) != S_OK) fail("loading the model");
        const wrapgen::TypeLists& lists = wrapgen::GetTypeLists();
        types = lists.interfaces.size() + lists.coclasses.size() + lists.enums.size() + lists.records.size();
    }
    state.counters["types"] = static_cast<double>(types);
    wrapgen::FreeTypeModel();
    wrapgen::ResetTypelibRegistry();
}

void walkMembers(ITypeInfo* info, const TYPEATTR& attr) {
    for (UINT f = 0; f < attr.cFuncs; ++f) {
        FUNCDESC* desc = nullptr;
        if (FAILED(info->GetFuncDesc(f, &desc))) fail("GetFuncDesc");
        BSTR names[64] = {};
        UINT count = 0;
        info->GetNames(desc->memid, names, 64, &count);
        for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
        info->ReleaseFuncDesc(desc);
    }
    for (UINT v = 0; v < attr.cVars; ++v) {
        VARDESC* desc = nullptr;
        if (FAILED(info->GetVarDesc(v, &desc))) fail("GetVarDesc");
        zq::Bstr name;
        info->GetDocumentation(desc->memid, name.put(), nullptr, nullptr, nullptr);
        info->ReleaseVarDesc(desc);
    }
}

void walkLibrary(benchmark::State& state) {
    UINT types = 0;
    for (auto _ : state) {
        zq::ComPtr<ITypeLib> lib;
        if (FAILED(LoadTypeLib(kLibraryW, lib.put()))) fail("LoadTypeLib");
        types = lib->GetTypeInfoCount();
        for (UINT i = 0; i < types; ++i) {
            zq::ComPtr<ITypeInfo> info;
            if (FAILED(lib->GetTypeInfo(i, info.put()))) fail("GetTypeInfo");
            TYPEATTR* attr = nullptr;
            if (FAILED(info->GetTypeAttr(&attr))) fail("GetTypeAttr");
            zq::Bstr name;
            info->GetDocumentation(MEMBERID_NIL, name.put(), nullptr, nullptr, nullptr);
            walkMembers(info.get(), *attr);
            info->ReleaseTypeAttr(attr);
        }
    }
    state.counters["types"] = static_cast<double>(types);
}

BENCHMARK(loadModel)->Name("BM_TypeLibModelMshtml")->Unit(benchmark::kMillisecond);
BENCHMARK(walkLibrary)->Name("BM_Baseline_TypeLibModelMshtml")->Unit(benchmark::kMillisecond);

}  // namespace
