// Calls between Java and COM through nativeinvoke in a real JVM, each against an empty JNI
// native call made the same way (CallVoidMethod on a native method taking one object) in
// the same run: Java to COM through IDispatch (two VT_I4 arguments; one VT_BSTR argument),
// and COM to Java through a native object for a Java object (two int arguments).
#include <benchmark/benchmark.h>
#include <jni.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include <zq/registry_key.h>

#include "jvm_host.h"

// A custom interface of the Java object: one method after IUnknown's three.
struct IBenchJavaTarget : IUnknown {
    STDMETHOD(Add)(int a, int b) PURE;
};

namespace {

constexpr char kServerClsid[] = "8c3b1a52-6e0d-4f7a-9b21-3c4d5e6f7081";

void JNICALL emptyNative(JNIEnv*, jobject, jobject) {}

// The benchmark's own registry file, so that the CLSID resolves to this tree's test server.
void registerServer() {
    setenv("ZQ_REGISTRY", ZQ_BENCH_REGISTRY, 1);
    std::string key = std::string("CLSID\\{") + kServerClsid + "}\\InprocServer32";
    zq::UniqueHkey server;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, server.put(),
                        nullptr) != ERROR_SUCCESS) {
        zqbench::fail("writing " ZQ_BENCH_REGISTRY);
    }
    const char module[] = ZQ_TEST_COM_SERVER;
    RegSetValueExA(server.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module), sizeof module);
    RegSetValueExA(server.get(), "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Both"), 5);
}

struct Jvm : zqbench::JvmHost {
    jobject bench = nullptr;
    jobject server = nullptr;
    jobject twoInts = nullptr;
    jobject bstr = nullptr;
    IBenchJavaTarget* javaTarget = nullptr;
    jmethodID invoke = nullptr;
    jmethodID emptyCall = nullptr;
    jmethodID check = nullptr;
    jmethodID checkJavaCalls = nullptr;

    Jvm() : JvmHost((registerServer(), ZQ_BENCH_CLASS_PATH)) {
        jclass benchClass = findClass("zq/bench/DispatchBench");
        bindNative(benchClass, "empty", "(Ljava/lang/Object;)V", reinterpret_cast<void*>(&emptyNative));
        jmethodID constructor = env->GetMethodID(benchClass, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
        bench = global(env->NewObject(benchClass, constructor, env->NewStringUTF(ZQ_NATIVEINVOKE),
                                      env->NewStringUTF(kServerClsid)),
                       "creating the COM object");
        server = field(benchClass, "server", "Lcom/orvik/braxonia/NativeObjRef;");
        twoInts = field(benchClass, "twoInts", "Lcom/orvik/braxonia/Invoke;");
        bstr = field(benchClass, "bstr", "Lcom/orvik/braxonia/Invoke;");
        javaTarget = reinterpret_cast<IBenchJavaTarget*>(
            static_cast<intptr_t>(env->GetLongField(bench, env->GetFieldID(benchClass, "thunk", "J"))));
        invoke = env->GetMethodID(env->GetObjectClass(server), "nativeIDispatchInvoke", "(Lcom/orvik/braxonia/Invoke;)V");
        emptyCall = env->GetMethodID(benchClass, "empty", "(Ljava/lang/Object;)V");
        check = env->GetMethodID(benchClass, "check", "(Lcom/orvik/braxonia/Invoke;)V");
        checkJavaCalls = env->GetMethodID(benchClass, "checkJavaCalls", "(J)V");
        if (invoke == nullptr || emptyCall == nullptr || check == nullptr || checkJavaCalls == nullptr) {
            zqbench::raised(env, "method lookup");
        }
    }
    jobject field(jclass cls, const char* name, const char* signature) {
        return global(env->GetObjectField(bench, env->GetFieldID(cls, name, signature)), name);
    }
    void call(jobject object, jmethodID method, jobject request) {
        env->CallVoidMethod(object, method, request);
        if (env->ExceptionCheck()) zqbench::raised(env, "the call");
    }
    // Measured calls must be working calls: the result is checked before and after.
    void checkAnswer(jobject request) { call(bench, check, request); }
    void expectJavaCalls(int64_t calls) {
        env->CallVoidMethod(bench, checkJavaCalls, static_cast<jlong>(calls));
        if (env->ExceptionCheck()) zqbench::raised(env, "the calls into Java");
    }
};

Jvm& jvm() {
    static Jvm instance;
    return instance;
}

void callDispatch(benchmark::State& state, jobject Jvm::*request) {
    Jvm& j = jvm();
    j.call(j.server, j.invoke, j.*request);
    j.checkAnswer(j.*request);
    for (auto _ : state) j.call(j.server, j.invoke, j.*request);
    j.checkAnswer(j.*request);
}

void callEmptyNative(benchmark::State& state, jobject Jvm::*request) {
    Jvm& j = jvm();
    for (auto _ : state) j.call(j.bench, j.emptyCall, j.*request);
}

// Each call reaches the Java callback, which counts it and checks its slot.
void callJavaThroughThunk(benchmark::State& state) {
    Jvm& j = jvm();
    int64_t calls = 0;
    j.expectJavaCalls(0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(j.javaTarget->Add(20, 22));
        ++calls;
    }
    j.expectJavaCalls(calls);
}

// Add(20, 22) and Length("a BSTR argument"), each against the empty native given the same request.
BENCHMARK_CAPTURE(callDispatch, twoInts, &Jvm::twoInts)->Name("BM_IDispatchInvokeTwoInts");
BENCHMARK_CAPTURE(callEmptyNative, twoInts, &Jvm::twoInts)->Name("BM_Baseline_IDispatchInvokeTwoInts");
BENCHMARK_CAPTURE(callDispatch, bstr, &Jvm::bstr)->Name("BM_IDispatchInvokeBstr");
BENCHMARK_CAPTURE(callEmptyNative, bstr, &Jvm::bstr)->Name("BM_Baseline_IDispatchInvokeBstr");
// A COM client's Add(20, 22) on the Java object's native object, against the same empty native.
BENCHMARK(callJavaThroughThunk)->Name("BM_ThunkCallIntoJava");
BENCHMARK_CAPTURE(callEmptyNative, thunk, &Jvm::twoInts)->Name("BM_Baseline_ThunkCallIntoJava");

}  // namespace
