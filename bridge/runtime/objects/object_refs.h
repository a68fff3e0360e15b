// Java references to COM interfaces (NativeObjRef) and the conversions between Java
// objects and interface pointers that every invoker and value conversion uses.
#pragma once

#include <windows.h>
#include <jni.h>

namespace nativeinvoke {

// A new reference to interface iid of the object a NativeObjRef stands for; null when the
// reference is released (no exception) or a step failed (exception pending). For the
// natives' own references: the one local reference it makes stays in the native's frame.
IUnknown* nativeObjRefToInterface(JNIEnv* env, jobject ref, const IID* iid);

// An interface pointer for any Java object: the pointer behind a NativeObjRef, a
// RemoteObjRef or a Dispatch, or a native object made for a plain Java object.
IUnknown* javaObjectToInterface(JNIEnv* env, jobject value, const IID* iid);
// The same without the final QueryInterface when both the wanted and the stored
// interface are IUnknown, or both IDispatch.
IUnknown* javaObjectToInterfaceFast(JNIEnv* env, jobject value, const IID* iid);

// A new NativeObjRef for *holder; with take the reference moves into it and *holder
// becomes null.
jobject comtoStdObjRef(JNIEnv* env, IUnknown** holder, const IID* iid, bool take);
// Like comtoStdObjRef, but one of our own native objects gives back its Java object.
jobject interfaceToJavaObject(JNIEnv* env, IUnknown** holder, const IID* iid, bool take);
// interfaceToJavaObject with the identifier from iidText (when not null), wrapped in a new
// wrapperClass object (when not null).
jobject interfaceToJavaWrapper(JNIEnv* env, IUnknown** holder, IID* iid, jstring iidText, jclass wrapperClass,
                               bool take);

// Drops the reference a NativeObjRef holds: the pointer, or the interface-table entry.
void releaseReference(JNIEnv* env, jobject ref);

}  // namespace nativeinvoke
