// The Java side of the native objects made for Java objects: each COM call attaches its
// thread, asks the NativeObjectProxy, and turns an escaping exception into the call's
// HRESULT. And NativeObjectProxy's newThunk and deleteThunk.
#include "com_to_java/proxy_java_side.h"

#include "com_to_java/java_callback.h"

#include <zq/bstr.h>
#include <zq/com_ptr.h>
#include <zq/jni/global_ref.h>
#include <zq/jni/local_ref.h>

#include "jni/jni_cache.h"
#include <nativeinvoke/proxy_thunk.h>
#include "core/runtime.h"
#include "jni/failures.h"

namespace nativeinvoke {
namespace {

using zq::bridge::ProxyThunk;
using zq::jni::LocalRef;

// One call's attachment to the JVM. A Java thread may reach a thunk with an exception
// already pending (native code releasing a reference after raising one): that exception is
// set aside for the call and pending again afterwards.
class Attached {
public:
    // A null env_ means the attachment failed, and those who use env() test for it. The earlier
    // exception has to be cleared because most JNI functions may not be called while one is
    // pending.
    Attached() : env_(attachThread(runtime.startupJvm)) {
        if (env_ != nullptr && env_->ExceptionCheck()) {
            earlier_ = env_->ExceptionOccurred();
            env_->ExceptionClear();
        }
    }
    // The order matters: JNI keeps one pending exception, so one raised during the call gives way
    // to the earlier one, and the local reference is deleted while the thread is still attached.
    ~Attached() {
        if (env_ == nullptr) return;
        if (earlier_ != nullptr) {
            if (env_->ExceptionCheck()) env_->ExceptionClear();
            env_->Throw(earlier_);
            env_->DeleteLocalRef(earlier_);
        }
        detachThread(runtime.startupJvm);
    }
    JNIEnv* env() const { return env_; }

private:
    JNIEnv* env_;
    jthrowable earlier_ = nullptr;
};

// Nothing may stay pending on a thread that returns to COM.
void dropException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return;
    // Fetched before the clear, since ExceptionOccurred returns null afterwards; cleared before
    // the call, since printStackTrace is itself Java code. That call may throw as well, hence the
    // second check.
    LocalRef<jthrowable> failure(env, env->ExceptionOccurred());
    env->ExceptionClear();
    env->CallVoidMethod(failure.get(), jniCache.printStackTraceMethodID);
    if (env->ExceptionCheck()) env->ExceptionClear();
}

// The count is whatever the Java method returns; no count is kept on this side. Without a JVM
// environment the answer is 0.
ULONG count(ProxyThunk* thunk, jmethodID method) {
    Attached attached;
    JNIEnv* env = attached.env();
    if (env == nullptr) return 0;
    jint result = env->CallIntMethod(thunk->proxy, method);
    dropException(env);
    return static_cast<ULONG>(result);
}

// A getter that throws costs only its own text: the exception is cleared and an empty Bstr
// returned, so failureOf can still report the code.
zq::Bstr textOf(JNIEnv* env, jobject object, jmethodID method) {
    LocalRef<jstring> text(env, static_cast<jstring>(env->CallObjectMethod(object, method)));
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return zq::Bstr();
    }
    return zq::Bstr(javaStringToBstr(env, text.get()));  // null text: empty
}

// The HRESULT an escaping exception stands for, with error info from an AutomationException.
HRESULT failureOf(JNIEnv* env) {
    // Expects an exception to be pending and leaves none, so the caller can return to COM.
    LocalRef<jthrowable> failure(env, env->ExceptionOccurred());
    env->ExceptionClear();
    // Only an AutomationException carries an HRESULT. Any other type is printed and logged here,
    // because COM callers see nothing of it but E_UNEXPECTED.
    if (!env->IsInstanceOf(failure.get(), jniCache.automationExceptionClass)) {
        env->CallVoidMethod(failure.get(), jniCache.printStackTraceMethodID);
        if (env->ExceptionCheck()) env->ExceptionClear();
        logMessage(env, 1, "Unexpected return exception type");
        return E_UNEXPECTED;
    }
    jlong code = env->CallLongMethod(failure.get(), jniCache.getCodeMethodID);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return E_UNEXPECTED;
    }
    zq::ComPtr<ICreateErrorInfo> create;
    zq::ComPtr<IErrorInfo> info;
    // Two views of one object: ICreateErrorInfo fills in the texts, IErrorInfo is what
    // SetErrorInfo takes. If either is unavailable, the code is still returned, just without error
    // info.
    if (SUCCEEDED(CreateErrorInfo(create.put())) && SUCCEEDED(create.queryInterface(IID_IErrorInfo, info))) {
        zq::Bstr description = textOf(env, failure.get(), jniCache.getDescMethodID);
        zq::Bstr source = textOf(env, failure.get(), jniCache.getSourceMethodID);
        auto orEmpty = [](const zq::Bstr& text) { return text ? text.get() : const_cast<LPOLESTR>(OLESTR("")); };
        create->SetDescription(orEmpty(description));
        create->SetSource(orEmpty(source));
        // COM takes its own reference and keeps the object for the calling thread, so both ComPtrs
        // may release theirs.
        SetErrorInfo(0, info.get());
    }
    // Keeps the low 32 bits, so a code held as 2147942405 or as -2147024891 comes out as
    // 0x80070005 either way.
    return static_cast<HRESULT>(static_cast<uint32_t>(code));
}

const zq::bridge::ProxyJavaSide javaSide = {
    [](ProxyThunk* thunk) { return count(thunk, jniCache.nativeProxyAddRefMethodID); },
    [](ProxyThunk* thunk) { return count(thunk, jniCache.nativeProxyReleaseMethodID); },
    [](ProxyThunk* thunk, REFIID riid) -> void* {
        Attached attached;
        JNIEnv* env = attached.env();
        if (env == nullptr) return nullptr;
        // Declared after attached and therefore destroyed before it: the local reference is gone
        // by the time the thread detaches.
        LocalRef<jstring> text(env, uuidToJavaString(env, &riid));
        if (!text) {
            dropException(env);
            return nullptr;
        }
        jlong pointer = env->CallLongMethod(thunk->proxy, jniCache.nativeProxyQueryInterfaceMethodID, text.get());
        if (env->ExceptionCheck()) {
            dropException(env);
            return nullptr;
        }
        // A null pointer, here or from the failures above, becomes E_NOINTERFACE in
        // proxyQueryInterface.
        return reinterpret_cast<void*>(static_cast<intptr_t>(pointer));
    },
    [] {
        Attached attached;
        detachThreadManually(runtime.startupJvm);
    },
    [](ProxyThunk* thunk, int slot, void** cursor, int64_t* result, HRESULT* failure) -> bool {
        // Returns true with result set, or false with failure set. Pointers travel as jlong
        // through intptr_t, and the reverse casts elsewhere undo this for 32-bit and 64-bit
        // addresses alike.
        Attached attached;
        JNIEnv* env = attached.env();
        if (env == nullptr) {
            *failure = E_UNEXPECTED;
            return false;
        }
        *result = env->CallStaticLongMethod(jniCache.nativeProxyClass,
                                            jniCache.nativeProxyExecuteVtblCallbackInvokeMethodID,
                                            static_cast<jlong>(reinterpret_cast<intptr_t>(thunk)), static_cast<jint>(slot),
                                            static_cast<jlong>(reinterpret_cast<intptr_t>(cursor)));
        if (!env->ExceptionCheck()) return true;
        *failure = failureOf(env);
        return false;
    },
};

}  // namespace

jlong newThunk(JNIEnv* env, jobject proxy, jstring iidText) {
    // Storing the same table for each new thunk is harmless, and it ensures that the table is in
    // place before COM can call the thunk.
    zq::bridge::setProxyJavaSide(&javaSide);
    GUID iid{};
    if (checkWin32Status("javaStringToUuid", env, javaStringToUuid(env, iidText, &iid)) != 0) return 0;
    // The thunk outlives this JNI call, so it needs a global reference; the proxy argument is only
    // local. Until release() below, an early return frees it.
    zq::jni::GlobalRef<jobject> global(env, proxy);
    if (!global) return 0;
    ProxyThunk* thunk = zq::bridge::createThunk(global.get(), iid);
    if (thunk == nullptr) {
        throwOutOfTaskMemory(env);
        return 0;
    }
    global.release();  // the thunk holds it now
    return static_cast<jlong>(reinterpret_cast<intptr_t>(thunk));
}

void deleteThunk(JNIEnv* env, jlong address) {
    auto* thunk = reinterpret_cast<ProxyThunk*>(static_cast<intptr_t>(address));
    if (thunk == nullptr) return;
    zq::jni::deleteGlobalRef(env, thunk->proxy);
    for (jobject& entry : thunk->paramCache) zq::jni::deleteGlobalRef(env, entry);
    releaseCallbackShapes(thunk);
    zq::bridge::destroyThunk(thunk);
}

}  // namespace nativeinvoke
