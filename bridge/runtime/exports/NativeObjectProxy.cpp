// Natives of com.orvik.braxonia.NativeObjectProxy.
#include "com_to_java/java_callback.h"
#include "com_to_java/proxy_java_side.h"
#include "core/runtime.h"
#include "objects/register_jvm.h"

using namespace nativeinvoke;

extern "C" {

// The thunk reaches Java as a number: a jlong holds a 64-bit pointer.
JNIEXPORT jlong JNICALL Java_com_orvik_braxonia_NativeObjectProxy_newThunk(JNIEnv* env, jobject proxy, jstring iidText) {
    javaThread();
    return newThunk(env, proxy, iidText);
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjectProxy_deleteThunk(JNIEnv* env, jobject, jlong address) {
    javaThread();
    deleteThunk(env, address);
}

// Registering can switch manual detach on for the whole process; detachThreadManually then
// detaches native threads, while those javaThread marked with -1 stay attached.
JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjectProxy_registerJvm(JNIEnv* env, jclass, jstring jvmName,
                                                                           jobject jvmObject, jboolean settingsOnly) {
    javaThread();
    registerJvm(env, jvmName, jvmObject, settingsOnly != 0);
}

JNIEXPORT jlong JNICALL Java_com_orvik_braxonia_NativeObjectProxy_handleVtblInvokeCallback(JNIEnv* env, jclass,
                                                                                         jlong thunk, jint slot,
                                                                                         jlong cursorAddress) {
    return handleVtblInvokeCallback(env, reinterpret_cast<zq::bridge::ProxyThunk*>(static_cast<intptr_t>(thunk)), slot,
                                    reinterpret_cast<void**>(static_cast<intptr_t>(cursorAddress)));
}

}  // extern "C"
