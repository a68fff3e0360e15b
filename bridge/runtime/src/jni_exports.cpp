// JNI natives of the start-up: decode the Java arguments, call the runtime, encode.
#include "runtime.h"

using namespace nativeinvoke;

namespace {
// Stricter than the != 0 test used for noGit: a jboolean of 2 counts as false here but as true
// there.
bool isOne(jboolean b) { return b == 1; }
}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL Java_com_orvik_braxonia_NativeObjRef_initializeCOM(JNIEnv* env, jclass, jint apartmentFlags,
                                                                             jboolean, jboolean noGit, jboolean,
                                                                             jboolean matchThread,
                                                                             jboolean viaControlHost) {
    // The string returned by initializeCom lives until the end of this full expression, long
    // enough for its c_str() to be converted.
    return ansiToJavaString(env, initializeCom(env, static_cast<DWORD>(apartmentFlags), noGit != 0,
                                               isOne(matchThread), isOne(viaControlHost))
                                     .c_str());
}

JNIEXPORT jstring JNICALL Java_com_orvik_braxonia_NativeInitInproc_initializeCOM(JNIEnv* env, jclass, jboolean noGit,
                                                                                 jboolean, jboolean matchThread) {
    // The in-process start takes no apartment flags: it is fixed to the multithreaded apartment
    // and never goes through the control host.
    return ansiToJavaString(env, initializeCom(env, COINIT_MULTITHREADED, noGit != 0, isOne(matchThread), false).c_str());
}

JNIEXPORT jint JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeInitializeThreadCOM(JNIEnv*, jclass, jint flags) {
    javaThread();
    // The HRESULT goes back to Java as a plain number, with no exception: S_FALSE (1) when the
    // thread was already initialized, RPC_E_CHANGED_MODE (-2147417850 as a jint) when it has
    // another apartment model.
    return CoInitializeEx(nullptr, static_cast<DWORD>(flags));
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_setLogLevel(JNIEnv*, jclass, jint level) {
    runtime.logThreshold = level;
}

}  // extern "C"
