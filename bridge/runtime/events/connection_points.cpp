// The three COM calls Java makes to listen to a COM object's events.
#include "events/connection_points.h"

#include <windows.h>
#include <olectl.h>

#include <zq/com_ptr.h>
#include <zq/jni/local_ref.h>

#include "core/runtime.h"
#include "jni/failures.h"
#include "jni/jni_cache.h"
#include "objects/object_refs.h"

namespace nativeinvoke {
namespace {

using zq::jni::LocalRef;

// self's IConnectionPoint; null with an exception pending.
zq::ComPtr<IConnectionPoint> connectionPointOf(JNIEnv* env, jobject self) {
    auto point = zq::ComPtr<IConnectionPoint>::attach(
        reinterpret_cast<IConnectionPoint*>(nativeObjRefToInterface(env, self, &IID_IConnectionPoint)));
    if (!point && !env->ExceptionCheck()) throwRuntime(env, "Object does not implement IConnectionPoint");
    return point;
}

}  // namespace

void findConnectionPoint(JNIEnv* env, jobject self, jobject request) {
    LocalRef<jstring> text(env, static_cast<jstring>(env->CallObjectMethod(request, jniCache.findCpGetRiidStringMethodID)));
    if (env->ExceptionCheck()) return;
    IID events{};
    if (!parseUuid(env, text.get(), &events)) return;
    auto container = zq::ComPtr<IConnectionPointContainer>::attach(reinterpret_cast<IConnectionPointContainer*>(
        nativeObjRefToInterface(env, self, &IID_IConnectionPointContainer)));
    if (!container) {
        // Whatever the lookup raised, the caller learns what is missing.
        if (env->ExceptionCheck()) env->ExceptionClear();
        throwRuntime(env, "Object does not implement IConnectionPointContainer");
        return;
    }
    zq::ComPtr<IConnectionPoint> point;
    HRESULT hr = container->FindConnectionPoint(events, point.put());
    container.reset();
    if (FAILED(checkComResult("FindConnectionPoint", env, hr))) return;
    IUnknown* held = point.detach();
    LocalRef<jobject> ref(env, interfaceToJavaObject(env, &held, &IID_IConnectionPoint, true));
    if (held != nullptr) held->Release();  // not taken over after a failure
    if (!env->ExceptionCheck()) env->CallVoidMethod(request, jniCache.setConnectionPointMethodID, ref.get());
}

void advise(JNIEnv* env, jobject self, jobject request) {
    LocalRef<jobject> sink(env, env->CallObjectMethod(request, jniCache.adviseGetObjRefMethodID));
    if (env->ExceptionCheck()) return;
    if (!sink) {
        throwRuntime(env, "Attempt to advise a null object");
        return;
    }
    auto unknown = zq::ComPtr<IUnknown>::attach(javaObjectToInterfaceFast(env, sink.get(), &IID_IUnknown));
    if (env->ExceptionCheck()) return;
    if (!unknown) {
        throwRuntime(env, "Can not get hold of sink");
        return;
    }
    zq::ComPtr<IConnectionPoint> point = connectionPointOf(env, self);
    if (!point) return;
    DWORD cookie = 0;
    HRESULT hr = point->Advise(unknown.get(), &cookie);
    point.reset();
    if (FAILED(checkComResult("Advise", env, hr))) return;
    env->CallVoidMethod(request, jniCache.adviseSetCookieMethodID, static_cast<jlong>(cookie));
}

void unadvise(JNIEnv* env, jobject self, jobject request) {
    jlong cookie = env->CallLongMethod(request, jniCache.unAdviseGetCookieMethodID);
    if (env->ExceptionCheck()) return;
    zq::ComPtr<IConnectionPoint> point = connectionPointOf(env, self);
    if (!point) return;
    HRESULT hr = point->Unadvise(static_cast<DWORD>(static_cast<uint64_t>(cookie)));
    point.reset();
    checkComResult("Unadvise", env, hr);
}

}  // namespace nativeinvoke
