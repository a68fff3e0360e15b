// The native objects made for Java NativeObjectProxy objects, as Java makes and frees them.
#pragma once

#include <jni.h>

namespace nativeinvoke {

// A new thunk for proxy and the interface named by iidText (its address), with the JNI
// side of the thunks installed; 0 with an exception pending.
jlong newThunk(JNIEnv* env, jobject proxy, jstring iidText);
// Frees the thunk at address and the global references it holds; 0 is ignored.
void deleteThunk(JNIEnv* env, jlong address);

}  // namespace nativeinvoke
