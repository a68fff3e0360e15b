// Early-bound calls from Java: NativeObjRef's nativeVtblInvoke.
#pragma once

#include <jni.h>

namespace nativeinvoke {

// Calls entry slot of the function table of self's interface iid (16 bytes in GUID memory
// order) with count arguments described by params and held in values; [out] values are
// written back, a failed HRESULT leaves an AutomationException pending.
void invokeVtbl(JNIEnv* env, jobject self, jbyteArray iid, jint slot, jobjectArray params, jobjectArray values,
                jint count);

}  // namespace nativeinvoke
