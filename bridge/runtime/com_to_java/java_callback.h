// Calls that reached a native object made for a Java object, served on the Java side:
// the built-in IDispatch and the connection-point interfaces here, every other method
// through the Java proxy's invoke after its Param descriptors.
#pragma once

#include <jni.h>

#include <cstdint>

#include <nativeinvoke/proxy_thunk.h>

namespace nativeinvoke {

// The HRESULT of the built-in and connection-point calls, E_UNEXPECTED when the call
// cannot be prepared, 0 otherwise (an exception raised by the Java method stays pending).
int64_t handleVtblInvokeCallback(JNIEnv* env, zq::bridge::ProxyThunk* thunk, int slot, void** cursor);

// Frees what the calls kept in the thunk; deleteThunk calls it before the thunk goes.
void releaseCallbackShapes(zq::bridge::ProxyThunk* thunk);

}  // namespace nativeinvoke
