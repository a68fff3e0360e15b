// Native tag calls through the bridge inside a real JVM, made in loops from Java, each
// against a hand-written native that makes only the JNI calls the tag contract forces.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <jni.h>

#include <cstdarg>
#include <cstring>

#include "jvm_host.h"

namespace {

using TagEntry = void (*)(void* request);
TagEntry nothingEntry = nullptr;

// What every tag call must read: the support object and the three texts naming the call.
// The texts are taken as the bridge needs them (C text) and the entry point is found by a
// comparison against the one library the benchmark loaded.
jobject readRequest(JNIEnv* env, jobject tag) {
    jclass cls = env->GetObjectClass(tag);
    jobject support = env->GetObjectField(tag, env->GetFieldID(cls, "m_zqxSupport", "Lzarquellon/tagext/ZqxSupport;"));
    for (const char* name : {"nativeLibrary", "procedure", "bCached"}) {
        auto text = static_cast<jstring>(env->GetObjectField(tag, env->GetFieldID(cls, name, "Ljava/lang/String;")));
        const char* chars = env->GetStringUTFChars(text, nullptr);
        benchmark::DoNotOptimize(std::strcmp(chars, ZQ_FIXTURE_TAG));
        env->ReleaseStringUTFChars(text, chars);
        env->DeleteLocalRef(text);
    }
    env->DeleteLocalRef(cls);
    return support;
}

void JNICALL minimalNothing(JNIEnv* env, jclass, jobject tag) {
    env->DeleteLocalRef(readRequest(env, tag));
    nothingEntry(nullptr);
}

// The fixture's query: five columns, then 10,000 rows of five cells, each cell a new Java
// string passed to setData.
void JNICALL minimalBuildQuery(JNIEnv* env, jclass, jobject tag) {
    jobject support = readRequest(env, tag);
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray columns = env->NewObjectArray(5, stringClass, nullptr);
    const char* names[] = {"A", "B", "C", "D", "E"};
    for (jsize i = 0; i < 5; ++i) {
        jstring name = env->NewStringUTF(names[i]);
        env->SetObjectArrayElement(columns, i, name);
        env->DeleteLocalRef(name);
    }
    jclass supportClass = env->GetObjectClass(support);
    jmethodID addQuery = env->GetMethodID(supportClass, "addQuery",
                                          "(Ljava/lang/String;[Ljava/lang/String;)Lcom/oskiver/zqx/Query;");
    jstring queryName = env->NewStringUTF("big");
    jobject query = env->CallObjectMethod(support, addQuery, queryName, columns);
    jclass queryClass = env->GetObjectClass(query);
    jmethodID addRow = env->GetMethodID(queryClass, "addRow", "()I");
    jmethodID setData = env->GetMethodID(queryClass, "setData", "(IILjava/lang/String;)V");
    for (int i = 0; i < 10000; ++i) {
        jint row = env->CallIntMethod(query, addRow);
        for (jint column = 1; column <= 5; ++column) {
            jstring cell = env->NewStringUTF("cell value");
            env->CallVoidMethod(query, setData, row, column, cell);
            env->DeleteLocalRef(cell);
        }
    }
    for (jobject local : {static_cast<jobject>(queryClass), query, static_cast<jobject>(queryName),
                          static_cast<jobject>(supportClass), static_cast<jobject>(columns),
                          static_cast<jobject>(stringClass), support}) {
        env->DeleteLocalRef(local);
    }
}

struct Jvm : zqbench::JvmHost {
    jclass bench = nullptr;
    jobject trivialTag = nullptr;
    jobject queryTag = nullptr;
    jmethodID loop = nullptr;

    Jvm() : JvmHost(ZQ_TAGS_CLASS_PATH) {
        void* bridge = dlopen(ZQ_TAGBRIDGE, RTLD_NOW);
        void* fixture = dlopen(ZQ_FIXTURE_TAG, RTLD_NOW);
        if (bridge == nullptr || fixture == nullptr) zqbench::fail(dlerror());
        nothingEntry = reinterpret_cast<TagEntry>(dlsym(fixture, "Nothing"));
        if (nothingEntry == nullptr) zqbench::fail("finding the fixture's Nothing");
        jclass tagClass = findClass("zarquellon/tagext/NativeZqx");
        bindNative(tagClass, "processRequest", "()V", dlsym(bridge, "Java_zarquellon_tagext_NativeZqx_processRequest"));
        bench = findClass("zq/bench/TagBench");
        bindNative(bench, "minimalNothing", "(Lzarquellon/tagext/NativeZqx;)V", reinterpret_cast<void*>(&minimalNothing));
        bindNative(bench, "minimalBuildQuery", "(Lzarquellon/tagext/NativeZqx;)V",
                   reinterpret_cast<void*>(&minimalBuildQuery));
        loop = env->GetStaticMethodID(bench, "loop", "(Lzarquellon/tagext/NativeZqx;II)V");
        if (loop == nullptr) zqbench::raised(env, "finding TagBench.loop");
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
};

Jvm& jvm() {
    static Jvm instance;
    return instance;
}

enum How : jint { kBridge = 0, kMinimalNothing = 1, kMinimalBuildQuery = 2 };

void loopTag(benchmark::State& state, jobject Jvm::*tag, How how, jint count) {
    Jvm& j = jvm();
    for (auto _ : state) j.env->CallStaticVoidMethod(j.bench, j.loop, j.*tag, count, jint{how});
    if (j.env->ExceptionCheck()) zqbench::raised(j.env, "the calls");
    state.SetItemsProcessed(state.iterations() * count);
}

// A tag that does nothing, 100 calls per iteration; one that adds a 10,000-row, 5-column
// query to the page, one call per iteration.
BENCHMARK_CAPTURE(loopTag, trivial, &Jvm::trivialTag, kBridge, 100)->Name("BM_TagCallRoundTrip");
BENCHMARK_CAPTURE(loopTag, trivial, &Jvm::trivialTag, kMinimalNothing, 100)->Name("BM_Baseline_TagCallRoundTrip");
BENCHMARK_CAPTURE(loopTag, query, &Jvm::queryTag, kBridge, 1)->Name("BM_BuildQuery10000x5");
BENCHMARK_CAPTURE(loopTag, query, &Jvm::queryTag, kMinimalBuildQuery, 1)->Name("BM_Baseline_BuildQuery10000x5");

}  // namespace
