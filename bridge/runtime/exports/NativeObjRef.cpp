// Natives of com.orvik.braxonia.NativeObjRef: each marks a Java thread, decodes its
// arguments and calls the runtime.
#include "controls/control_host.h"
#include "controls/jawt_window.h"
#include "core/runtime.h"
#include "events/connection_points.h"
#include "java_to_com/dispatch_call.h"
#include "java_to_com/vtbl_call.h"
#include "objects/native_obj_ref.h"
#include "objects/object_refs.h"

using namespace nativeinvoke;

namespace {
jboolean javaBoolean(bool b) { return b ? JNI_TRUE : JNI_FALSE; }
}  // namespace

extern "C" {

// Unlike most natives here, this one does not call javaThread first: initializeCom does so after
// storing the new flags. An earlier call would initialise an unmarked thread with the old ones.
JNIEXPORT jstring JNICALL Java_com_orvik_braxonia_NativeObjRef_initializeCOM(JNIEnv* env, jclass, jint apartmentFlags,
                                                                             jboolean, jboolean noGit, jboolean,
                                                                             jboolean matchThread,
                                                                             jboolean viaControlHost) {
    return ansiToJavaString(env, initializeCom(env, static_cast<DWORD>(apartmentFlags), noGit != 0,
                                               matchThread == 1, viaControlHost == 1)
                                     .c_str());
}

JNIEXPORT jint JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeInitializeThreadCOM(JNIEnv*, jclass, jint flags) {
    // On an unmarked thread this already initialises COM with the start-up flags, so the call
    // below is the second one. It then returns S_FALSE for the same apartment model, or
    // RPC_E_CHANGED_MODE for a different one.
    javaThread();
    return CoInitializeEx(nullptr, static_cast<DWORD>(flags));
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_setLogLevel(JNIEnv*, jclass, jint level) {
    // logMessage drops levels above this value: 0 keeps failed name lookups but loses the Invoke
    // error lines, which are level 1. Level 3 is dropped at any setting, so 2 and 3 have the same
    // effect.
    runtime.logThreshold = level;
}

// The suffix after the double underscore encodes the Java parameter types and tells the init
// overloads apart; the JVM finds the function by it, so it must change with the Java signature.
// The AuthInfo argument is not read.
JNIEXPORT void JNICALL
Java_com_orvik_braxonia_NativeObjRef_init__Ljava_lang_String_2Ljava_lang_String_2Ljava_lang_String_2Lcom_orvik_braxonia_AuthInfo_2(
    JNIEnv* env, jobject self, jstring clsidText, jstring iidText, jstring host, jobject) {
    // Marks an unmarked thread with -1, which also keeps detachThreadManually from detaching it,
    // and initialises COM there. On later calls it costs one thread-slot read.
    javaThread();
    createObject(env, self, clsidText, iidText, host);
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_initForGetActiveObject__Ljava_lang_String_2Ljava_lang_String_2(
    JNIEnv* env, jobject self, jstring clsidText, jstring iidText) {
    javaThread();
    bindActiveObject(env, self, clsidText, iidText);
}

// The two-string overload of init: the first string is a display name here, not a class
// identifier.
JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_init__Ljava_lang_String_2Ljava_lang_String_2(
    JNIEnv* env, jobject self, jstring displayName, jstring iidText) {
    javaThread();
    bindDisplayName(env, self, displayName, iidText);
}

JNIEXPORT jobject JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeQueryInterface(JNIEnv* env, jobject self,
                                                                                   jstring iidText) {
    javaThread();
    return queryReference(env, self, iidText);
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeRelease(JNIEnv* env, jobject self) {
    javaThread();
    releaseReference(env, self);
}

JNIEXPORT jboolean JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeEquals(JNIEnv* env, jobject self,
                                                                            jobject other) {
    javaThread();
    return javaBoolean(sameObject(env, self, other));
}

JNIEXPORT jint JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeGetHashCode(JNIEnv* env, jobject self) {
    javaThread();
    return objectHash(env, self);
}

JNIEXPORT jstring JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeGetObjrefMonikerDisplayName(JNIEnv* env,
                                                                                                 jobject self) {
    javaThread();
    return referenceDisplayName(env, self);
}

JNIEXPORT jstring JNICALL Java_com_orvik_braxonia_NativeObjRef_getObject(JNIEnv* env, jclass, jstring clsidText) {
    javaThread();
    return activeObjectDisplayName(env, clsidText);
}

// The receiver is ignored; the context does not depend on which object is asked.
JNIEXPORT jobject JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeGetMTSObjectContext(JNIEnv* env, jobject) {
    javaThread();
    return transactionContext(env);
}

// The answer goes into the request: the id on S_OK, otherwise the failed flag. A failing HRESULT
// from the lookup raises no Java exception, so the caller has to look at the flag.
JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeGetIdsOfNames(JNIEnv* env, jobject self,
                                                                               jobject request) {
    javaThread();
    getIdsOfNames(env, self, request);
}

// The request carries both input and outcome: by-reference arguments are written back first, then
// the status, then either the COM exception's fields or the result. invokeDispatch leaves some
// local references for this native frame to free, so calling it in a loop from native code would
// pile them up.
JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeIDispatchInvoke(JNIEnv* env, jobject self,
                                                                                 jobject request) {
    javaThread();
    invokeDispatch(env, self, request);
}

// The interface identifier comes as bytes here, not as text as in the other natives. The three
// unnamed object arguments are not passed on.
JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeVtblInvoke(JNIEnv* env, jobject self, jobject,
                                                                            jbyteArray iid, jobject, jint slot, jobject,
                                                                            jobjectArray params, jobjectArray values,
                                                                            jint count) {
    javaThread();
    invokeVtbl(env, self, iid, slot, params, values, count);
}

JNIEXPORT jlong JNICALL Java_com_orvik_braxonia_NativeObjRef_getJdk13WindowsHandle(JNIEnv* env, jclass,
                                                                                   jobject component) {
    javaThread();
    return componentWindowHandle(env, component);
}

JNIEXPORT jlong JNICALL Java_com_orvik_braxonia_NativeObjRef_init__Ljava_lang_String_2JIIII(
    JNIEnv* env, jobject self, jstring clsidText, jlong parent, jint x, jint y, jint width, jint height) {
    javaThread();
    return createControl(env, self, clsidText, parent, x, y, width, height);
}

JNIEXPORT jint JNICALL Java_com_orvik_braxonia_NativeObjRef_attachControlToWindow(JNIEnv* env, jclass,
                                                                                  jobject control, jlong,
                                                                                  jlong window) {
    javaThread();
    return attachControl(env, control, window);
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_resizeControl(JNIEnv*, jclass, jlong window, jint, jint,
                                                                          jint width, jint height) {
    javaThread();
    resizeControl(window, width, height);
}

// These two do nothing, and leave the thread as it is: no COM initialisation.
JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_reparentControl(JNIEnv*, jclass) {}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeIntializeCOMSecurity(JNIEnv*, jclass) {}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeFindConnectionPoint(JNIEnv* env, jobject self,
                                                                                    jobject request) {
    javaThread();
    findConnectionPoint(env, self, request);
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeAdvise(JNIEnv* env, jobject self, jobject request) {
    javaThread();
    advise(env, self, request);
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeUnAdvise(JNIEnv* env, jobject self, jobject request) {
    javaThread();
    unadvise(env, self, request);
}

}  // extern "C"
