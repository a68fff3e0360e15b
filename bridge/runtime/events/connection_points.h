// Java listening to a COM object: the connection point for an event interface, and
// advising and unadvising a sink on it. Each leaves an exception pending when it fails
// and then changes nothing in the request.
#pragma once

#include <jni.h>

namespace nativeinvoke {

// self: the COM object; request: a FindConnectionPoint.
void findConnectionPoint(JNIEnv* env, jobject self, jobject request);
// self: the connection point; request: an Advise, which receives the cookie.
void advise(JNIEnv* env, jobject self, jobject request);
// self: the connection point; request: an UnAdvise.
void unadvise(JNIEnv* env, jobject self, jobject request);

}  // namespace nativeinvoke
