// One-dimensional primitive arrays between Java and SAFEARRAYs through nativeinvoke's
// conversions, each against the least such a conversion can do in the same run: create
// the SAFEARRAY (or the Java array) and move the elements with one region copy. And a
// million-element double[] to a SAFEARRAY and back against memcpy of the same bytes both ways,
// and against the same copies into the new arrays the round trip must make.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include <zq/jni/local_ref.h>
#include <zq/safearray.h>

#include "jvm_host.h"
#include <nativeinvoke/safearray_conversion.h>

namespace {

constexpr jsize kElements = 100000;
constexpr jsize kDoubles = 1000000;

// The JVM and the inputs shared by the benchmarks. The Java objects are held through global
// references, so they stay valid from one benchmark to the next.
struct Jvm : zqbench::JvmHost {
    jobject descriptor = nullptr;
    jintArray ints = nullptr;
    jdoubleArray doubles = nullptr;
    zq::SafeArrayPtr safeArray;

    Jvm() : JvmHost(ZQ_BENCH_CLASS_PATH) {
        jclass benchClass = findClass("zq/bench/SafeArrayBench");
        jmethodID constructor = env->GetMethodID(benchClass, "<init>", "(Ljava/lang/String;)V");
        // NewObject returns null when the constructor throws, and global then prints the exception
        // and ends the program.
        jobject bench = global(env->NewObject(benchClass, constructor, env->NewStringUTF(ZQ_NATIVEINVOKE)),
                               "starting nativeinvoke");
        descriptor = global(env->GetObjectField(bench, env->GetFieldID(benchClass, "descriptor",
                                                                      "Lcom/orvik/braxonia/Variant;")),
                            "descriptor");
        ints = static_cast<jintArray>(global(env->NewIntArray(kElements), "int[]"));
        std::vector<jint> values(kElements);
        // Each value depends on its index, so checkLast can recognise the last one: 99999 * 7 =
        // 699993.
        for (jsize i = 0; i < kElements; ++i) values[i] = i * 7;
        env->SetIntArrayRegion(ints, 0, kElements, values.data());
        doubles = static_cast<jdoubleArray>(global(env->NewDoubleArray(kDoubles), "double[]"));
        std::vector<jdouble> reals(kDoubles);
        // Multiples of 0.5 of this size are exact in a double, which lets the round trip be
        // checked with a plain comparison.
        for (jsize i = 0; i < kDoubles; ++i) reals[i] = i * 0.5;
        env->SetDoubleArrayRegion(doubles, 0, kDoubles, reals.data());
        // Converted once here, this array is the source for both benchmarks that read a SAFEARRAY.
        safeArray.reset(nativeinvoke::javaArrayToSafeArray(env, ints, descriptor, VT_ARRAY | VT_I4, true, nullptr));
        if (!safeArray) zqbench::raised(env, "the first conversion");
        // The JVM's heap settles only after some thousand large arrays: grow it before any
        // measurement, so that neither the first benchmark nor its baseline pays for that.
        for (int i = 0; i < 20000; ++i) zq::jni::LocalRef<jintArray> warm(env, env->NewIntArray(kElements));
    }
};

// Built on first use, which each benchmark makes before its timed loop, so JVM start and warm-up
// are not measured. The JNIEnv inside belongs to the thread that made that first call, so these
// benchmarks must not be registered with several threads.
Jvm& jvm() {
    static Jvm instance;
    return instance;
}

// Looks only at the last element, which a copy that stopped early would leave wrong. The status is
// tested first, so the data is not read after a failed access.
void checkLast(SAFEARRAY* psa) {
    zq::SafeArrayAccess access(psa);
    if (FAILED(access.status()) || access.data<LONG>()[kElements - 1] != (kElements - 1) * 7) {
        zqbench::fail("the converted elements");
    }
}

void BM_IntArrayToSafeArray(benchmark::State& state) {
    Jvm& j = jvm();
    for (auto _ : state) {
        // The array is released at the end of each iteration, so the figure includes freeing it,
        // as the baseline's does.
        zq::SafeArrayPtr psa(nativeinvoke::javaArrayToSafeArray(j.env, j.ints, j.descriptor, VT_ARRAY | VT_I4, true,
                                                                nullptr));
        benchmark::DoNotOptimize(psa.get());
    }
    state.SetBytesProcessed(state.iterations() * kElements * sizeof(jint));
}

void BM_Baseline_IntArrayToSafeArray(benchmark::State& state) {
    Jvm& j = jvm();
    for (auto _ : state) {
        zq::SafeArrayPtr psa(SafeArrayCreateVector(VT_I4, 0, kElements));
        // Declared after psa and therefore destroyed before it: the access ends while the array
        // still exists.
        zq::SafeArrayAccess access(psa.get());
        // VT_I4 and jint are both 32-bit signed integers, so JNI can write straight into the
        // SAFEARRAY's storage without an intermediate buffer.
        j.env->GetIntArrayRegion(j.ints, 0, kElements, access.data<jint>());
        benchmark::DoNotOptimize(psa.get());
    }
    state.SetBytesProcessed(state.iterations() * kElements * sizeof(jint));
}

void BM_SafeArrayToIntArray(benchmark::State& state) {
    Jvm& j = jvm();
    // Checks the source before timing, so that the loop does not measure the copying of wrong
    // data.
    checkLast(j.safeArray.get());
    for (auto _ : state) {
        // The loop never returns to Java, which would free local references by itself. Dropping
        // the reference in each iteration lets the collector reclaim the arrays, 400000 bytes of
        // elements apiece.
        zq::jni::LocalRef<jobject> array(
            j.env, nativeinvoke::safeArrayToJavaArray(j.env, nullptr, j.descriptor, j.safeArray.get(), VT_ARRAY | VT_I4,
                                                      true));
        benchmark::DoNotOptimize(array.get());
    }
    state.SetBytesProcessed(state.iterations() * kElements * sizeof(jint));
}

void BM_Baseline_SafeArrayToIntArray(benchmark::State& state) {
    Jvm& j = jvm();
    for (auto _ : state) {
        // Opened anew in every iteration, so the baseline also bears the cost of gaining access to
        // the data.
        zq::SafeArrayAccess access(j.safeArray.get());
        zq::jni::LocalRef<jintArray> array(j.env, j.env->NewIntArray(kElements));
        j.env->SetIntArrayRegion(array.get(), 0, kElements, access.data<jint>());
        benchmark::DoNotOptimize(array.get());
    }
    state.SetBytesProcessed(state.iterations() * kElements * sizeof(jint));
}

void BM_DoubleArrayRoundTrip(benchmark::State& state) {
    Jvm& j = jvm();
    for (auto _ : state) {
        // Both directions are timed together: the SAFEARRAY made here is the input of the
        // conversion back, and both results are dropped before the next iteration.
        zq::SafeArrayPtr psa(nativeinvoke::javaArrayToSafeArray(j.env, j.doubles, j.descriptor, VT_ARRAY | VT_R8, true,
                                                                nullptr));
        zq::jni::LocalRef<jobject> back(
            j.env, nativeinvoke::safeArrayToJavaArray(j.env, nullptr, j.descriptor, psa.get(), VT_ARRAY | VT_R8, true));
        benchmark::DoNotOptimize(back.get());
    }
    // One more round trip outside the timing, to check the result without adding to the figure.
    jdouble last = 0;
    zq::SafeArrayPtr psa(nativeinvoke::javaArrayToSafeArray(j.env, j.doubles, j.descriptor, VT_ARRAY | VT_R8, true,
                                                            nullptr));
    zq::jni::LocalRef<jobject> back(
        j.env, nativeinvoke::safeArrayToJavaArray(j.env, nullptr, j.descriptor, psa.get(), VT_ARRAY | VT_R8, true));
    // Fetches a single element, the last, instead of copying the whole array out; it must be
    // 999999 * 0.5 = 499999.5.
    j.env->GetDoubleArrayRegion(static_cast<jdoubleArray>(back.get()), kDoubles - 1, 1, &last);
    if (last != (kDoubles - 1) * 0.5) zqbench::fail("the round trip");
    // Times 2 because the elements move twice: 8000000 bytes each way, 16000000 per iteration.
    state.SetBytesProcessed(state.iterations() * kDoubles * sizeof(jdouble) * 2);
}
// The same bytes copied there and back.
void BM_Baseline_DoubleArrayRoundTrip(benchmark::State& state) {
    // All three buffers are allocated and filled before the loop, so this baseline is copying
    // alone, whereas the conversions also create a SAFEARRAY and a Java array each time.
    std::vector<jdouble> from(kDoubles, 1.5), there(kDoubles), back(kDoubles);
    for (auto _ : state) {
        std::memcpy(there.data(), from.data(), kDoubles * sizeof(jdouble));
        std::memcpy(back.data(), there.data(), kDoubles * sizeof(jdouble));
        benchmark::DoNotOptimize(back.data());
        // DoNotOptimize receives only the pointer; the clobber makes the compiler assume the
        // copied contents are read, so it cannot drop the copies.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kDoubles * sizeof(jdouble) * 2);
}

// What the round trip's contract forces beyond those bytes: a new SAFEARRAY (zeroed by its
// allocator) and a new double[] (zeroed by the JVM), each filled with one region copy.
void BM_Baseline_DoubleArrayRoundTrip__Allocating(benchmark::State& state) {
    Jvm& j = jvm();
    for (auto _ : state) {
        zq::SafeArrayPtr psa(SafeArrayCreateVector(VT_R8, 0, kDoubles));
        zq::SafeArrayAccess there(psa.get());
        j.env->GetDoubleArrayRegion(j.doubles, 0, kDoubles, there.data<jdouble>());
        zq::jni::LocalRef<jdoubleArray> back(j.env, j.env->NewDoubleArray(kDoubles));
        j.env->SetDoubleArrayRegion(back.get(), 0, kDoubles, there.data<jdouble>());
        benchmark::DoNotOptimize(back.get());
    }
    state.SetBytesProcessed(state.iterations() * kDoubles * sizeof(jdouble) * 2);
}

BENCHMARK(BM_IntArrayToSafeArray);
BENCHMARK(BM_Baseline_IntArrayToSafeArray);
BENCHMARK(BM_SafeArrayToIntArray);
BENCHMARK(BM_Baseline_SafeArrayToIntArray);
BENCHMARK(BM_DoubleArrayRoundTrip);
BENCHMARK(BM_Baseline_DoubleArrayRoundTrip);
BENCHMARK(BM_Baseline_DoubleArrayRoundTrip__Allocating);

}  // namespace
