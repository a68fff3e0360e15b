// Late-bound calls from Java: NativeObjRef's GetIDsOfNames and Invoke requests.
#pragma once

#include <jni.h>

namespace nativeinvoke {

// The NullPointerException text of a call on a released reference.
inline constexpr char kReleasedObjectText[] = "Attempt to invoke method on released object";

// The DISPID of the request's name into its id field, or its failed flag set.
void getIdsOfNames(JNIEnv* env, jobject self, jobject request);
// IDispatch::Invoke with the request's arguments; status, COM exception and result are
// written back into the request, other failures leave an exception pending.
void invokeDispatch(JNIEnv* env, jobject self, jobject request);

}  // namespace nativeinvoke
