// The reader's side of the counter block for the Java test: a read-only view through the
// open routine, held between open and close.
#include <jni.h>

#include "perf_shared_block.h"

namespace {

struct Reader {
    zq::UniqueHandle mapping;
    zq::UniqueHandle mutex;
    zq::UniqueView view;
};
Reader reader;

}  // namespace

extern "C" JNIEXPORT jboolean JNICALL Java_zq_test_perf_BlockProbe_open(JNIEnv*, jclass) {
    return zq::perf::OpenPerfSharedBlock(reader.mapping, reader.mutex, reader.view, 1) == zq::perf::kPerfOpened;
}

extern "C" JNIEXPORT jbyteArray JNICALL Java_zq_test_perf_BlockProbe_read(JNIEnv* env, jclass) {
    if (!reader.view) return nullptr;
    constexpr jsize size = sizeof(zq::perf::PerfSharedBlock);
    jbyteArray bytes = env->NewByteArray(size);
    if (bytes == nullptr) return nullptr;
    zq::perf::PerfMutexLock lock(reader.mutex.get());  // as the provider copies
    env->SetByteArrayRegion(bytes, 0, size, static_cast<const jbyte*>(reader.view.get()));
    return bytes;
}

extern "C" JNIEXPORT void JNICALL Java_zq_test_perf_BlockProbe_close(JNIEnv*, jclass) { reader = Reader(); }
