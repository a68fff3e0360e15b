// Java references to COM interfaces (NativeObjRef) and the conversions between Java
// objects and interface pointers that every invoker and value conversion uses.
#include "objects/object_refs.h"

#include <zq/com_ptr.h>
#include <zq/jni/local_ref.h>

#include <utility>

#include "jni/jni_cache.h"
#include "core/runtime.h"
#include "jni/failures.h"

namespace nativeinvoke {

namespace {

using zq::jni::LocalRef;

// How storedIid leaves the text it reads: deleted (the conversions, which may run for every
// element of an array), or to the caller's native frame (a native's own reference, read once).
enum class TextRef { deleted, inFrame };

// The identifier a reference object stands for (its getIIDString()); false with an
// exception pending when it cannot be read or parsed.
bool storedIid(JNIEnv* env, jobject ref, GUID* out, TextRef textRef) {
    LocalRef<jstring> text(env, static_cast<jstring>(env->CallObjectMethod(ref, jniCache.getIIDStringMethodID)));
    if (env->ExceptionCheck()) return false;
    bool parsed = checkWin32Status("javaStringToUuid", env, javaStringToUuid(env, text.get(), out)) == 0;
    if (textRef == TextRef::inFrame) text.release();
    return parsed;
}

IUnknown* queryAndCheck(JNIEnv* env, IUnknown* p, const IID* iid) {
    zq::ComPtr<IUnknown> out;
    HRESULT hr = p->QueryInterface(*iid, out.putVoid());
    if (FAILED(checkComResult("QueryInterface", env, hr))) return nullptr;
    return out.detach();
}

IUnknown* fromInterfaceTable(JNIEnv* env, DWORD cookie, const GUID& iid) {
    if (runtime.interfaceTable == nullptr) {
        checkComResult("GetInterfaceFromGlobal", env, E_UNEXPECTED);
        return nullptr;
    }
    zq::ComPtr<IUnknown> p;
    HRESULT hr = runtime.interfaceTable->GetInterfaceFromGlobal(cookie, iid, p.putVoid());
    if (FAILED(checkComResult("GetInterfaceFromGlobal", env, hr))) return nullptr;
    return p.detach();
}

// Gives up the reference a holder owns and leaves the holder null.
void dropHeld(IUnknown** holder) { zq::ComPtr<IUnknown>::attach(std::exchange(*holder, nullptr)); }

bool isEither(const IID& a, const IID& b, const IID& which) { return a == which && b == which; }

IUnknown* toInterface(JNIEnv* env, jobject value, const IID* iid, bool fast) {
    if (value == nullptr) return nullptr;
    LocalRef<jobject> replaced;
    LocalRef<jobject> found;
    jobject ref = nullptr;
    if (env->IsInstanceOf(value, jniCache.nativeObjRefClass)) {
        ref = value;
    } else {
        if (env->IsInstanceOf(value, jniCache.remoteObjRefClass)) {
            replaced = LocalRef<jobject>(env, env->CallObjectMethod(value, jniCache.getBraxoniaDispatchID));
            if (env->ExceptionCheck() || !replaced) return nullptr;
            value = replaced.get();
        }
        if (env->IsInstanceOf(value, jniCache.dispatchClass)) {
            found = LocalRef<jobject>(env, env->CallObjectMethod(value, jniCache.getObjRefMethodID));
            if (env->ExceptionCheck() || !found) return nullptr;
            ref = found.get();
        }
    }
    if (ref == nullptr) {
        // A plain Java object: a native object that Java counts for.
        LocalRef<jstring> text(env, uuidToJavaString(env, iid));
        if (!text) return nullptr;
        jlong thunk = env->CallStaticLongMethod(jniCache.nativeProxyClass, jniCache.nativeProxyThunkForMethodID,
                                                value, text.get());
        if (env->ExceptionCheck()) return nullptr;
        return reinterpret_cast<IUnknown*>(static_cast<intptr_t>(thunk));
    }
    GUID stored{};
    if (!storedIid(env, ref, &stored, TextRef::deleted)) return nullptr;
    jlong ptr = env->GetLongField(ref, jniCache.ptrFieldID);
    if (env->ExceptionCheck()) return nullptr;
    zq::ComPtr<IUnknown> p = zq::ComPtr<IUnknown>::copy(reinterpret_cast<IUnknown*>(static_cast<intptr_t>(ptr)));
    if (!p) {
        DWORD cookie = static_cast<DWORD>(env->GetIntField(ref, jniCache.gitCookieFieldID));
        if (cookie == 0) return nullptr;
        p = zq::ComPtr<IUnknown>::attach(fromInterfaceTable(env, cookie, stored));
        if (!p) return nullptr;
    }
    if (fast && (isEither(*iid, stored, IID_IUnknown) || isEither(*iid, stored, IID_IDispatch))) return p.detach();
    return queryAndCheck(env, p.get(), iid);
}

bool isOurOwn(JNIEnv* env, IUnknown* p, LocalRef<jobject>* javaObject) {
    jobject own = env->CallStaticObjectMethod(jniCache.nativeProxyClass, jniCache.nativeProxyObjectForMethodID,
                                              static_cast<jlong>(reinterpret_cast<intptr_t>(p)));
    if (env->ExceptionCheck()) return false;
    *javaObject = LocalRef<jobject>(env, own);
    return own != nullptr;
}

// One of our own native objects gives back the Java object behind it; with take the
// native reference goes.
jobject givenBack(IUnknown** holder, bool take, LocalRef<jobject>& own) {
    if (take) dropHeld(holder);
    return own.release();
}

// A new NativeObjRef for the held pointer: a cookie when the table takes the pointer (never
// for one of our own objects), else the pointer itself.
jobject newReference(JNIEnv* env, IUnknown** holder, const IID* iid, bool take, jstring text, bool ours) {
    IUnknown* p = *holder;
    DWORD cookie = 0;
    if (!ours && runtime.interfaceTable != nullptr &&
        SUCCEEDED(runtime.interfaceTable->RegisterInterfaceInGlobal(p, *iid, &cookie))) {
        jobject ref = env->NewObject(jniCache.nativeObjRefClass, jniCache.nativeObjRefConstructor, text,
                                     static_cast<jint>(cookie), jlong{0});
        if (ref == nullptr) {
            runtime.interfaceTable->RevokeInterfaceFromGlobal(cookie);
            return nullptr;
        }
        if (take) dropHeld(holder);  // the table holds a reference of its own
        return ref;
    }
    jobject ref = env->NewObject(jniCache.nativeObjRefClass, jniCache.nativeObjRefConstructor, text, jint{0},
                                 static_cast<jlong>(reinterpret_cast<intptr_t>(p)));
    if (ref == nullptr) return nullptr;  // the holder keeps its reference
    if (take) {
        *holder = nullptr;
    } else {
        p->AddRef();
    }
    return ref;
}

}  // namespace

// Drops the reference a NativeObjRef holds: the pointer, or the interface-table entry.
void releaseReference(JNIEnv* env, jobject ref) {
    jlong ptr = env->GetLongField(ref, jniCache.ptrFieldID);
    if (ptr != 0) {
        zq::ComPtr<IUnknown>::attach(reinterpret_cast<IUnknown*>(static_cast<intptr_t>(ptr)));  // released here
        env->SetLongField(ref, jniCache.ptrFieldID, jlong{0});
        return;
    }
    DWORD cookie = static_cast<DWORD>(env->GetIntField(ref, jniCache.gitCookieFieldID));
    if (cookie == 0 || runtime.interfaceTable == nullptr) return;
    HRESULT hr = runtime.interfaceTable->RevokeInterfaceFromGlobal(cookie);
    if (SUCCEEDED(checkComResult("RevokeInterfaceFromGlobal", env, hr))) {
        env->SetIntField(ref, jniCache.gitCookieFieldID, jint{0});
    }
}

IUnknown* nativeObjRefToInterface(JNIEnv* env, jobject ref, const IID* iid) {
    jlong ptr = env->GetLongField(ref, jniCache.ptrFieldID);
    if (ptr != 0) return queryAndCheck(env, reinterpret_cast<IUnknown*>(static_cast<intptr_t>(ptr)), iid);
    DWORD cookie = static_cast<DWORD>(env->GetIntField(ref, jniCache.gitCookieFieldID));
    if (cookie == 0) return nullptr;
    GUID stored{};
    if (!storedIid(env, ref, &stored, TextRef::inFrame)) return nullptr;
    zq::ComPtr<IUnknown> p = zq::ComPtr<IUnknown>::attach(fromInterfaceTable(env, cookie, stored));
    if (!p || *iid == stored) return p.detach();
    return queryAndCheck(env, p.get(), iid);
}

IUnknown* javaObjectToInterface(JNIEnv* env, jobject value, const IID* iid) {
    return toInterface(env, value, iid, false);
}

IUnknown* javaObjectToInterfaceFast(JNIEnv* env, jobject value, const IID* iid) {
    return toInterface(env, value, iid, true);
}

jobject comtoStdObjRef(JNIEnv* env, IUnknown** holder, const IID* iid, bool take) {
    if (*holder == nullptr) {
        logMessage(env, 1, "comtoStdObjRef: punk is 0");
        return nullptr;
    }
    LocalRef<jstring> text(env, uuidToJavaString(env, iid));
    if (!text) {
        logMessage(env, 1, "comtoStdObjRef: iidStr is 0");
        return nullptr;
    }
    LocalRef<jobject> own;
    bool ours = isOurOwn(env, *holder, &own);
    if (env->ExceptionCheck()) return nullptr;
    return newReference(env, holder, iid, take, text.get(), ours);
}

jobject interfaceToJavaObject(JNIEnv* env, IUnknown** holder, const IID* iid, bool take) {
    if (*holder == nullptr) return nullptr;
    LocalRef<jobject> own;
    if (isOurOwn(env, *holder, &own)) return givenBack(holder, take, own);
    if (env->ExceptionCheck()) return nullptr;
    LocalRef<jstring> text(env, uuidToJavaString(env, iid));
    if (!text) return nullptr;
    return newReference(env, holder, iid, take, text.get(), false);
}

jobject interfaceToJavaWrapper(JNIEnv* env, IUnknown** holder, IID* iid, jstring iidText, jclass wrapperClass,
                               bool take) {
    if (*holder == nullptr) return nullptr;
    LocalRef<jobject> own;
    if (isOurOwn(env, *holder, &own)) return givenBack(holder, take, own);
    if (env->ExceptionCheck()) return nullptr;
    if (iidText != nullptr) {
        GUID parsed{};
        if (javaStringToUuid(env, iidText, &parsed) == RPC_S_OK) *iid = parsed;
        if (env->ExceptionCheck()) return nullptr;
    }
    LocalRef<jobject> result(env, interfaceToJavaObject(env, holder, iid, take));
    if (env->ExceptionCheck()) return nullptr;
    if (wrapperClass == nullptr || !result) return result.release();
    jmethodID constructor = env->GetMethodID(wrapperClass, "<init>", "(Ljava/lang/Object;)V");
    jobject wrapper = constructor != nullptr ? env->NewObject(wrapperClass, constructor, result.get()) : nullptr;
    if (wrapper != nullptr) return wrapper;
    // No wrapper: the new reference object goes, and the COM reference it holds with it.
    LocalRef<jthrowable> failure(env, env->ExceptionOccurred());
    env->ExceptionClear();
    if (env->IsInstanceOf(result.get(), jniCache.nativeObjRefClass)) releaseReference(env, result.get());
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (failure) env->Throw(failure.get());
    return nullptr;
}

}  // namespace nativeinvoke
