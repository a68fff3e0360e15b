// Native tag calls through the bridge inside a real JVM, each against an empty JNI native
// call made the same way (CallVoidMethod on a native method) in the same run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jni.h>

#include <cstdarg>

#include "jvm_host.h"

namespace {

void JNICALL emptyNative(JNIEnv*, jobject) {}

struct Jvm : zqbench::JvmHost {
    jobject trivialTag = nullptr;
    jobject queryTag = nullptr;
    jobject empty = nullptr;
    jmethodID processRequest = nullptr;
    jmethodID emptyCall = nullptr;

    Jvm() : JvmHost(ZQ_TAGS_JAR) {
        void* bridge = dlopen(ZQ_TAGBRIDGE, RTLD_NOW);
        if (bridge == nullptr) zqbench::fail(dlerror());
        jclass tagClass = findClass("zarquellon/tagext/NativeZqx");
        bindNative(tagClass, "processRequest", "()V", dlsym(bridge, "Java_zarquellon_tagext_NativeZqx_processRequest"));
        jclass emptyClass = findClass("zq/tags/EmptyNative");
        bindNative(emptyClass, "empty", "()V", reinterpret_cast<void*>(&emptyNative));
        processRequest = env->GetMethodID(tagClass, "processRequest", "()V");
        emptyCall = env->GetMethodID(emptyClass, "empty", "()V");
        empty = make(emptyClass, "()V");
        trivialTag = tag(tagClass, "Nothing");
        queryTag = tag(tagClass, "BuildQuery");
    }
    jobject make(jclass cls, const char* signature, ...) {
        va_list args;
        va_start(args, signature);
        jobject object = env->NewObjectV(cls, env->GetMethodID(cls, "<init>", signature), args);
        va_end(args);
        return global(object, signature);
    }
    jobject tag(jclass tagClass, const char* procedure) {
        jclass supportClass = findClass("zarquellon/tagext/ZqxSupport");
        jobject support = make(supportClass, "()V");
        return make(tagClass, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Lzarquellon/tagext/ZqxSupport;)V",
                    env->NewStringUTF(ZQ_FIXTURE_TAG), env->NewStringUTF(procedure), env->NewStringUTF("YES"), support);
    }
    void call(jobject object, jmethodID method) {
        env->CallVoidMethod(object, method);
        if (env->ExceptionCheck()) zqbench::raised(env, "the call");
    }
};

Jvm& jvm() {
    static Jvm instance;
    return instance;
}

void callTag(benchmark::State& state, jobject Jvm::*tag) {
    Jvm& j = jvm();
    for (auto _ : state) j.call(j.*tag, j.processRequest);
}

void callEmptyNative(benchmark::State& state) {
    Jvm& j = jvm();
    for (auto _ : state) j.call(j.empty, j.emptyCall);
}

// A tag that does nothing, and one that adds a 10,000-row, 5-column query to the page; each
// against the same empty native call.
BENCHMARK_CAPTURE(callTag, trivial, &Jvm::trivialTag)->Name("BM_TagCallRoundTrip");
BENCHMARK(callEmptyNative)->Name("BM_Baseline_TagCallRoundTrip");
BENCHMARK_CAPTURE(callTag, query, &Jvm::queryTag)->Name("BM_BuildQuery10000x5");
BENCHMARK(callEmptyNative)->Name("BM_Baseline_BuildQuery10000x5");

}  // namespace
