// Natives of com.orvik.braxonia.NativeInitInproc.
#include "core/runtime.h"

using namespace nativeinvoke;

extern "C" {

// Always asks for the multithreaded apartment, without the control host; the jboolean after noGit
// is ignored. Only matchThread equal to 1 counts as set.
JNIEXPORT jstring JNICALL Java_com_orvik_braxonia_NativeInitInproc_initializeCOM(JNIEnv* env, jclass, jboolean noGit,
                                                                                 jboolean, jboolean matchThread) {
    return ansiToJavaString(env, initializeCom(env, COINIT_MULTITHREADED, noGit != 0, matchThread == 1, false).c_str());
}

}  // extern "C"
