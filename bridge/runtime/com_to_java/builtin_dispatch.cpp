// IDispatch for a Java object: names through getIdOfName, calls through
// performIDispatchInvoke with the arguments as Java Variants.
#include "com_to_java/builtin_dispatch.h"

#include <cstring>
#include <string>

#include <zq/jni/local_ref.h>

#include "convert/variant_conversion.h"
#include "core/runtime.h"
#include "jni/jni_cache.h"
#include <nativeinvoke/thunk_arguments.h>

namespace nativeinvoke {
namespace {

using zq::bridge::ProxyThunk;
using zq::bridge::ThunkArgumentReader;
using zq::jni::LocalRef;

template <typename T>
T* pointerArgument(ThunkArgumentReader& reader) {
    return static_cast<T*>(reader.nextPointer());
}

// Calls on ObjectProxy's members need an ObjectProxy behind the thunk.
bool servedByObjectProxy(JNIEnv* env, ProxyThunk* thunk) {
    return env->IsInstanceOf(thunk->proxy, jniCache.objectProxyClass) != JNI_FALSE;
}

// rgvarg runs from the last argument to the first; with named arguments the order is kept.
jsize positionOf(const DISPPARAMS& params, UINT i) {
    return static_cast<jsize>(params.cNamedArgs != 0 ? i : params.cArgs - 1 - i);
}

bool clearFailed(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionClear();
    return true;
}

// The Java Variants of the call's arguments, in call order; null after a failure (cleared).
jobjectArray javaArguments(JNIEnv* env, const DISPPARAMS& params) {
    LocalRef<jobjectArray> array(env, env->NewObjectArray(static_cast<jsize>(params.cArgs), jniCache.variantClass, nullptr));
    for (UINT i = 0; array && i < params.cArgs; ++i) {
        std::string name = "Parameter " + std::to_string(i);
        LocalRef<jstring> text(env, env->NewStringUTF(name.c_str()));
        LocalRef<jobject> v(env, env->NewObject(jniCache.variantClass, jniCache.variantStringConstructor, text.get()));
        if (env->ExceptionCheck() || !convertFromVariant(env, v.get(), &params.rgvarg[i])) break;
        env->SetObjectArrayElement(array.get(), positionOf(params, i), v.get());
        if (env->ExceptionCheck()) break;
    }
    return clearFailed(env) ? nullptr : array.release();
}

// The VARIANT a by-reference VARIANT points at takes element 0 of the Variant's holder. The
// conversion leaves a VT_VARIANT|VT_BYREF target of the same type as it is, which would lose
// the callee's new value (a script's by-reference variable), so the pointed one is converted.
bool writeBackPointedVariant(JNIEnv* env, jobject javaVariant, VARIANT* pointed) {
    LocalRef<jobjectArray> holder(env, static_cast<jobjectArray>(env->GetObjectField(javaVariant, jniCache.variantpvarValFieldID)));
    if (!holder) return true;
    LocalRef<jobject> element(env, env->GetObjectArrayElement(holder.get(), 0));
    if (env->ExceptionCheck()) return false;
    VariantClear(pointed);
    return convertToVariant(env, element.get(), pointed);
}

// Every by-reference argument gets its Java Variant's value back.
bool writeBackByReference(JNIEnv* env, const DISPPARAMS& params, jobjectArray arguments) {
    for (UINT i = 0; i < params.cArgs; ++i) {
        VARIANT* arg = &params.rgvarg[i];
        if ((V_VT(arg) & VT_BYREF) == 0) continue;
        LocalRef<jobject> v(env, env->GetObjectArrayElement(arguments, positionOf(params, i)));
        if (env->ExceptionCheck() || !v) continue;
        const bool pointsAtVariant = V_VT(arg) == (VT_BYREF | VT_VARIANT) && V_VARIANTREF(arg) != nullptr;
        if (!(pointsAtVariant ? writeBackPointedVariant(env, v.get(), V_VARIANTREF(arg)) : convertToVariant(env, v.get(), arg))) {
            break;
        }
    }
    return !clearFailed(env);
}

HRESULT dispatchInvoke(ProxyThunk* thunk, JNIEnv* env, DISPID member, WORD flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo) {
    if (excepInfo != nullptr) std::memset(excepInfo, 0, sizeof *excepInfo);
    DISPPARAMS none{};
    if (params == nullptr) params = &none;
    if (params->cArgs > 0 && params->rgvarg == nullptr) return E_INVALIDARG;
    if (!servedByObjectProxy(env, thunk)) return DISP_E_MEMBERNOTFOUND;
    LocalRef<jobjectArray> arguments(env, javaArguments(env, *params));
    if (!arguments) return DISP_E_EXCEPTION;
    LocalRef<jobject> returned(env, env->CallObjectMethod(thunk->proxy, jniCache.objectProxyIDispatchInvokeMethodID,
                                                          static_cast<jint>(member), static_cast<jlong>(flags),
                                                          arguments.get()));
    if (env->ExceptionCheck()) {
        // With the EXCEPINFO filled the call must say so: a caller that is handed the
        // exception's own code reads no EXCEPINFO, and its source and description are lost.
        HRESULT hr = fillExcepInfoFromJavaException(env, excepInfo);
        return excepInfo != nullptr ? DISP_E_EXCEPTION : hr;
    }
    if (!writeBackByReference(env, *params, arguments.get())) return DISP_E_EXCEPTION;
    if (result != nullptr) {
        if (!returned) {
            V_VT(result) = VT_EMPTY;
        } else if (!convertToVariant(env, returned.get(), result)) {
            env->ExceptionClear();
            return DISP_E_EXCEPTION;
        }
    }
    return S_OK;
}

}  // namespace

HRESULT proxyGetIDsOfNames(ProxyThunk* thunk, JNIEnv* env, void** cursor) {
    ThunkArgumentReader reader(cursor);
    reader.skip();  // riid
    auto* names = pointerArgument<LPOLESTR>(reader);
    auto count = static_cast<UINT>(reader.nextWord());
    reader.skip();  // lcid
    auto* ids = pointerArgument<DISPID>(reader);
    if (ids != nullptr) {
        for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    }
    if (count != 1 || names == nullptr || names[0] == nullptr || ids == nullptr) return DISP_E_UNKNOWNNAME;
    if (!servedByObjectProxy(env, thunk)) return DISP_E_UNKNOWNNAME;
    LocalRef<jstring> name(env, wideToJavaString(env, names[0], false));
    if (!name) {
        clearFailed(env);
        return DISP_E_UNKNOWNNAME;
    }
    jint id = env->CallIntMethod(thunk->proxy, jniCache.objectProxyGetIDOfNameMethodID, name.get());
    if (clearFailed(env)) return DISP_E_UNKNOWNNAME;
    ids[0] = id;
    return id == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT proxyDispatchInvoke(ProxyThunk* thunk, JNIEnv* env, void** cursor) {
    ThunkArgumentReader reader(cursor);
    auto member = static_cast<DISPID>(reader.nextWord());
    reader.skip();  // riid
    reader.skip();  // lcid
    auto flags = static_cast<WORD>(reader.nextWord());
    auto* params = pointerArgument<DISPPARAMS>(reader);
    auto* result = pointerArgument<VARIANT>(reader);
    auto* excepInfo = pointerArgument<EXCEPINFO>(reader);
    return dispatchInvoke(thunk, env, member, flags, params, result, excepInfo);
}

HRESULT proxyBuiltinDispatchCall(ProxyThunk* thunk, JNIEnv* env, int slot, void** cursor) {
    ThunkArgumentReader reader(cursor);
    switch (slot) {
    case 3: {
        if (auto* count = pointerArgument<UINT>(reader)) *count = 0;
        return S_OK;
    }
    case 4: {
        reader.skip();
        reader.skip();
        if (auto* info = pointerArgument<ITypeInfo*>(reader)) *info = nullptr;
        return E_NOTIMPL;
    }
    case 5: return proxyGetIDsOfNames(thunk, env, cursor);
    case 6: return proxyDispatchInvoke(thunk, env, cursor);
    default: return E_UNEXPECTED;
    }
}

HRESULT fillExcepInfoFromJavaException(JNIEnv* env, EXCEPINFO* excepInfo) {
    if (excepInfo == nullptr) {
        env->ExceptionClear();  // nothing may stay pending on the way back to COM
        return DISP_E_EXCEPTION;
    }
    std::memset(excepInfo, 0, sizeof *excepInfo);
    LocalRef<jthrowable> failure(env, env->ExceptionOccurred());
    if (!failure) return DISP_E_EXCEPTION;
    env->ExceptionClear();
    if (!env->IsInstanceOf(failure.get(), jniCache.automationExceptionClass)) {
        env->CallVoidMethod(failure.get(), jniCache.printStackTraceMethodID);
        clearFailed(env);
        return DISP_E_EXCEPTION;
    }
    auto text = [&](jmethodID method) {
        LocalRef<jstring> s(env, static_cast<jstring>(env->CallObjectMethod(failure.get(), method)));
        if (clearFailed(env)) s.reset();
        BSTR b = s ? javaStringToBstr(env, s.get()) : nullptr;
        return b != nullptr ? b : SysAllocString(OLESTR(""));
    };
    excepInfo->bstrSource = text(jniCache.getSourceMethodID);
    excepInfo->bstrDescription = text(jniCache.getDescMethodID);
    jlong code = env->CallLongMethod(failure.get(), jniCache.getCodeMethodID);
    if (clearFailed(env)) code = static_cast<jlong>(static_cast<uint32_t>(DISP_E_EXCEPTION));
    excepInfo->scode = static_cast<SCODE>(static_cast<uint32_t>(code));
    // An exception whose code is no failure must still fail the call.
    return FAILED(excepInfo->scode) ? excepInfo->scode : DISP_E_EXCEPTION;
}

}  // namespace nativeinvoke
