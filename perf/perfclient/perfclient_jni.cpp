// The natives of the server's zarquellon.server.kesk4.metrics.perfclientImpl. None reports
// anything to Java: without a block the writer is inert.
#include <jni.h>

#include <atomic>
#include <memory>
#include <new>

#include <zq/jni/utf_chars.h>

#include "counter_writer.h"

namespace {

// Empty before set-up and after clean-up. upDate runs on many request threads at once and
// only reads it; set-up and clean-up are the server's start and end.
std::atomic<zq::perf::CounterWriter*> processWriter{nullptr};

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_zarquellon_server_kesk4_metrics_perfclientImpl_initialization(JNIEnv*, jobject) {
    // The new writer opens the block before the one it replaces lets go of it.
    std::unique_ptr<zq::perf::CounterWriter> replaced(processWriter.exchange(new (std::nothrow) zq::perf::CounterWriter()));
}

extern "C" JNIEXPORT void JNICALL Java_zarquellon_server_kesk4_metrics_perfclientImpl_upDate(JNIEnv* env, jobject,
                                                                                             jstring name, jint value) {
    zq::perf::CounterWriter* writer = processWriter.load(std::memory_order_acquire);
    if (writer == nullptr || name == nullptr) return;
    zq::jni::UtfChars chars(env, name);
    if (chars) writer->SetCounterByName(chars.c_str(), value);
}

extern "C" JNIEXPORT void JNICALL Java_zarquellon_server_kesk4_metrics_perfclientImpl_cleanUp(JNIEnv*, jobject) {
    std::unique_ptr<zq::perf::CounterWriter> writer(processWriter.exchange(nullptr));
    if (writer) writer->clearInstance();
}
