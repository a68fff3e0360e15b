// A call from COM into a Java method: its Param array (cached per thunk and slot), the
// arguments read into a Java array, invoke or invokeMatchThread, and the write-back.
#include "com_to_java/java_callback.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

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

// The parameters of one call: a few in place, more on the heap.
class Parameters {
public:
    explicit Parameters(size_t count) : count_(count) {
        if (count > kInline) more_ = std::make_unique<CallbackParameter[]>(count);
    }
    CallbackParameter* data() { return more_ ? more_.get() : inline_; }
    CallbackParameter& operator[](size_t i) { return data()[i]; }
    size_t size() const { return count_; }

private:
    static constexpr size_t kInline = 8;
    size_t count_;
    CallbackParameter inline_[kInline];
    std::unique_ptr<CallbackParameter[]> more_;
};

// The shaped parameters of a cached slot, kept when none of them reads its descriptor
// again: later calls neither fetch the Param array's elements nor read their fields.
struct SlotShape {
    explicit SlotShape(Parameters& from) : count(from.size()), parameters(std::make_unique<CallbackParameter[]>(count)) {
        for (size_t i = 0; i < count; ++i) {
            parameters[i] = from[i];
            parameters[i].descriptor = nullptr;  // a local reference of the call that shaped it
        }
    }
    size_t count;
    std::unique_ptr<CallbackParameter[]> parameters;
};

// One entry per cached slot; entries once set never change, as the Param cache's.
struct SlotShapes {
    std::atomic<SlotShape*> slots[zq::bridge::kProxyParamCacheSlots] = {};
    ~SlotShapes() {
        for (auto& slot : slots) delete slot.load();
    }
};

std::atomic_ref<void*> shapesOf(ProxyThunk* thunk) { return std::atomic_ref<void*>(thunk->callbackShapes); }

const SlotShape* cachedShape(ProxyThunk* thunk, int slot) {
    if (slot < 0 || slot >= zq::bridge::kProxyParamCacheSlots) return nullptr;
    auto* shapes = static_cast<SlotShapes*>(shapesOf(thunk).load(std::memory_order_acquire));
    return shapes != nullptr ? shapes->slots[slot].load(std::memory_order_acquire) : nullptr;
}

void keepShape(ProxyThunk* thunk, int slot, Parameters& parameters) {
    if (slot < 0 || slot >= zq::bridge::kProxyParamCacheSlots) return;
    for (size_t i = 0; i < parameters.size(); ++i) {
        if (readsDescriptor(parameters[i])) return;
    }
    auto* shapes = static_cast<SlotShapes*>(shapesOf(thunk).load(std::memory_order_acquire));
    if (shapes == nullptr) {
        auto* made = new (std::nothrow) SlotShapes();
        if (made == nullptr) return;
        void* expected = nullptr;
        if (shapesOf(thunk).compare_exchange_strong(expected, made, std::memory_order_acq_rel)) {
            shapes = made;
        } else {
            delete made;
            shapes = static_cast<SlotShapes*>(expected);
        }
    }
    auto* shape = new (std::nothrow) SlotShape(parameters);
    SlotShape* none = nullptr;
    if (shape != nullptr && !shapes->slots[slot].compare_exchange_strong(none, shape, std::memory_order_acq_rel)) {
        delete shape;
    }
}

// A custom method's result is not its HRESULT, so a call that cannot be prepared leaves an
// exception pending (when the failed step left none) for the slot entry to report.
int64_t unprepared(JNIEnv* env) {
    if (!env->ExceptionCheck()) raiseComFailure(env, E_UNEXPECTED);
    return E_UNEXPECTED;
}

void markDispatch(ProxyThunk* thunk) { std::atomic_ref<BYTE>(thunk->isDispatch).store(1, std::memory_order_release); }

// Calls of up to this many parameters keep every local reference within the frame's
// guaranteed capacity: none is deleted early and no capacity is asked for.
constexpr size_t kFewParameters = 4;

// Reads the shaped parameters, calls the Java method, writes back.
int64_t invokeJava(JNIEnv* env, ProxyThunk* thunk, int slot, void** cursor, CallbackParameter* parameters,
                   size_t count) {
    const bool many = count > kFewParameters;
    if (many && env->EnsureLocalCapacity(static_cast<jint>(count) + 16) != 0) return E_UNEXPECTED;
    LocalRef<jobjectArray> arguments(env, env->NewObjectArray(static_cast<jsize>(count - 1), jniCache.objectClazz, nullptr));
    if (!arguments) return E_UNEXPECTED;

    zq::bridge::ThunkArgumentReader reader(cursor);
    for (size_t i = 0; i < count; ++i) {
        jobject value = nullptr;
        if (!readCallbackArgument(env, reader, &parameters[i], &value)) return E_UNEXPECTED;
        if (value == nullptr) continue;
        // Within the bounds of an Object[]: cannot raise.
        if (i + 1 < count) env->SetObjectArrayElement(arguments.get(), static_cast<jsize>(i), value);
        if (many) env->DeleteLocalRef(value);
    }

    const jlong thunkAddress = static_cast<jlong>(reinterpret_cast<intptr_t>(thunk));
    LocalRef<jobject> result(
        env, runtime.matchThread
                 ? env->CallObjectMethod(thunk->proxy, jniCache.nativeProxyInvokeMatchThreadMethodID,
                                         static_cast<jlong>(GetCurrentThreadId()), thunkAddress, slot, arguments.get())
                 : env->CallObjectMethod(thunk->proxy, jniCache.invokeMethodID, thunkAddress, slot, arguments.get()));
    if (env->ExceptionCheck()) return 0;  // the slot entry turns it into the caller's HRESULT

    for (size_t i = 0; i < count; ++i) {
        if (!parameters[i].writtenBack) continue;
        const bool isResult = i + 1 == count;
        LocalRef<jobject> argument(
            env, isResult ? nullptr : env->GetObjectArrayElement(arguments.get(), static_cast<jsize>(i)));
        writeCallbackArgument(env, parameters[i], isResult ? result.get() : argument.get(), isResult);
        if (env->ExceptionCheck()) return 0;
    }
    return 0;
}

// The first call of a slot (every call past the cached ones): the Param array from Java,
// each descriptor shaped, the shapes kept when they can be.
int64_t invokeFromParams(JNIEnv* env, ProxyThunk* thunk, int slot, void** cursor) {
    SlotParams params(env, thunk, slot);
    if (env->ExceptionCheck()) return E_UNEXPECTED;
    // An empty array cannot even describe the result: no descriptors either.
    const jsize count = params.get() != nullptr ? env->GetArrayLength(params.get()) : 0;
    if (count == 0) {
        if (slot > 6) return unprepared(env);
        markDispatch(thunk);  // served as a plain IDispatch from now on
        return proxyBuiltinDispatchCall(thunk, env, slot, cursor);
    }
    // The descriptors live until the write-back.
    if (env->EnsureLocalCapacity(count + 16) != 0) return E_UNEXPECTED;
    Parameters parameters(static_cast<size_t>(count));
    for (jsize i = 0; i < count; ++i) {
        jobject descriptor = env->GetObjectArrayElement(params.get(), i);
        if (descriptor == nullptr) return unprepared(env);
        shapeCallbackParameter(env, descriptor, &parameters[static_cast<size_t>(i)]);
    }
    keepShape(thunk, slot, parameters);
    int64_t result = invokeJava(env, thunk, slot, cursor, parameters.data(), parameters.size());
    if (result == E_UNEXPECTED) unprepared(env);
    return result;
}

}  // namespace

int64_t handleVtblInvokeCallback(JNIEnv* env, ProxyThunk* thunk, int slot, void** cursor) {
    javaThread();
    if (std::atomic_ref<BYTE>(thunk->isDispatch).load(std::memory_order_acquire) != 0 && slot <= 6) {
        return proxyBuiltinDispatchCall(thunk, env, slot, cursor);
    }
    if (ConnectionPointHandler handler = connectionPointHandler(thunk->iid)) return handler(thunk, env, slot, cursor);
    const SlotShape* shape = cachedShape(thunk, slot);
    if (shape == nullptr) return invokeFromParams(env, thunk, slot, cursor);
    // The kept shapes stay as they are; each call fills its own copies.
    Parameters parameters(shape->count);
    std::copy(shape->parameters.get(), shape->parameters.get() + shape->count, parameters.data());
    int64_t result = invokeJava(env, thunk, slot, cursor, parameters.data(), parameters.size());
    if (result == E_UNEXPECTED) unprepared(env);
    return result;
}

void releaseCallbackShapes(ProxyThunk* thunk) {
    delete static_cast<SlotShapes*>(shapesOf(thunk).exchange(nullptr));
}

}  // namespace nativeinvoke
