// The plain exports that BraxMk and the COM callbacks use around calls into Java.
#pragma once

#include <windows.h>
#include <jni.h>

#ifdef _WIN32
#define NATIVEINVOKE_EXPORT __declspec(dllexport)
#else
#define NATIVEINVOKE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
NATIVEINVOKE_EXPORT void threadHandlingInit(JNIEnv* env);
NATIVEINVOKE_EXPORT LONG javaThread();  // the COM result of a first call, else the count
NATIVEINVOKE_EXPORT JNIEnv* attachThread(JavaVM* vm);
NATIVEINVOKE_EXPORT void detachThread(JavaVM* vm);
NATIVEINVOKE_EXPORT void detachThreadManually(JavaVM* vm);
}
