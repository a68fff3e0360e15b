// Threads: Java threads are marked and get COM once; native threads that BraxMk brings
// are attached to the JVM once and stay attached until they end (or until a manual
// detach, when the registered JVM asks for it).
#include <cstdio>

#include "jni/jni_cache.h"
#include "core/runtime.h"
#ifndef _WIN32
#include <zqplat/thread_end.h>
#endif

namespace nativeinvoke {

intptr_t threadAttachCount() { return reinterpret_cast<intptr_t>(TlsGetValue(runtime.threadSlot)); }

void setThreadAttachCount(intptr_t count) { TlsSetValue(runtime.threadSlot, reinterpret_cast<LPVOID>(count)); }

void setManualDetach(bool on) { runtime.manualDetach = on; }

void onThreadDetach() {
    if (!runtime.jni12Mode || runtime.threadHandlingJvm == nullptr) return;
    JNIEnv* env = nullptr;
    if (runtime.threadHandlingJvm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2) == JNI_OK)
        runtime.threadHandlingJvm->DetachCurrentThread();
}

namespace {

JNIEnv* attach(JavaVM* vm) {
    JNIEnv* env = nullptr;
    if (vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr) != JNI_OK) return nullptr;
#ifndef _WIN32
    // Windows tells the library when this thread ends; here the thread asks for it.
    zqplat::callOnThreadEnd(onThreadDetach);
#endif
    return env;
}

}  // namespace

}  // namespace nativeinvoke

using namespace nativeinvoke;

extern "C" void threadHandlingInit(JNIEnv* env) {
    if (env->GetVersion() == 0x00010001) return;
    runtime.jni12Mode = true;
    env->GetJavaVM(&runtime.threadHandlingJvm);
}

extern "C" LONG javaThread() {
    intptr_t count = threadAttachCount();
    if (count != 0) return static_cast<LONG>(count);
    setThreadAttachCount(-1);
    return CoInitializeEx(nullptr, runtime.apartmentFlags);
}

extern "C" JNIEnv* attachThread(JavaVM* vm) {
    intptr_t count = threadAttachCount();
    if (!runtime.jni12Mode) {
        JNIEnv* env = attach(vm);
        if (env == nullptr) return nullptr;
        if (count != -1) setThreadAttachCount(count + 1);
        return env;
    }
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2) == JNI_OK) return env;
    if (count == -1) return attach(vm);
    if (count == 0) {
        env = attach(vm);
        if (env == nullptr) return nullptr;
        if (jniCache.nativeSetThreadClassLoaderClass != nullptr) {
            env->CallStaticVoidMethod(jniCache.nativeSetThreadClassLoaderClass, jniCache.setClassLoaderMethodId);
            // The caller's next JNI call must not find this thread's first exception pending.
            if (env->ExceptionCheck()) {
                env->ExceptionDescribe();
                env->ExceptionClear();
            }
        }
        setThreadAttachCount(1);
        return env;
    }
    // Detached behind the library's back: say so and refuse, counting the attempt.
    std::fputs(numberedText(10009).c_str(), stdout);
    std::fflush(stdout);
    setThreadAttachCount(count + 1);
    return nullptr;
}

extern "C" void detachThread(JavaVM*) {}  // threads stay attached until they end

extern "C" void detachThreadManually(JavaVM* vm) {
    if (!runtime.manualDetach || threadAttachCount() == -1) return;
    setThreadAttachCount(0);
    vm->DetachCurrentThread();
}
