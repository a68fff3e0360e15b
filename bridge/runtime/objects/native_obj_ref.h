// What NativeObjRef's natives do: make, bind, query, release and compare the COM
// references Java holds. Each leaves an exception pending when it fails.
#pragma once

#include <windows.h>
#include <jni.h>

namespace nativeinvoke {

// A new object of clsid (on host, or through controlhost when the start-up asked for it)
// whose iid interface self keeps.
void createObject(JNIEnv* env, jobject self, jstring clsidText, jstring iidText, jstring host);
// The running object of clsid, as its iid interface.
void bindActiveObject(JNIEnv* env, jobject self, jstring clsidText, jstring iidText);
// The object a display name binds to, as its iid interface.
void bindDisplayName(JNIEnv* env, jobject self, jstring displayName, jstring iidText);

// A new NativeObjRef for interface iid of self's object; null when self is released.
jobject queryReference(JNIEnv* env, jobject self, jstring iidText);
// Whether self and other stand for one COM object (false for a released one).
bool sameObject(JNIEnv* env, jobject self, jobject other);
// The low 32 bits of the object's IUnknown pointer; 0 for a released reference.
jint objectHash(JNIEnv* env, jobject self);
// "objref:<Base64>:" of self's object, or of the running object of clsid.
jstring referenceDisplayName(JNIEnv* env, jobject self);
jstring activeObjectDisplayName(JNIEnv* env, jstring clsidText);
// The transaction server's object context of the calling thread.
jobject transactionContext(JNIEnv* env);

}  // namespace nativeinvoke
