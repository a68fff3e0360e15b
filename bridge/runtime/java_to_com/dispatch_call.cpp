// NativeObjRef's late-bound calls: the DISPID of a name, and Invoke with arguments
// converted from the request's Variants, by-reference values and the result written back,
// and COM exceptions reported in the request.
#include "java_to_com/dispatch_call.h"

#include <string>

#include <zq/com_ptr.h>
#include <zq/variant.h>
#include <zq/jni/local_ref.h>
#include <zq/jni/utf_chars.h>
#include <zq/task_memory.h>

#include "java_to_com/dispatch_invoke.h"
#include "jni/jni_cache.h"
#include "objects/object_refs.h"
#include "core/runtime.h"
#include "jni/failures.h"
#include "convert/byref_storage.h"
#include "convert/variant_conversion.h"

namespace nativeinvoke {
namespace {

using zq::jni::LocalRef;

zq::ComPtr<IDispatch> dispatchOf(JNIEnv* env, jobject self) {
    auto d = zq::ComPtr<IDispatch>::attach(
        reinterpret_cast<IDispatch*>(nativeObjRefToInterface(env, self, &IID_IDispatch)));
    if (!d && !env->ExceptionCheck()) throwNullPointer(env, kReleasedObjectText);
    return d;
}

// A text for the log: the UTF-16 units as the ANSI code page shows plain ASCII.
std::string logText(BSTR text) {
    std::string out;
    for (UINT i = 0; i < SysStringLen(text); ++i) out += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return out;
}

void setText(JNIEnv* env, jobject request, jfieldID field, BSTR text) {
    LocalRef<jstring> value(env, bstrToJavaString(env, text, false));
    if (value) env->SetObjectField(request, field, value.get());
}

}  // namespace

void getIdsOfNames(JNIEnv* env, jobject self, jobject request) {
    LocalRef<jstring> name(env, static_cast<jstring>(env->GetObjectField(request, jniCache.rpcNameFieldID)));
    if (env->ExceptionCheck()) return;
    zq::ComPtr<IDispatch> d = dispatchOf(env, self);
    if (!d) return;
    zq::TaskMemString wide(javaStringToWide(env, name.get()));
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {wide.get()};
    HRESULT hr = wide ? d->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id) : E_POINTER;
    if (hr != S_OK) {
        zq::jni::UtfChars chars(env, name.get());
        // "GetIDsOfnames" kept on purpose: log readers match the text as it is.
        logMessage(env, 0, "GetIDsOfnames returned 0x%x on name '%s'", static_cast<unsigned>(hr),
                   chars.c_str());
        env->SetBooleanField(request, jniCache.rpcFailedFieldID, JNI_TRUE);
    } else {
        env->SetIntField(request, jniCache.rpcIdFieldID, static_cast<jint>(id));
    }
}

// Called straight from the native method: the few local references of the call itself are
// the native frame's and go when it returns; only one per argument is deleted on the way,
// for calls with more arguments than a frame is sure to hold.
constexpr size_t kFrameArguments = 8;

void invokeDispatch(JNIEnv* env, jobject self, jobject request) {
    // Field reads of a request cannot raise: nothing can be pending before the first upcall.
    DISPID dispId = env->GetIntField(request, jniCache.dispIdFieldID);
    WORD flags = static_cast<WORD>(env->GetLongField(request, jniCache.dwFlagsFieldID) & 0xFFFF);
    auto parameters = static_cast<jobjectArray>(env->GetObjectField(request, jniCache.parametersFieldID));
    zq::ComPtr<IDispatch> d = dispatchOf(env, self);
    if (!d) return;

    size_t count = parameters != nullptr ? static_cast<size_t>(env->GetArrayLength(parameters)) : 0;
    const bool inFrame = count <= kFrameArguments;
    zq::bridge::DispatchArguments args(count);
    if (!args.ok()) {
        throwOutOfTaskMemory(env);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        LocalRef<jobject> value(env, env->GetObjectArrayElement(parameters, static_cast<jsize>(i)));
        bool converted = convertToVariant(env, value.get(), args.forParameter(i));
        if (inFrame) value.release();
        if (!converted) return;
    }

    DISPPARAMS params = args.params(flags);
    zq::Variant result;
    zq::bridge::ExceptionInfo exception;
    HRESULT hr = zq::bridge::invokeWithResultFallback(d.get(), dispId, flags, &params, result.get(), exception);
    d.reset();

    for (size_t i = 0; i < count; ++i) {
        VARIANT* arg = args.forParameter(i);
        if ((arg->vt & VT_BYREF) == 0) continue;
        LocalRef<jobject> target(env, env->GetObjectArrayElement(parameters, static_cast<jsize>(i)));
        if (target) variantToJavaVariant(env, target.get(), arg);
        // The storage came from the conversion: its content (which the server may have
        // replaced) and the block itself are ours.
        releaseByRefStorage(arg);
        if (env->ExceptionCheck()) return;
    }

    env->SetLongField(request, jniCache.returnStatusFieldID, static_cast<jlong>(static_cast<uint32_t>(hr)));
    if (exception.reported(hr)) {
        logMessage(env, 1, "IDispatch::Invoke error");
        env->SetLongField(request, jniCache.sCodeFieldID, static_cast<jlong>(static_cast<uint32_t>(exception->scode)));
        if (exception->bstrDescription != nullptr) {
            logMessage(env, 1, "IDispatch::Invoke error description is %s",
                       logText(exception->bstrDescription).c_str());
            setText(env, request, jniCache.bstrDescriptionFieldID, exception->bstrDescription);
        }
        if (exception->bstrSource != nullptr) {
            logMessage(env, 1, "IDispatch::Invoke error source is %s", logText(exception->bstrSource).c_str());
            setText(env, request, jniCache.bstrSourceFieldID, exception->bstrSource);
        }
        return;
    }
    if (FAILED(checkComResult("IDispatch::Invoke", env, hr))) return;
    if (result->vt == VT_EMPTY || result->vt == VT_NULL) return;
    jobject target = env->CallObjectMethod(request, jniCache.getResultMethodID);
    if (env->ExceptionCheck()) return;
    if (target == nullptr) {
        throwRuntime(env, "Braxonia for COM internal error -- varResult is empty");
        return;
    }
    if (!convertFromVariant(env, target, result.get())) return;
    // A plain number owns nothing to clear; anything else is cleared once, its HRESULT checked.
    if (holdsPlainNumber(*result.get())) return;
    VARIANT done = result.release();
    checkComResult("VariantClear", env, VariantClear(&done));
}

}  // namespace nativeinvoke
