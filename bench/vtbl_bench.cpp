// Virtual-table calls from Java through nativeinvoke in a real JVM: Add(20, 22) on a C++
// object of the benchmark program, in loops of calls made from Java, against (a) an empty
// JNI native given the same arguments and (b) a hand-written native that makes only the
// JNI calls the Java contract forces (the two Param descriptors' vt and flags, the two
// Integer values, the reference's pointer) and then calls the same method directly; (c) is
// (b) reading each Integer's value field instead of calling intValue(), the least a native
// can do for it.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <windows.h>

#include <cstdint>

#include "jvm_host.h"

namespace {

// The C++ object: Add stores the sum, which the benchmark checks.
int sum = 0;
int64_t adds = 0;
HRESULT WINAPI queryInterface(IUnknown* self, REFIID, void** out) {
    *out = self;
    return S_OK;
}
ULONG WINAPI countOnce(IUnknown*) { return 1; }
HRESULT WINAPI add(IUnknown*, int a, int b) {
    sum = a + b;
    ++adds;
    return S_OK;
}
const void* const kTable[] = {reinterpret_cast<const void*>(&queryInterface), reinterpret_cast<const void*>(&countOnce),
                              reinterpret_cast<const void*>(&countOnce), reinterpret_cast<const void*>(&add)};
struct Object {
    const void* const* table = kTable;
} object;

using Add = HRESULT(WINAPI*)(IUnknown*, int, int);

struct Contract {
    jfieldID vt, flags, ptr, integerValue;
    jmethodID intValue;
    jclass integer;
} contract;

void JNICALL emptyNative(JNIEnv*, jclass, jobject, jobjectArray, jobjectArray) {}

// The two Integer arguments: by intValue() (fields false) or by their value field, which
// needs the class checked first.
template <bool fields>
bool readArguments(JNIEnv* env, jobjectArray params, jobjectArray values, int* args) {
    for (jsize i = 0; i < 2; ++i) {
        jobject param = env->GetObjectArrayElement(params, i);
        if (env->GetIntField(param, contract.vt) != 3 || env->GetIntField(param, contract.flags) != 2) return false;
        jobject value = env->GetObjectArrayElement(values, i);
        if (fields) {
            if (!env->IsInstanceOf(value, contract.integer)) return false;
            args[i] = env->GetIntField(value, contract.integerValue);
        } else {
            args[i] = env->CallIntMethod(value, contract.intValue);
            if (env->ExceptionCheck()) return false;
        }
    }
    return true;
}

template <bool fields>
void JNICALL minimalInvoke(JNIEnv* env, jclass, jobject ref, jobjectArray params, jobjectArray values) {
    int args[2];
    if (!readArguments<fields>(env, params, values, args)) return;
    auto* target = reinterpret_cast<IUnknown*>(static_cast<intptr_t>(env->GetLongField(ref, contract.ptr)));
    auto method = reinterpret_cast<Add>((*reinterpret_cast<void***>(target))[3]);
    HRESULT hr = method(target, args[0], args[1]);
    if (FAILED(hr)) env->ThrowNew(env->FindClass("java/lang/RuntimeException"), "Add failed");
}

struct Jvm : zqbench::JvmHost {
    jobject bench = nullptr;
    jmethodID loop = nullptr;

    Jvm() : JvmHost(ZQ_BENCH_CLASS_PATH) {
        jclass benchClass = findClass("zq/bench/VtblBench");
        const char* signature = "(Lcom/orvik/braxonia/NativeObjRef;[Lcom/orvik/braxonia/Param;[Ljava/lang/Object;)V";
        bindNative(benchClass, "empty", signature, reinterpret_cast<void*>(&emptyNative));
        bindNative(benchClass, "minimalInvoke", signature, reinterpret_cast<void*>(&minimalInvoke<false>));
        bindNative(benchClass, "minimalFieldInvoke", signature, reinterpret_cast<void*>(&minimalInvoke<true>));
        jmethodID constructor = env->GetMethodID(benchClass, "<init>", "(Ljava/lang/String;J)V");
        bench = global(env->NewObject(benchClass, constructor, env->NewStringUTF(ZQ_NATIVEINVOKE),
                                      static_cast<jlong>(reinterpret_cast<intptr_t>(&object))),
                       "the benchmark object");
        loop = env->GetMethodID(benchClass, "loop", "(II)V");
        jclass paramClass = findClass("com/orvik/braxonia/Param");
        contract.vt = env->GetFieldID(paramClass, "vt", "I");
        contract.flags = env->GetFieldID(paramClass, "flags", "I");
        contract.ptr = env->GetFieldID(findClass("com/orvik/braxonia/NativeObjRef"), "ptr", "J");
        contract.intValue = env->GetMethodID(findClass("java/lang/Number"), "intValue", "()I");
        contract.integer = static_cast<jclass>(global(findClass("java/lang/Integer"), "Integer"));
        contract.integerValue = env->GetFieldID(contract.integer, "value", "I");
        if (loop == nullptr || env->ExceptionCheck()) zqbench::raised(env, "member lookup");
    }
};

Jvm& jvm() {
    static Jvm instance;
    return instance;
}

constexpr jint kLoop = 100;

// Measured calls must be working calls: every call of nativeinvoke and of the minimal
// native reaches Add with the right sum.
void loopCalls(benchmark::State& state, int how) {
    Jvm& j = jvm();
    adds = 0;
    sum = 0;
    int64_t expected = 0;
    for (auto _ : state) {
        j.env->CallVoidMethod(j.bench, j.loop, kLoop, static_cast<jint>(how));
        expected += how == 2 ? 0 : kLoop;  // the empty native reaches no method
    }
    if (j.env->ExceptionCheck()) zqbench::raised(j.env, "the calls");
    if (adds != expected || (how != 2 && sum != 42)) zqbench::fail("the calls reaching Add");
    state.SetItemsProcessed(state.iterations() * kLoop);
}

// Add(20, 22) through nativeinvoke against the minimal native, and against the empty native.
BENCHMARK_CAPTURE(loopCalls, vtbl, 0)->Name("BM_VtblInvokeTwoInts");
BENCHMARK_CAPTURE(loopCalls, minimal, 1)->Name("BM_Baseline_VtblInvokeTwoInts");
BENCHMARK_CAPTURE(loopCalls, vtbl, 0)->Name("BM_VtblInvokeTwoIntsVsEmpty");
BENCHMARK_CAPTURE(loopCalls, empty, 2)->Name("BM_Baseline_VtblInvokeTwoIntsVsEmpty");
BENCHMARK_CAPTURE(loopCalls, vtbl, 0)->Name("BM_VtblInvokeTwoIntsVsFields");
BENCHMARK_CAPTURE(loopCalls, fields, 3)->Name("BM_Baseline_VtblInvokeTwoIntsVsFields");

}  // namespace
