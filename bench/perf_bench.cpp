// perfclient's upDate on request threads: the native as a JVM calls it (string access
// through the JNI table, eleven names at most, one exchange) against the same string access
// and one plain exchange; and the name lookup alone against the exchange alone.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <windows.h>

#include <string>

#include "counter_writer.h"

extern "C" JNIEXPORT void JNICALL Java_zarquellon_server_kesk4_metrics_perfclientImpl_initialization(JNIEnv*, jobject);
extern "C" JNIEXPORT void JNICALL Java_zarquellon_server_kesk4_metrics_perfclientImpl_upDate(JNIEnv*, jobject, jstring, jint);
extern "C" JNIEXPORT void JNICALL Java_zarquellon_server_kesk4_metrics_perfclientImpl_cleanUp(JNIEnv*, jobject);

namespace {

// A JVM's string access without copying: the characters of a std::string.
struct StandInJni {
    StandInJni() {
        table.GetStringUTFChars = [](JNIEnv*, jstring s, jboolean* isCopy) -> const char* {
            if (isCopy != nullptr) *isCopy = JNI_FALSE;
            return reinterpret_cast<std::string*>(s)->c_str();
        };
        table.ReleaseStringUTFChars = [](JNIEnv*, jstring, const char*) {};
        env.functions = &table;
    }
    JNINativeInterface_ table{};
    JNIEnv env{};
};

// The last of the eleven names: the most comparisons.
std::string lastName = "TemplateReqRunning";

void BM_UpDate(benchmark::State& state) {
    static StandInJni jni;
    if (state.thread_index() == 0) Java_zarquellon_server_kesk4_metrics_perfclientImpl_initialization(&jni.env, nullptr);
    jint value = 0;
    for (auto _ : state) {
        Java_zarquellon_server_kesk4_metrics_perfclientImpl_upDate(&jni.env, nullptr, reinterpret_cast<jstring>(&lastName),
                                                                   ++value);
    }
    if (state.thread_index() == 0) Java_zarquellon_server_kesk4_metrics_perfclientImpl_cleanUp(&jni.env, nullptr);
}
BENCHMARK(BM_UpDate)->ThreadRange(1, 8);

void BM_Baseline_UpDate(benchmark::State& state) {
    static StandInJni jni;
    static zq::perf::PerfSharedBlock block{};
    JNIEnv* env = &jni.env;
    jint value = 0;
    for (auto _ : state) {
        const char* chars = env->GetStringUTFChars(reinterpret_cast<jstring>(&lastName), nullptr);
        benchmark::DoNotOptimize(chars);
        InterlockedExchange(&block.TemplateReqRunning.value, ++value);
        env->ReleaseStringUTFChars(reinterpret_cast<jstring>(&lastName), chars);
    }
}
BENCHMARK(BM_Baseline_UpDate)->ThreadRange(1, 8);

void BM_SetCounterByName(benchmark::State& state) {
    zq::perf::PerfSharedBlock block{};
    const char* name = lastName.c_str();
    LONG value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(zq::perf::SetCounterByName(block, name, ++value));
    }
}
BENCHMARK(BM_SetCounterByName);

void BM_Baseline_SetCounterByName(benchmark::State& state) {
    zq::perf::PerfSharedBlock block{};
    LONG value = 0;
    for (auto _ : state) {
        InterlockedExchange(&block.TemplateReqRunning.value, ++value);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Baseline_SetCounterByName);

}  // namespace
