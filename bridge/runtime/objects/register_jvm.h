// NativeObjectProxy.registerJvm: the JVM key's manual-detach flag, then (unless only the
// settings are wanted) the JVM object in the running object table and its objref.
#pragma once

#include <jni.h>

namespace nativeinvoke {

void registerJvm(JNIEnv* env, jstring jvmName, jobject jvmObject, bool settingsOnly);

}  // namespace nativeinvoke
