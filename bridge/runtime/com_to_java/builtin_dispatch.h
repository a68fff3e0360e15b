// The IDispatch that native objects made for plain Java objects answer in slots 3 to 6,
// served by the Java ObjectProxy behind the object.
#pragma once

#include <windows.h>
#include <jni.h>

#include <nativeinvoke/proxy_thunk.h>

namespace nativeinvoke {

// The HRESULT of IDispatch slot 3 to 6 (GetTypeInfoCount, GetTypeInfo, GetIDsOfNames,
// Invoke); E_UNEXPECTED for any other slot.
HRESULT proxyBuiltinDispatchCall(zq::bridge::ProxyThunk* thunk, JNIEnv* env, int slot, void** cursor);
HRESULT proxyGetIDsOfNames(zq::bridge::ProxyThunk* thunk, JNIEnv* env, void** cursor);
HRESULT proxyDispatchInvoke(zq::bridge::ProxyThunk* thunk, JNIEnv* env, void** cursor);

// Takes and clears the pending exception into excepInfo: an AutomationException's source,
// description and code (the result), anything else DISP_E_EXCEPTION with its stack trace
// printed. Without excepInfo, or without an exception: DISP_E_EXCEPTION.
HRESULT fillExcepInfoFromJavaException(JNIEnv* env, EXCEPINFO* excepInfo);

}  // namespace nativeinvoke
