// Calls that COM clients make on the connection-point interfaces of native objects made
// for Java objects, answered by the Java NativeObjectProxy behind them.
#pragma once

#include <windows.h>
#include <jni.h>

#include <nativeinvoke/proxy_thunk.h>

namespace nativeinvoke {

// A handler: the native object, the caller's JNI environment, the slot and the argument
// cursor; it returns the caller's HRESULT and leaves no Java exception pending.
using ConnectionPointHandler = HRESULT (*)(zq::bridge::ProxyThunk* thunk, JNIEnv* env, int slot, void** cursor);

// The handler of a native object made for iid, or null when iid is none of the four.
ConnectionPointHandler connectionPointHandler(REFIID iid);

HRESULT proxyConnectionPointContainerCall(zq::bridge::ProxyThunk* thunk, JNIEnv* env, int slot, void** cursor);
HRESULT proxyConnectionPointCall(zq::bridge::ProxyThunk* thunk, JNIEnv* env, int slot, void** cursor);
HRESULT proxyEnumConnectionsCall(zq::bridge::ProxyThunk* thunk, JNIEnv* env, int slot, void** cursor);
HRESULT proxySupportErrorInfoCall(zq::bridge::ProxyThunk* thunk, JNIEnv* env, int slot, void** cursor);

}  // namespace nativeinvoke
