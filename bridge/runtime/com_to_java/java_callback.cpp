// A call from COM into a Java method: its Param array (cached per thunk and slot), the
// arguments read into a Java array, invoke or invokeMatchThread, and the write-back.
#include "com_to_java/java_callback.h"

#include <atomic>
#include <memory>

#include <zq/jni/local_ref.h>

#include "com_to_java/builtin_dispatch.h"
#include "com_to_java/callback_arguments.h"
#include "core/runtime.h"
#include "events/connection_point_handlers.h"
#include "jni/failures.h"
#include "jni/jni_cache.h"

namespace nativeinvoke {
namespace {

using zq::bridge::ProxyThunk;
using zq::jni::LocalRef;

// The Param array of a slot: from the thunk's cache, or fetched from Java (and cached for
// slots below 256). Concurrent first calls each fetch one; the first stored stays, the
// others' references are deleted, so none leaks and none in use is freed.
class SlotParams {
public:
    SlotParams(JNIEnv* env, ProxyThunk* thunk, int slot) : env_(env) {
        const bool cached = slot >= 0 && slot < zq::bridge::kProxyParamCacheSlots;
        if (cached) {
            array_ = static_cast<jobjectArray>(entry(thunk, slot).load(std::memory_order_acquire));
            if (array_ != nullptr) return;
        }
        fetched_ = LocalRef<jobjectArray>(env, static_cast<jobjectArray>(env->CallObjectMethod(
                                                   thunk->proxy, jniCache.nativeProxyGetParamsMethodID,
                                                   static_cast<jlong>(reinterpret_cast<intptr_t>(thunk)), slot)));
        array_ = fetched_.get();
        if (!cached || array_ == nullptr || env->ExceptionCheck()) return;
        jobject global = env->NewGlobalRef(array_);
        jobject expected = nullptr;
        if (global != nullptr &&
            !entry(thunk, slot).compare_exchange_strong(expected, global, std::memory_order_acq_rel)) {
            env->DeleteGlobalRef(global);
        }
    }
    jobjectArray get() const { return array_; }

private:
    static std::atomic_ref<jobject> entry(ProxyThunk* thunk, int slot) {
        return std::atomic_ref<jobject>(thunk->paramCache[slot]);
    }

    JNIEnv* env_;
    jobjectArray array_ = nullptr;
    LocalRef<jobjectArray> fetched_;
};

// Which parameters a call holds: a few in place, more on the heap.
class Parameters {
public:
    explicit Parameters(size_t count) : count_(count) {
        if (count > kInline) more_ = std::make_unique<CallbackParameter[]>(count);
    }
    CallbackParameter& operator[](size_t i) { return more_ ? more_[i] : inline_[i]; }

private:
    static constexpr size_t kInline = 8;
    size_t count_;
    CallbackParameter inline_[kInline];
    std::unique_ptr<CallbackParameter[]> more_;
};

// A custom method's result is not its HRESULT, so a call that cannot be prepared leaves an
// exception pending (when the failed step left none) for the slot entry to report.
int64_t unprepared(JNIEnv* env) {
    if (!env->ExceptionCheck()) raiseComFailure(env, E_UNEXPECTED);
    return E_UNEXPECTED;
}

void markDispatch(ProxyThunk* thunk) { std::atomic_ref<BYTE>(thunk->isDispatch).store(1, std::memory_order_release); }

int64_t invokeJava(JNIEnv* env, ProxyThunk* thunk, int slot, void** cursor, jobjectArray params) {
    const jsize count = env->GetArrayLength(params);
    // One descriptor reference per parameter lives until the write-back, and a few more.
    if (env->EnsureLocalCapacity(count + 16) != 0) return E_UNEXPECTED;
    LocalRef<jobjectArray> arguments(env, env->NewObjectArray(count - 1, jniCache.objectClazz, nullptr));
    if (!arguments) return E_UNEXPECTED;

    Parameters parameters(static_cast<size_t>(count));
    zq::bridge::ThunkArgumentReader reader(cursor);
    for (jsize i = 0; i < count; ++i) {
        jobject descriptor = env->GetObjectArrayElement(params, i);
        if (env->ExceptionCheck() || descriptor == nullptr) return E_UNEXPECTED;
        jobject value = nullptr;
        if (!readCallbackArgument(env, descriptor, reader, &parameters[i], &value)) return E_UNEXPECTED;
        LocalRef<jobject> owned(env, value);
        if (i + 1 < count && value != nullptr) {
            env->SetObjectArrayElement(arguments.get(), i, value);
            if (env->ExceptionCheck()) return E_UNEXPECTED;
        }
    }

    const jlong thunkAddress = static_cast<jlong>(reinterpret_cast<intptr_t>(thunk));
    LocalRef<jobject> result(
        env, runtime.matchThread
                 ? env->CallObjectMethod(thunk->proxy, jniCache.nativeProxyInvokeMatchThreadMethodID,
                                         static_cast<jlong>(GetCurrentThreadId()), thunkAddress, slot, arguments.get())
                 : env->CallObjectMethod(thunk->proxy, jniCache.invokeMethodID, thunkAddress, slot, arguments.get()));
    if (env->ExceptionCheck()) return 0;  // the slot entry turns it into the caller's HRESULT

    for (jsize i = 0; i < count; ++i) {
        const bool isResult = i + 1 == count;
        LocalRef<jobject> argument(env, isResult ? nullptr : env->GetObjectArrayElement(arguments.get(), i));
        if (env->ExceptionCheck()) return 0;
        writeCallbackArgument(env, parameters[i], isResult ? result.get() : argument.get(), isResult);
        if (env->ExceptionCheck()) return 0;
    }
    return 0;
}

}  // namespace

int64_t handleVtblInvokeCallback(JNIEnv* env, ProxyThunk* thunk, int slot, void** cursor) {
    javaThread();
    if (std::atomic_ref<BYTE>(thunk->isDispatch).load(std::memory_order_acquire) != 0 && slot <= 6) {
        return proxyBuiltinDispatchCall(thunk, env, slot, cursor);
    }
    if (ConnectionPointHandler handler = connectionPointHandler(thunk->iid)) return handler(thunk, env, slot, cursor);
    SlotParams params(env, thunk, slot);
    if (env->ExceptionCheck()) return E_UNEXPECTED;
    // An empty array cannot even describe the result: no descriptors either.
    if (params.get() == nullptr || env->GetArrayLength(params.get()) == 0) {
        if (slot > 6) return unprepared(env);
        markDispatch(thunk);  // served as a plain IDispatch from now on
        return proxyBuiltinDispatchCall(thunk, env, slot, cursor);
    }
    int64_t result = invokeJava(env, thunk, slot, cursor, params.get());
    if (result == E_UNEXPECTED) unprepared(env);
    return result;
}

}  // namespace nativeinvoke
