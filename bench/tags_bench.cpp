// Native tag calls through the bridge inside a real JVM, each against an empty JNI native
// call made the same way (CallVoidMethod on a native method) in the same run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jni.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void JNICALL emptyNative(JNIEnv*, jobject) {}

struct Jvm {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    jobject trivialTag = nullptr;
    jobject queryTag = nullptr;
    jobject empty = nullptr;
    jmethodID processRequest = nullptr;
    jmethodID emptyCall = nullptr;

    Jvm() {
        std::string classPath = std::string("-Djava.class.path=") + ZQ_TAGS_JAR;
        JavaVMOption options[] = {{const_cast<char*>(classPath.c_str()), nullptr}};
        JavaVMInitArgs args{JNI_VERSION_10, 1, options, JNI_FALSE};
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) fail("no JVM");
        void* bridge = dlopen(ZQ_TAGBRIDGE, RTLD_NOW);
        if (bridge == nullptr) fail(dlerror());
        JNINativeMethod bridgeNative = {const_cast<char*>("processRequest"), const_cast<char*>("()V"),
                                        dlsym(bridge, "Java_zarquellon_tagext_NativeZqx_processRequest")};
        jclass tagClass = find("zarquellon/tagext/NativeZqx");
        if (env->RegisterNatives(tagClass, &bridgeNative, 1) != 0) fail("RegisterNatives processRequest");
        jclass emptyClass = find("zq/tags/EmptyNative");
        JNINativeMethod emptyMethod = {const_cast<char*>("empty"), const_cast<char*>("()V"),
                                       reinterpret_cast<void*>(&emptyNative)};
        if (env->RegisterNatives(emptyClass, &emptyMethod, 1) != 0) fail("RegisterNatives empty");
        processRequest = env->GetMethodID(tagClass, "processRequest", "()V");
        emptyCall = env->GetMethodID(emptyClass, "empty", "()V");
        empty = make(emptyClass, "()V");
        trivialTag = tag(tagClass, "Nothing");
        queryTag = tag(tagClass, "BuildQuery");
    }
    jclass find(const char* name) {
        jclass cls = env->FindClass(name);
        if (cls == nullptr) fail(name);
        return static_cast<jclass>(env->NewGlobalRef(cls));
    }
    jobject make(jclass cls, const char* signature, ...) {
        va_list args;
        va_start(args, signature);
        jobject object = env->NewObjectV(cls, env->GetMethodID(cls, "<init>", signature), args);
        va_end(args);
        if (object == nullptr) fail(signature);
        return env->NewGlobalRef(object);
    }
    jobject tag(jclass tagClass, const char* procedure) {
        jclass supportClass = find("zarquellon/tagext/ZqxSupport");
        jobject support = make(supportClass, "()V");
        return make(tagClass, "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;Lzarquellon/tagext/ZqxSupport;)V",
                    env->NewStringUTF(ZQ_FIXTURE_TAG), env->NewStringUTF(procedure), env->NewStringUTF("YES"), support);
    }
    void call(jobject object, jmethodID method) {
        env->CallVoidMethod(object, method);
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
            fail("the call raised");
        }
    }
    [[noreturn]] static void fail(const char* what) {
        std::fprintf(stderr, "bench setup: %s\n", what);
        std::exit(1);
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
