// A COM client's way to a Java object through BraxMk, against creating an in-process C++
// COM object: each round binds "benchjvm:bench.Adder" with CoGetObject (the system's
// parser, the JVM name's ProgID, BraxMk's moniker, its JVM reference table) and calls Add
// through IDispatch, against CoCreateInstance of the C++ server through the registry and
// the same call. The JVM object is warm (cached after the first round); until calls from
// COM reach Java it is a C++ stand-in whose newInstance creates that same C++ server, so
// the ratio is what the moniker and the bind add.
#include <benchmark/benchmark.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/com_ptr.h>
#include <zq/registry_key.h>

#include <cstdlib>
#include <string>

#include "bind.h"
#include "fake_jvm.h"
#include "get_class_object.h"
#include "jvm_cache.h"
#include "module_state.h"
#include "test_dispatch_server.h"

namespace {

constexpr char kServerKey[] = "CLSID\\{8C3B1A52-6E0D-4F7A-9B21-3C4D5E6F7081}\\InprocServer32";
constexpr char kJvmName[] = "benchjvm";

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "bench setup: %s failed\n", what);
    std::exit(1);
}

// The warm JVM's object: newInstance makes a new C++ server object.
class JvmObject final : public NoDispatch<braxmk::IBraxoniaJvm2> {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == braxmk::IID_IBraxoniaJvm2) {
            *object = static_cast<braxmk::IBraxoniaJvm2*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP newInstance(BSTR, BSTR, IDispatch** res) override {
        return CoCreateInstance(zq::testcom::CLSID_TestDispatchServer, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(res));
    }
    STDMETHODIMP getRef(BSTR, BSTR, BSTR, long, braxmk::IBraxoniaJvm2** res) override {
        *res = this;
        return S_OK;
    }
} jvmObject;

void writeDefault(const char* key, const std::string& value, const char* name = nullptr) {
    zq::UniqueHkey k;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k.put(), nullptr) !=
            ERROR_SUCCESS ||
        RegSetValueExA(k.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS) {
        fail("writing " ZQ_BENCH_REGISTRY);
    }
}

struct Setup {
    DWORD monikerClass = 0;
    Setup() {
        setenv("ZQ_REGISTRY", ZQ_BENCH_REGISTRY, 1);
        writeDefault(kServerKey, ZQ_TEST_COM_SERVER);
        writeDefault(kServerKey, "Both", "ThreadingModel");
        writeDefault(zq::bridge::jvmProgIdClsidPath(kJvmName).c_str(), zq::bridge::monikerClsid);
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) fail("CoInitializeEx");
        braxmk::processAttach(GetModuleHandleA(nullptr));
        // BraxMk's moniker class, where the system's parser finds it.
        zq::ComPtr<IUnknown> classObject;
        if (FAILED(braxmk::getClassObject(braxmk::CLSID_BraxoniaMoniker, IID_IUnknown, classObject.putVoid())) ||
            FAILED(CoRegisterClassObject(braxmk::CLSID_BraxoniaMoniker, classObject.get(), CLSCTX_INPROC_SERVER,
                                         REGCLS_MULTIPLEUSE, &monikerClass))) {
            fail("registering the moniker class");
        }
        braxmk::bindSteps().connect = [](const char*, const braxmk::SetJvmPtr& setJvmPtr) {
            return setJvmPtr(static_cast<braxmk::IBraxoniaJvm2*>(&jvmObject));
        };
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Add(20, 22) through IDispatch, as both rounds make it.
void callAdd(IDispatch* object, benchmark::State& state) {
    VARIANT args[2];
    args[0].vt = VT_I4;
    args[0].lVal = 22;
    args[1].vt = VT_I4;
    args[1].lVal = 20;
    DISPPARAMS params = {args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    if (FAILED(object->Invoke(zq::testcom::kAdd, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr)) ||
        result.lVal != 42) {
        state.SkipWithError("Add did not answer 42");
    }
}

void BM_MonikerBindAndCall(benchmark::State& state) {
    setup();
    const OLECHAR name[] = {'b', 'e', 'n', 'c', 'h', 'j', 'v', 'm', ':', 'b', 'e', 'n', 'c', 'h', '.',
                            'A', 'd', 'd', 'e', 'r', 0};
    for (auto _ : state) {
        IDispatch* object = nullptr;
        if (FAILED(CoGetObject(name, nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)))) {
            state.SkipWithError("the bind failed");
            break;
        }
        callAdd(object, state);
        object->Release();
    }
}
BENCHMARK(BM_MonikerBindAndCall);

void BM_Baseline_MonikerBindAndCall(benchmark::State& state) {
    setup();
    for (auto _ : state) {
        IDispatch* object = nullptr;
        if (FAILED(CoCreateInstance(zq::testcom::CLSID_TestDispatchServer, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                    reinterpret_cast<void**>(&object)))) {
            state.SkipWithError("CoCreateInstance failed");
            break;
        }
        callAdd(object, state);
        object->Release();
    }
}
BENCHMARK(BM_Baseline_MonikerBindAndCall);

}  // namespace
