// A COM client's way to a Java object through BraxMk, against creating an in-process C++
// COM object: each round binds "benchjvm:bench.Adder" with CoGetObject (the system's
// parser, the JVM name's ProgID, BraxMk's moniker, its JVM reference table) and calls Add
// through IDispatch, against CoCreateInstance of the C++ server through the registry and
// the same call. The JVM object is warm (cached after the first round); until calls from
// COM reach Java it is a C++ stand-in whose newInstance creates that same C++ server, so
// the ratio is what the moniker and the bind add. The Java pair binds
// "benchjava:some.java.Class" in a JVM that BraxMk created in this process (in-process mode)
// and calls its add through the built-in IDispatch of Java objects, against the same
// CoCreateInstance round.
#include <benchmark/benchmark.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/com_ptr.h>
#include <zq/registry_key.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "bind.h"
#include "connection_modes.h"
#include "fake_jvm.h"
#include "get_class_object.h"
#include "jvm_cache.h"
#include "module_state.h"
#include "test_dispatch_server.h"

namespace {

constexpr char kServerKey[] = "CLSID\\{8C3B1A52-6E0D-4F7A-9B21-3C4D5E6F7081}\\InprocServer32";
constexpr char kJvmName[] = "benchjvm";
constexpr char kJavaJvmName[] = "benchjava";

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

// The Java JVM name as an in-process JVM with the JDK's library, the bridge's Java side and
// the Java class on its class path.
void registerJavaJvm() {
    zq::UniqueHkey key, properties;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, zq::bridge::jvmKeyPath(kJavaJvmName).c_str(), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, key.put(), nullptr) != ERROR_SUCCESS ||
        RegCreateKeyExA(key.get(), zq::bridge::propertiesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        properties.put(), nullptr) != ERROR_SUCCESS) {
        fail("writing " ZQ_BENCH_REGISTRY);
    }
    zq::bridge::writeFlag(key.get(), zq::bridge::isNativeValue);
    zq::bridge::writeFlag(key.get(), zq::bridge::java2Value);
    zq::bridge::writeText(key.get(), zq::bridge::inprocValue, ZQ_JVM_LIBRARY);
    zq::bridge::writeText(key.get(), zq::bridge::mainClassNameValue, "bench.Main");
    zq::bridge::writeText(properties.get(), "option0", "-Djava.class.path=" ZQ_JAVA_CLASS_PATH);
    zq::bridge::writeText(properties.get(), "option1", "-Xrs");  // the JVM leaves this program's signals alone
    writeDefault(zq::bridge::jvmProgIdClsidPath(kJavaJvmName).c_str(), zq::bridge::monikerClsid);
    setenv("ZQ_LIB_nativeinvoke", ZQ_NATIVEINVOKE, 1);  // for the Java side's start-up
}

struct Setup {
    DWORD monikerClass = 0;
    Setup() {
        setenv("ZQ_REGISTRY", ZQ_BENCH_REGISTRY, 1);
        writeDefault(kServerKey, ZQ_TEST_COM_SERVER);
        writeDefault(kServerKey, "Both", "ThreadingModel");
        writeDefault(zq::bridge::jvmProgIdClsidPath(kJvmName).c_str(), zq::bridge::monikerClsid);
        registerJavaJvm();
        if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) fail("CoInitializeEx");
        braxmk::processAttach(GetModuleHandleA(nullptr));
        // BraxMk's moniker class, where the system's parser finds it.
        zq::ComPtr<IUnknown> classObject;
        if (FAILED(braxmk::getClassObject(braxmk::CLSID_BraxoniaMoniker, IID_IUnknown, classObject.putVoid())) ||
            FAILED(CoRegisterClassObject(braxmk::CLSID_BraxoniaMoniker, classObject.get(), CLSCTX_INPROC_SERVER,
                                         REGCLS_MULTIPLEUSE, &monikerClass))) {
            fail("registering the moniker class");
        }
        braxmk::bindSteps().connect = [](const char* jvmName, const braxmk::SetJvmPtr& setJvmPtr) {
            if (std::strcmp(jvmName, kJvmName) != 0) return braxmk::connectToJvm(jvmName, setJvmPtr);
            return setJvmPtr(static_cast<braxmk::IBraxoniaJvm2*>(&jvmObject));
        };
    }
};

Setup& setup() {
    static Setup s;
    return s;
}

// Add(20, 22) through IDispatch, as every round makes it.
void callAdd(IDispatch* object, DISPID add, benchmark::State& state) {
    VARIANT args[2];
    args[0].vt = VT_I4;
    args[0].lVal = 22;
    args[1].vt = VT_I4;
    args[1].lVal = 20;
    DISPPARAMS params = {args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    if (FAILED(object->Invoke(add, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr)) ||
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
        callAdd(object, zq::testcom::kAdd, state);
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
        callAdd(object, zq::testcom::kAdd, state);
        object->Release();
    }
}
BENCHMARK(BM_Baseline_MonikerBindAndCall);

// The Java object's dispatch id of add, from the bind that warms the JVM (it creates it).
DISPID javaAdd(const OLECHAR* name) {
    static DISPID id = [name] {
        zq::ComPtr<IDispatch> object;
        OLECHAR add[] = {'a', 'd', 'd', 0};
        LPOLESTR names[] = {add};
        DISPID found = DISPID_UNKNOWN;
        if (FAILED(CoGetObject(name, nullptr, IID_IDispatch, object.putVoid())) ||
            FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &found))) {
            fail("the first bind of the Java class");
        }
        return found;
    }();
    return id;
}

void BM_JavaMonikerBindAndCall(benchmark::State& state) {
    setup();
    const OLECHAR name[] = {'b', 'e', 'n', 'c', 'h', 'j', 'a', 'v', 'a', ':', 's', 'o', 'm', 'e', '.',
                            'j', 'a', 'v', 'a', '.', 'C', 'l', 'a', 's', 's', 0};
    DISPID add = javaAdd(name);
    for (auto _ : state) {
        IDispatch* object = nullptr;
        if (FAILED(CoGetObject(name, nullptr, IID_IDispatch, reinterpret_cast<void**>(&object)))) {
            state.SkipWithError("the bind failed");
            break;
        }
        callAdd(object, add, state);
        object->Release();
    }
}
BENCHMARK(BM_JavaMonikerBindAndCall);

// The same CoCreateInstance round, measured beside the Java pair.
void BM_Baseline_JavaMonikerBindAndCall(benchmark::State& state) { BM_Baseline_MonikerBindAndCall(state); }
BENCHMARK(BM_Baseline_JavaMonikerBindAndCall);

}  // namespace
