// Calls from COM into Java through nativeinvoke in a real JVM: a C++ client calls
// Add(20, 22) through a custom interface of a Java object's native object, against a
// hand-written function that makes only the JNI calls the contract forces: the Java
// proxy's invoke with a two-element Object[] of Integers.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <windows.h>

#include <cstdint>

#include "jvm_host.h"

namespace {

using Add = HRESULT(STDMETHODCALLTYPE*)(void*, int, int);

struct Jvm : zqbench::JvmHost {
    jclass integerClass = nullptr;
    jclass objectClass = nullptr;
    jmethodID integerConstructor = nullptr, invoke = nullptr;
    jfieldID sum = nullptr;
    jobject bench = nullptr;
    void* thunk = nullptr;

    Jvm() : JvmHost(ZQ_BENCH_CLASS_PATH) {
        jclass benchClass = findClass("zq/bench/ComToJavaBench");
        jmethodID constructor = env->GetMethodID(benchClass, "<init>", "(Ljava/lang/String;)V");
        bench = global(env->NewObject(benchClass, constructor, env->NewStringUTF(ZQ_NATIVEINVOKE)), "starting nativeinvoke");
        thunk = reinterpret_cast<void*>(
            static_cast<intptr_t>(env->GetLongField(bench, env->GetFieldID(benchClass, "thunk", "J"))));
        sum = env->GetFieldID(benchClass, "sum", "I");
        integerClass = findClass("java/lang/Integer");
        objectClass = findClass("java/lang/Object");
        integerConstructor = env->GetMethodID(integerClass, "<init>", "(I)V");
        invoke = env->GetMethodID(benchClass, "invoke", "(JI[Ljava/lang/Object;)Ljava/lang/Object;");
        if (thunk == nullptr || sum == nullptr || invoke == nullptr) zqbench::raised(env, "the benchmark class");
    }
    void check() {
        if (env->GetIntField(bench, sum) != 42) zqbench::fail("the sum");
        env->SetIntField(bench, sum, 0);
    }
};

Jvm& jvm() {
    static Jvm instance;
    return instance;
}

void BM_ComToJavaAdd(benchmark::State& state) {
    Jvm& j = jvm();
    auto add = reinterpret_cast<Add>((*static_cast<void* const* const*>(j.thunk))[7]);
    for (auto _ : state) {
        HRESULT hr = add(j.thunk, 20, 22);
        benchmark::DoNotOptimize(hr);
    }
    j.check();
}

// What the contract forces: the two Integers, the argument array, invoke.
HRESULT contractMinimal(Jvm& j, int a, int b) {
    JNIEnv* env = j.env;
    jobjectArray values = env->NewObjectArray(2, j.objectClass, nullptr);
    jobject first = env->NewObject(j.integerClass, j.integerConstructor, a);
    jobject second = env->NewObject(j.integerClass, j.integerConstructor, b);
    env->SetObjectArrayElement(values, 0, first);
    env->SetObjectArrayElement(values, 1, second);
    jobject result = env->CallObjectMethod(j.bench, j.invoke, static_cast<jlong>(reinterpret_cast<intptr_t>(j.thunk)),
                                           jint{7}, values);
    HRESULT hr = env->ExceptionCheck() ? E_UNEXPECTED : S_OK;
    for (jobject local : {static_cast<jobject>(values), first, second, result}) {
        if (local != nullptr) env->DeleteLocalRef(local);
    }
    return hr;
}

void BM_Baseline_ComToJavaAdd(benchmark::State& state) {
    Jvm& j = jvm();
    for (auto _ : state) {
        HRESULT hr = contractMinimal(j, 20, 22);
        benchmark::DoNotOptimize(hr);
    }
    j.check();
}

BENCHMARK(BM_ComToJavaAdd);
BENCHMARK(BM_Baseline_ComToJavaAdd);

}  // namespace
