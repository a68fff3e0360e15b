// Java-to-COM calls through IDispatch (two VT_I4 arguments; one VT_BSTR argument) in a real
// JVM, each against an empty JNI native call made the same way (CallVoidMethod on a native
// method taking the request) in the same run.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <zq/registry_key.h>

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
        std::fprintf(stderr, "bench setup: cannot write %s\n", ZQ_BENCH_REGISTRY);
        std::exit(1);
    }
    const char module[] = ZQ_TEST_COM_SERVER;
    RegSetValueExA(server.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module), sizeof module);
    RegSetValueExA(server.get(), "ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>("Both"), 5);
}

struct Jvm {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jobject bench = nullptr;
    jobject server = nullptr;
    jobject twoInts = nullptr;
    jobject bstr = nullptr;
    jmethodID invoke = nullptr;
    jmethodID emptyCall = nullptr;
    jmethodID check = nullptr;

    Jvm() {
        registerServer();
        std::string classPath = std::string("-Djava.class.path=") + ZQ_BENCH_CLASS_PATH;
        JavaVMOption options[] = {{const_cast<char*>(classPath.c_str()), nullptr}};
        JavaVMInitArgs args{JNI_VERSION_10, 1, options, JNI_FALSE};
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) fail("no JVM");
        jclass benchClass = env->FindClass("zq/bench/DispatchBench");
        if (benchClass == nullptr) raised("zq/bench/DispatchBench");
        JNINativeMethod emptyMethod = {const_cast<char*>("empty"), const_cast<char*>("(Ljava/lang/Object;)V"),
                                       reinterpret_cast<void*>(&emptyNative)};
        if (env->RegisterNatives(benchClass, &emptyMethod, 1) != 0) fail("RegisterNatives empty");
        jmethodID constructor = env->GetMethodID(benchClass, "<init>", "(Ljava/lang/String;Ljava/lang/String;)V");
        jobject created = env->NewObject(benchClass, constructor, env->NewStringUTF(ZQ_NATIVEINVOKE),
                                         env->NewStringUTF(kServerClsid));
        if (created == nullptr) raised("creating the COM object");
        bench = env->NewGlobalRef(created);
        server = field(benchClass, "server", "Lcom/orvik/braxonia/NativeObjRef;");
        twoInts = field(benchClass, "twoInts", "Lcom/orvik/braxonia/Invoke;");
        bstr = field(benchClass, "bstr", "Lcom/orvik/braxonia/Invoke;");
        invoke = env->GetMethodID(env->GetObjectClass(server), "nativeIDispatchInvoke", "(Lcom/orvik/braxonia/Invoke;)V");
        emptyCall = env->GetMethodID(benchClass, "empty", "(Ljava/lang/Object;)V");
        check = env->GetMethodID(benchClass, "check", "(Lcom/orvik/braxonia/Invoke;)V");
        if (invoke == nullptr || emptyCall == nullptr || check == nullptr) raised("method lookup");
    }
    jobject field(jclass cls, const char* name, const char* signature) {
        jobject value = env->GetObjectField(bench, env->GetFieldID(cls, name, signature));
        if (value == nullptr) raised(name);
        return env->NewGlobalRef(value);
    }
    void call(jobject object, jmethodID method, jobject request) {
        env->CallVoidMethod(object, method, request);
        if (env->ExceptionCheck()) raised("the call");
    }
    // Measured calls must be working calls: the result is checked before and after.
    void checkAnswer(jobject request) { call(bench, check, request); }
    [[noreturn]] void raised(const char* what) {
        if (env->ExceptionCheck()) env->ExceptionDescribe();
        fail(what);
    }
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "bench setup: %s failed\n", what);
        std::exit(1);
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

// Add(20, 22) and Length("a BSTR argument"), each against the empty native given the same request.
BENCHMARK_CAPTURE(callDispatch, twoInts, &Jvm::twoInts)->Name("BM_IDispatchInvokeTwoInts");
BENCHMARK_CAPTURE(callEmptyNative, twoInts, &Jvm::twoInts)->Name("BM_Baseline_IDispatchInvokeTwoInts");
BENCHMARK_CAPTURE(callDispatch, bstr, &Jvm::bstr)->Name("BM_IDispatchInvokeBstr");
BENCHMARK_CAPTURE(callEmptyNative, bstr, &Jvm::bstr)->Name("BM_Baseline_IDispatchInvokeBstr");

}  // namespace
