// The natives of the server's zarquellon.server.kesk4.metrics.perfclientImpl. None reports
// anything to Java: without a block the writer is inert.
#include <jni.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <zq/jni/utf_chars.h>

#include "counter_writer.h"

namespace {

// Empty before set-up and after clean-up. upDate runs on many request threads at once and
// only reads it; set-up and clean-up are the server's start and end.
std::atomic<zq::perf::CounterWriter*> processWriter{nullptr};

// upDate calls between reading processWriter and their last use of the writer read.
std::atomic<int> updatesInFlight{0};
struct InFlight {
    InFlight() { updatesInFlight.fetch_add(1); }
    ~InFlight() { updatesInFlight.fetch_sub(1); }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
};

// Writers a later set-up replaced. An upDate on another thread may still be storing
// through one, so they stay (with their views of the block) until clean-up.
std::mutex retiredMutex;
std::vector<std::unique_ptr<zq::perf::CounterWriter>> retiredWriters;

}  // namespace

extern "C" JNIEXPORT void JNICALL Java_zarquellon_server_kesk4_metrics_perfclientImpl_initialization(JNIEnv*, jobject) {
    // The new writer opens the block before the one it replaces lets go of it.
    std::unique_ptr<zq::perf::CounterWriter> replaced(processWriter.exchange(new (std::nothrow) zq::perf::CounterWriter()));
    if (!replaced) return;
    std::lock_guard<std::mutex> lock(retiredMutex);
    retiredWriters.push_back(std::move(replaced));
}

extern "C" JNIEXPORT void JNICALL Java_zarquellon_server_kesk4_metrics_perfclientImpl_upDate(JNIEnv* env, jobject,
                                                                                             jstring name, jint value) {
    InFlight counted;
    zq::perf::CounterWriter* writer = processWriter.load();
    if (writer == nullptr || name == nullptr) return;
    zq::jni::UtfChars chars(env, name);
    if (chars) writer->SetCounterByName(chars.c_str(), value);
}

extern "C" JNIEXPORT void JNICALL Java_zarquellon_server_kesk4_metrics_perfclientImpl_cleanUp(JNIEnv*, jobject) {
    std::unique_ptr<zq::perf::CounterWriter> writer(processWriter.exchange(nullptr));
    if (writer) writer->clearInstance();
    // Calls that read a writer before the exchange finish before any writer is freed; later
    // ones find none.
    while (updatesInFlight.load() != 0) std::this_thread::yield();
    std::lock_guard<std::mutex> lock(retiredMutex);
    retiredWriters.clear();
}
