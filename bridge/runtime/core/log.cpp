// Log lines go to the Java class Log, prefixed with the thread id in hexadecimal.
#include <cstdarg>
#include <cstdio>

#include <zq/jni/local_ref.h>

#include "jni/jni_cache.h"
#include "core/runtime.h"

namespace nativeinvoke {

void logMessage(JNIEnv* env, int level, const char* format, ...) {
    // Level 3 is never logged, whatever the threshold.
    if (jniCache.logClass == nullptr || level > runtime.logThreshold || level == 3) return;
    char text[4096];
    int prefix = std::snprintf(text, sizeof text, "%lx ", static_cast<unsigned long>(GetCurrentThreadId()));
    va_list args;
    va_start(args, format);
    std::vsnprintf(text + prefix, sizeof text - static_cast<size_t>(prefix), format, args);  // cut at 4095
    va_end(args);

    // A line written while an exception is on its way to Java must not lose it: set it
    // aside for the call and raise it again.
    zq::jni::LocalRef<jthrowable> pending(env, env->ExceptionOccurred());
    if (pending) env->ExceptionClear();
    zq::jni::LocalRef<jstring> line(env, ansiToJavaString(env, text));
    if (line) env->CallStaticVoidMethod(jniCache.logClass, jniCache.logMethodID, static_cast<jint>(3), line.get());
    if (env->ExceptionCheck()) env->ExceptionClear();  // a failing logger changes nothing for the caller
    if (pending) env->Throw(pending.get());
}

}  // namespace nativeinvoke
