// NativeObjRef: creating, binding, querying, releasing, comparing COM references held by
// Java, the conversions between Java objects and interface pointers, and registerJvm.
#include "object_refs.h"

#include <zq/bridge_registry.h>
#include <zq/com_ptr.h>
#include <zq/jni/local_ref.h>
#include <zq/jni/utf_chars.h>
#include <zq/registry_key.h>

#include "com_creation.h"
#include "jni_cache.h"
#include "jvm_registration.h"
#include "runtime.h"

namespace nativeinvoke {

namespace {

using zq::jni::LocalRef;

// The published identifier of the transaction server's object-context interface.
constexpr IID kIidObjectContext = {0x51372AE0, 0xCAE7, 0x11CF, {0xBE, 0x81, 0x00, 0xAA, 0x00, 0xA2, 0xFA, 0x25}};
constexpr HRESULT kNoContext = static_cast<HRESULT>(0x8004E004);  // CONTEXT_E_NOCONTEXT

// The identifier a reference object stands for (its getIIDString()); false with an
// exception pending when it cannot be read or parsed.
bool storedIid(JNIEnv* env, jobject ref, GUID* out) {
    // The exception check must come before the parse: JNI allows hardly any further calls while an
    // exception is pending, and the returned string means nothing after a throw.
    LocalRef<jstring> text(env, static_cast<jstring>(env->CallObjectMethod(ref, jniCache.getIIDStringMethodID)));
    if (env->ExceptionCheck()) return false;
    return checkWin32Status("javaStringToUuid", env, javaStringToUuid(env, text.get(), out)) == 0;
}

// Gives a new reference that the caller must release; p keeps its own count. A failed query yields
// null, with the failure already reported through checkComResult, so callers add no report of
// their own.
IUnknown* queryAndCheck(JNIEnv* env, IUnknown* p, const IID* iid) {
    IUnknown* out = nullptr;
    HRESULT hr = p->QueryInterface(*iid, reinterpret_cast<void**>(&out));
    if (FAILED(checkComResult("QueryInterface", env, hr))) return nullptr;
    return out;
}

// Turns an interface-table cookie back into a pointer usable in the calling apartment. The result
// is a reference of its own, separate from the one the table keeps, so releasing it leaves the
// cookie valid. Without a table there is nothing to look the cookie up in, and that is reported as
// E_UNEXPECTED under the same call name as a failed lookup.
IUnknown* fromInterfaceTable(JNIEnv* env, DWORD cookie, const GUID& iid) {
    if (runtime.interfaceTable == nullptr) {
        checkComResult("GetInterfaceFromGlobal", env, E_UNEXPECTED);
        return nullptr;
    }
    IUnknown* p = nullptr;
    HRESULT hr = runtime.interfaceTable->GetInterfaceFromGlobal(cookie, iid, reinterpret_cast<void**>(&p));
    if (FAILED(checkComResult("GetInterfaceFromGlobal", env, hr))) return nullptr;
    return p;
}

// True only when both identifiers equal the third: requested IDispatch and stored IDispatch pass
// for IID_IDispatch, while requested IUnknown and stored IDispatch pass for neither test in
// toInterface.
bool isEither(const IID& a, const IID& b, const IID& which) { return a == which && b == which; }

// Works in two stages. First the value is reduced to a NativeObjRef, directly or through the
// objects that lead to one; what cannot be reduced is treated as a plain Java object and gets a
// native proxy. Then the reference's pointer or cookie is turned into a counted interface pointer
// for iid. Null can mean a null value, a released reference or a failure, so callers tell these
// apart with ExceptionCheck.
IUnknown* toInterface(JNIEnv* env, jobject value, const IID* iid, bool fast) {
    if (value == nullptr) return nullptr;
    LocalRef<jobject> replaced;
    LocalRef<jobject> found;
    jobject ref = nullptr;
    if (env->IsInstanceOf(value, jniCache.nativeObjRefClass)) {
        ref = value;
    } else {
        // The object obtained here replaces value and then goes through the dispatch test below,
        // so the two steps chain. replaced is declared outside the branch because value borrows
        // its local reference until the end of the function.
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
        // The identifier travels as text because the Java side needs to know which interface the
        // native object is to stand for. The returned jlong is the address of that object, and
        // zero comes out as a null pointer.
        jlong thunk = env->CallStaticLongMethod(jniCache.nativeProxyClass, jniCache.nativeProxyThunkForMethodID,
                                                value, text.get());
        if (env->ExceptionCheck()) return nullptr;
        return reinterpret_cast<IUnknown*>(static_cast<intptr_t>(thunk));
    }
    GUID stored{};
    if (!storedIid(env, ref, &stored)) return nullptr;
    jlong ptr = env->GetLongField(ref, jniCache.ptrFieldID);
    if (env->ExceptionCheck()) return nullptr;
    // p takes a reference of its own here, so that detach below can hand one to the caller while
    // the Java object keeps the one behind its ptr field. The table branch uses attach instead,
    // since GetInterfaceFromGlobal already returned a counted pointer.
    zq::ComPtr<IUnknown> p = zq::ComPtr<IUnknown>::copy(reinterpret_cast<IUnknown*>(static_cast<intptr_t>(ptr)));
    if (!p) {
        DWORD cookie = static_cast<DWORD>(env->GetIntField(ref, jniCache.gitCookieFieldID));
        if (cookie == 0) return nullptr;
        p = zq::ComPtr<IUnknown>::attach(fromInterfaceTable(env, cookie, stored));
        if (!p) return nullptr;
    }
    // The short cut skips QueryInterface when the stored and requested identifiers are both
    // IUnknown or both IDispatch. Any other pair is queried even if the two are equal: a custom
    // interface requested from a reference stored under that same interface still makes the call.
    // detach passes p's reference to the caller.
    if (fast && (isEither(*iid, stored, IID_IUnknown) || isEither(*iid, stored, IID_IDispatch))) return p.detach();
    return queryAndCheck(env, p.get(), iid);
}

// Asks the Java side whether p is the address of one of its own proxies and, if so, which object
// stands behind it. False means either "not ours" or "the lookup threw", so callers must check for
// a pending exception before treating the pointer as foreign.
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
    if (take) {
        (*holder)->Release();
        *holder = nullptr;
    }
    // release gives the local reference up to the caller; otherwise the LocalRef would delete it
    // when it goes out of scope and the returned jobject would be dead.
    return own.release();
}

// Steps 2 to 4 of comtoStdObjRef: a cookie when the table takes the pointer, else the pointer.
jobject newReference(JNIEnv* env, IUnknown** holder, const IID* iid, bool take, jstring text, bool ours) {
    IUnknown* p = *holder;
    DWORD cookie = 0;
    // Our own objects stay out of the table and are kept as plain pointers. A failed registration
    // is not reported: it falls through to the plain pointer below, so an interface the table
    // cannot take still gives a usable reference.
    if (!ours && runtime.interfaceTable != nullptr &&
        SUCCEEDED(runtime.interfaceTable->RegisterInterfaceInGlobal(p, *iid, &cookie))) {
        jobject ref = env->NewObject(jniCache.nativeObjRefClass, jniCache.nativeObjRefConstructor, text,
                                     static_cast<jint>(cookie), jlong{0});
        if (ref == nullptr) {
            // Without a Java object nobody would hold the cookie, and the table's reference would
            // keep the COM object alive. The holder is untouched, so the caller still owns what it
            // passed in.
            runtime.interfaceTable->RevokeInterfaceFromGlobal(cookie);
            return nullptr;
        }
        if (take) {
            // The table took a reference of its own when it registered p, so the caller's
            // reference is surplus once take is set. Without take the caller keeps it and releases
            // it later.
            p->Release();
            *holder = nullptr;
        }
        return ref;
    }
    jobject ref = env->NewObject(jniCache.nativeObjRefClass, jniCache.nativeObjRefConstructor, text, jint{0},
                                 static_cast<jlong>(reinterpret_cast<intptr_t>(p)));
    if (ref == nullptr) return nullptr;  // the holder keeps its reference
    // Here the Java object holds the pointer itself and needs exactly one reference for it. With
    // take the holder's reference moves over and the holder is cleared, so that it is not released
    // twice; without take a second one is added.
    if (take) {
        *holder = nullptr;
    } else {
        p->AddRef();
    }
    return ref;
}

// Drops the reference a NativeObjRef holds: the pointer, or the interface-table entry.
void releaseReference(JNIEnv* env, jobject ref) {
    // A reference object holds either a pointer or a cookie, and the pointer is looked at first.
    // Clearing the field afterwards makes a second release do nothing: both fields then read zero
    // and the function returns early.
    jlong ptr = env->GetLongField(ref, jniCache.ptrFieldID);
    if (ptr != 0) {
        reinterpret_cast<IUnknown*>(static_cast<intptr_t>(ptr))->Release();
        env->SetLongField(ref, jniCache.ptrFieldID, jlong{0});
        return;
    }
    // Cookies are unsigned but live in a Java int, so the casts must mirror each other: 0x80000001
    // is stored as a negative jint and comes back as 0x80000001.
    DWORD cookie = static_cast<DWORD>(env->GetIntField(ref, jniCache.gitCookieFieldID));
    if (cookie == 0 || runtime.interfaceTable == nullptr) return;
    HRESULT hr = runtime.interfaceTable->RevokeInterfaceFromGlobal(cookie);
    // The cookie is cleared only after a successful revoke. On failure it stays in the field with
    // the failure reported, so a later release can try again.
    if (SUCCEEDED(checkComResult("RevokeInterfaceFromGlobal", env, hr))) {
        env->SetIntField(ref, jniCache.gitCookieFieldID, jint{0});
    }
}

// Stores a new pointer (the library's reference) into a NativeObjRef.
void storeInto(JNIEnv* env, jobject self, IUnknown* p, const IID& iid) {
    // storeInterface takes over p and answers with either a cookie or a pointer. Only the matching
    // field is written, which relies on the other one still being zero, as it is in an object
    // under construction. Callers must not release p afterwards.
    zq::bridge::StoredInterface stored = zq::bridge::storeInterface(runtime.interfaceTable, p, iid);
    if (stored.cookie != 0) {
        env->SetIntField(self, jniCache.gitCookieFieldID, static_cast<jint>(stored.cookie));
    } else {
        env->SetLongField(self, jniCache.ptrFieldID, static_cast<jlong>(reinterpret_cast<intptr_t>(stored.pointer)));
    }
}

bool parseUuid(JNIEnv* env, jstring text, GUID* out) {
    return checkWin32Status("javaStringToUuid", env, javaStringToUuid(env, text, out)) == 0;
}

using CreateObjrefMonikerFn = HRESULT(WINAPI*)(IUnknown*, IMoniker**);
using GetObjectContextFn = HRESULT(WINAPI*)(IUnknown**);
using ControlHostCreateInstanceFn = HRESULT (*)(REFCLSID, REFIID, IGlobalInterfaceTable*, DWORD*);

template <typename Fn>
Fn systemEntry(FARPROC entry) {
    // The step through void* avoids a direct cast between unrelated function types, which
    // compilers warn about. A null entry stays null, so callers can still test the result; Fn must
    // match the real signature and calling convention, as nothing checks it.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(entry));
}

// "objref:<Base64>:" for p, or null with an exception pending.
jstring objrefDisplayName(JNIEnv* env, IUnknown* p) {
    // Both callers test runtime.createObjrefMoniker for null first and report MK_E_NOOBJECT, so
    // create can be called here without another test.
    auto create = systemEntry<CreateObjrefMonikerFn>(runtime.createObjrefMoniker);
    zq::ComPtr<IMoniker> moniker;
    if (FAILED(checkComResult("CreateObjrefMoniker", env, create(p, moniker.put())))) return nullptr;
    zq::ComPtr<IBindCtx> bc;
    if (FAILED(checkComResult("CreateBindCtx", env, CreateBindCtx(0, bc.put())))) return nullptr;
    LPOLESTR name = nullptr;
    if (FAILED(checkComResult("GetDisplayName", env, moniker->GetDisplayName(bc.get(), nullptr, &name)))) {
        return nullptr;
    }
    return wideToJavaString(env, name, true);
}

void throwRuntime(JNIEnv* env, const char* text) { env->ThrowNew(jniCache.runtimeExceptionClass, text); }

}  // namespace

// Unlike toInterface this accepts only a NativeObjRef and goes straight to its fields. A held
// pointer is queried directly; a cookie is resolved with the identifier it was registered under. A
// released reference has neither and gives null with no exception pending, which nativeEquals uses
// to recognise it. The result is a new reference for the caller.
IUnknown* nativeObjRefToInterface(JNIEnv* env, jobject ref, const IID* iid) {
    jlong ptr = env->GetLongField(ref, jniCache.ptrFieldID);
    if (ptr != 0) return queryAndCheck(env, reinterpret_cast<IUnknown*>(static_cast<intptr_t>(ptr)), iid);
    DWORD cookie = static_cast<DWORD>(env->GetIntField(ref, jniCache.gitCookieFieldID));
    if (cookie == 0) return nullptr;
    GUID stored{};
    if (!storedIid(env, ref, &stored)) return nullptr;
    zq::ComPtr<IUnknown> p = zq::ComPtr<IUnknown>::attach(fromInterfaceTable(env, cookie, stored));
    // The table already answered for the stored identifier, so an equal request needs no second
    // query. detach on an empty p simply returns null, with the failure reported by
    // fromInterfaceTable.
    if (!p || *iid == stored) return p.detach();
    return queryAndCheck(env, p.get(), iid);
}

IUnknown* javaObjectToInterface(JNIEnv* env, jobject value, const IID* iid) {
    return toInterface(env, value, iid, false);
}

IUnknown* javaObjectToInterfaceFast(JNIEnv* env, jobject value, const IID* iid) {
    return toInterface(env, value, iid, true);
}

// Differs from interfaceToJavaObject in that it builds a NativeObjRef even for one of our own
// objects instead of giving the Java object back; the lookup only decides that such a pointer is
// kept out of the interface table. On every null return the holder still owns its reference.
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

// The opposite of javaObjectToInterface: a proxy of ours is unwrapped to the very Java object it
// stands for, so a round trip through COM keeps object identity. Anything else becomes a
// NativeObjRef. With take a successful call empties the holder; after a failure the caller still
// has to release it.
jobject interfaceToJavaObject(JNIEnv* env, IUnknown** holder, const IID* iid, bool take) {
    if (*holder == nullptr) return nullptr;
    LocalRef<jobject> own;
    if (isOurOwn(env, *holder, &own)) return givenBack(holder, take, own);
    if (env->ExceptionCheck()) return nullptr;
    LocalRef<jstring> text(env, uuidToJavaString(env, iid));
    if (!text) return nullptr;
    // ours can be fixed to false because a pointer of ours has already returned above.
    return newReference(env, holder, iid, take, text.get(), false);
}

// Adds an optional wrapper object around what interfaceToJavaObject returns. iid is both input and
// output: a valid iidText overwrites the caller's value. A null wrapperClass gives the bare
// reference object. With take the holder may already be empty when the wrapper fails, because the
// reference has moved into the new object by then.
jobject interfaceToJavaWrapper(JNIEnv* env, IUnknown** holder, IID* iid, jstring iidText, jclass wrapperClass,
                               bool take) {
    if (*holder == nullptr) return nullptr;
    LocalRef<jobject> own;
    if (isOurOwn(env, *holder, &own)) return givenBack(holder, take, own);
    if (env->ExceptionCheck()) return nullptr;
    if (iidText != nullptr) {
        GUID parsed{};
        // Text that does not parse is tolerated: *iid keeps the caller's value, and only a pending
        // exception stops the conversion.
        if (javaStringToUuid(env, iidText, &parsed) == RPC_S_OK) *iid = parsed;
        if (env->ExceptionCheck()) return nullptr;
    }
    LocalRef<jobject> result(env, interfaceToJavaObject(env, holder, iid, take));
    if (env->ExceptionCheck()) return nullptr;
    if (wrapperClass == nullptr || !result) return result.release();
    jmethodID constructor = env->GetMethodID(wrapperClass, "<init>", "(Ljava/lang/Object;)V");
    // A missing constructor leaves NoSuchMethodError pending, and a null here then joins the path
    // of a constructor that threw.
    jobject wrapper = constructor != nullptr ? env->NewObject(wrapperClass, constructor, result.get()) : nullptr;
    if (wrapper != nullptr) return wrapper;
    // No wrapper: the new reference object goes, and the COM reference it holds with it.
    LocalRef<jthrowable> failure(env, env->ExceptionOccurred());
    // The exception is set aside while the clean-up makes JNI calls, which are not allowed with
    // one pending. Any exception from the clean-up itself is dropped, so the original failure is
    // what Java sees.
    env->ExceptionClear();
    if (env->IsInstanceOf(result.get(), jniCache.nativeObjRefClass)) releaseReference(env, result.get());
    if (env->ExceptionCheck()) env->ExceptionClear();
    if (failure) env->Throw(failure.get());
    return nullptr;
}

}  // namespace nativeinvoke

using namespace nativeinvoke;

extern "C" {

JNIEXPORT void JNICALL
Java_com_orvik_braxonia_NativeObjRef_init__Ljava_lang_String_2Ljava_lang_String_2Ljava_lang_String_2Lcom_orvik_braxonia_AuthInfo_2(
    JNIEnv* env, jobject self, jstring clsidText, jstring iidText, jstring host, jobject) {
    javaThread();
    GUID clsid{}, iid{};
    if (!parseUuid(env, clsidText, &clsid) || !parseUuid(env, iidText, &iid)) return;
    // On this road the helper registers the new object in the interface table itself and returns
    // just the cookie, so storeInto is not needed and ptr stays zero. A missing entry point is
    // reported as CO_E_DLLNOTFOUND.
    if (runtime.viaControlHost) {
        auto create = systemEntry<ControlHostCreateInstanceFn>(runtime.createInstance);
        DWORD cookie = 0;
        HRESULT hr = create != nullptr ? create(clsid, iid, runtime.interfaceTable, &cookie) : CO_E_DLLNOTFOUND;
        if (FAILED(checkComResult("CreateInstance", env, hr))) return;
        env->SetIntField(self, jniCache.gitCookieFieldID, static_cast<jint>(cookie));
        return;
    }
    IUnknown* p = nullptr;
    HRESULT hr;
    if (host != nullptr) {
        LPWSTR name = javaStringToWide(env, host);
        hr = zq::bridge::createRemoteObject(clsid, iid, name, reinterpret_cast<void**>(&p));
        CoTaskMemFree(name);
    } else {
        HRESULT first = S_OK;
        hr = zq::bridge::createLocalObject(clsid, iid, reinterpret_cast<void**>(&p), &first);
        // first carries the code of the first attempt, hr that of the whole creation. They can
        // differ: a failed first attempt followed by a successful retry is logged here but raises
        // nothing below.
        if (first != S_OK) {
            zq::jni::UtfChars clsidChars(env, clsidText), iidChars(env, iidText);
            logMessage(env, 1,
                       "createInstance failed with CLSCTX_ALL for clsid %s and iid %s with error code 0x%x.  "
                       "Retrying with CLSCTX_SERVER",
                       clsidChars.c_str(), iidChars.c_str(), static_cast<unsigned>(first));
        }
    }
    if (FAILED(checkComResult("CoCreateInstance", env, hr))) return;
    storeInto(env, self, p, iid);
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_initForGetActiveObject__Ljava_lang_String_2Ljava_lang_String_2(
    JNIEnv* env, jobject self, jstring clsidText, jstring iidText) {
    javaThread();
    GUID clsid{}, iid{};
    if (!parseUuid(env, clsidText, &clsid) || !parseUuid(env, iidText, &iid)) return;
    zq::ComPtr<IUnknown> running;
    // GetActiveObject hands out only IUnknown, so the wanted interface takes a separate query.
    // running drops its own reference on return, and only the queried pointer is stored.
    if (FAILED(checkComResult("GetActiveObject", env, GetActiveObject(clsid, nullptr, running.put())))) return;
    IUnknown* p = nullptr;
    if (FAILED(checkComResult("QueryInterface", env, running->QueryInterface(iid, reinterpret_cast<void**>(&p))))) {
        return;
    }
    storeInto(env, self, p, iid);
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_init__Ljava_lang_String_2Ljava_lang_String_2(
    JNIEnv* env, jobject self, jstring displayName, jstring iidText) {
    javaThread();
    zq::ComPtr<IBindCtx> bc;
    if (FAILED(checkComResult("CreateBindCtx", env, CreateBindCtx(0, bc.put())))) return;
    LPWSTR name = javaStringToWide(env, displayName);
    ULONG eaten = 0;
    zq::ComPtr<IMoniker> moniker;
    // A display name that could not be converted becomes E_POINTER instead of reaching the parser.
    // The name is freed before the result is checked, so the early return leaks nothing;
    // CoTaskMemFree accepts null.
    HRESULT hr = name != nullptr ? MkParseDisplayName(bc.get(), name, &eaten, moniker.put()) : E_POINTER;
    CoTaskMemFree(name);
    if (FAILED(checkComResult("MkParseDisplayName", env, hr))) return;
    GUID iid{};
    if (!parseUuid(env, iidText, &iid)) return;
    IUnknown* p = nullptr;
    // The bind context used for parsing is passed on, so that objects registered in it while
    // parsing are still available to the bind.
    hr = moniker->BindToObject(bc.get(), nullptr, iid, reinterpret_cast<void**>(&p));
    if (FAILED(checkComResult("BindToObject", env, hr))) return;
    storeInto(env, self, p, iid);
}

JNIEXPORT jobject JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeQueryInterface(JNIEnv* env, jobject self,
                                                                                   jstring iidText) {
    javaThread();
    GUID iid{};
    if (!parseUuid(env, iidText, &iid)) return nullptr;
    zq::ComPtr<IUnknown> p = zq::ComPtr<IUnknown>::attach(nativeObjRefToInterface(env, self, &iid));
    if (!p || env->ExceptionCheck()) return nullptr;
    return comtoStdObjRef(env, p.addressOf(), &iid, true);  // what is not taken over is released here
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeRelease(JNIEnv* env, jobject self) {
    javaThread();
    releaseReference(env, self);
}

JNIEXPORT jboolean JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeEquals(JNIEnv* env, jobject self,
                                                                            jobject other) {
    javaThread();
    // COM guarantees a stable pointer only for IUnknown, so both sides are queried for it before
    // comparing; two references stored under different interfaces of one object then compare
    // equal. Both temporary references are held until after the comparison, so neither address can
    // be reused meanwhile.
    zq::ComPtr<IUnknown> mine = zq::ComPtr<IUnknown>::attach(nativeObjRefToInterface(env, self, &IID_IUnknown));
    zq::ComPtr<IUnknown> theirs;
    if (other != nullptr && !env->ExceptionCheck()) {
        theirs = zq::ComPtr<IUnknown>::attach(nativeObjRefToInterface(env, other, &IID_IUnknown));
    }
    if (env->ExceptionCheck()) return JNI_FALSE;
    if (!mine || !theirs) {
        logMessage(env, 1, "nativeEquals called on released object");
        return JNI_FALSE;
    }
    return mine.get() == theirs.get() ? JNI_TRUE : JNI_FALSE;
}

JNIEXPORT jint JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeGetHashCode(JNIEnv* env, jobject self) {
    javaThread();
    zq::ComPtr<IUnknown> p = zq::ComPtr<IUnknown>::attach(nativeObjRefToInterface(env, self, &IID_IUnknown));
    if (!p || env->ExceptionCheck()) return 0;
    // Uses the same IUnknown identity as nativeEquals, so references that compare equal hash
    // alike. Only the low 32 bits are kept: 0x00007FF612345678 gives 0x12345678. A released
    // reference hashes to 0.
    return static_cast<jint>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p.get())));
}

JNIEXPORT jstring JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeGetObjrefMonikerDisplayName(JNIEnv* env,
                                                                                                 jobject self) {
    javaThread();
    zq::ComPtr<IUnknown> p = zq::ComPtr<IUnknown>::attach(nativeObjRefToInterface(env, self, &IID_IUnknown));
    if (!p || env->ExceptionCheck()) return nullptr;
    if (runtime.createObjrefMoniker == nullptr) {
        checkComResult("CreateObjrefMoniker", env, MK_E_NOOBJECT);
        return nullptr;
    }
    return objrefDisplayName(env, p.get());
}

JNIEXPORT jstring JNICALL Java_com_orvik_braxonia_NativeObjRef_getObject(JNIEnv* env, jclass, jstring clsidText) {
    javaThread();
    if (runtime.createObjrefMoniker == nullptr) {
        checkComResult("CreateObjrefMoniker", env, MK_E_NOOBJECT);
        return nullptr;
    }
    GUID clsid{};
    if (!parseUuid(env, clsidText, &clsid)) return nullptr;
    zq::ComPtr<IUnknown> running;
    if (FAILED(checkComResult("GetActiveObject", env, GetActiveObject(clsid, nullptr, running.put())))) {
        return nullptr;
    }
    return objrefDisplayName(env, running.get());
}

JNIEXPORT jobject JNICALL Java_com_orvik_braxonia_NativeObjRef_nativeGetMTSObjectContext(JNIEnv* env, jobject) {
    javaThread();
    auto getContext = systemEntry<GetObjectContextFn>(runtime.getObjectContext);
    zq::ComPtr<IUnknown> context;
    if (getContext != nullptr) {
        if (FAILED(checkComResult("GetObjectContext", env, getContext(context.put())))) return nullptr;
    }
    // Reached both when the entry point is absent and when the call succeeds without giving a
    // context, so Java sees the same error code in either case.
    if (!context) {
        checkComResult("GetObjectContext", env, kNoContext);
        return nullptr;
    }
    // take moves the reference into the Java object and empties context; if the conversion fails,
    // context still holds the reference and releases it.
    return interfaceToJavaObject(env, context.addressOf(), &kIidObjectContext, true);
}

JNIEXPORT void JNICALL Java_com_orvik_braxonia_NativeObjectProxy_registerJvm(JNIEnv* env, jclass, jstring jvmName,
                                                                           jobject jvmObject, jboolean settingsOnly) {
    javaThread();
    zq::jni::UtfChars name(env, jvmName);
    if (!name) return;
    {
        // The inner scope ends the key's lifetime before registration starts. The setting is read
        // even when settingsOnly is true, and it is only ever switched on here, never back off.
        zq::UniqueHkey key;
        LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, zq::bridge::jvmKeyPath(name.c_str()).c_str(), 0, KEY_READ,
                                    key.put());
        if (checkWin32Status("RegOpenKeyEx", env, static_cast<uint32_t>(status)) != 0) return;
        if (zq::bridge::manualDetachRequested(key.get())) setManualDetach(true);
    }
    if (settingsOnly) return;

    // jvmObject is usually no reference object, in which case toInterface makes a proxy for it.
    // Null without an exception, as for a null jvmObject, is turned into E_POINTER below.
    zq::ComPtr<IUnknown> jvm = zq::ComPtr<IUnknown>::attach(javaObjectToInterfaceFast(env, jvmObject, &IID_IUnknown));
    if (env->ExceptionCheck()) return;
    if (!jvm) {
        checkComResult("javaObjectToInterfaceFast", env, E_POINTER);
        return;
    }
    using Step = zq::bridge::JvmRegistrationStep;
    zq::bridge::JvmRegistration r = zq::bridge::registerRunningJvm(
        name.c_str(), jvm.get(), systemEntry<zq::bridge::CreateObjrefMonikerFn>(runtime.createObjrefMoniker));
    // These steps end the call before the result of the table registration is looked at. Only
    // openKey carries a Win32 status worth reporting; the other three become plain runtime
    // exceptions with a fixed text.
    switch (r.failedAt) {
    case Step::openKey: checkWin32Status("RegOpenKeyEx", env, static_cast<uint32_t>(r.status)); return;
    case Step::createGuid: throwRuntime(env, "CoCreateGuid failed"); return;
    case Step::guidText: throwRuntime(env, "UuidToString failed"); return;
    case Step::writeUuid: throwRuntime(env, "RegSetValueEx failed"); return;
    default: break;
    }
    // The table registration's failure is reported first; the rest went on regardless.
    if (FAILED(r.activeObject)) {
        checkComResult("RegisterActiveObject", env, r.activeObject);
        return;
    }
    // r.status is read as an HRESULT here, whereas the openKey case above reads it as a Win32
    // status, so a new step must go into the switch that fits its kind of code.
    switch (r.failedAt) {
    case Step::createMoniker:
    case Step::bindContext:
    case Step::displayName: checkComResult("objref display name", env, r.status); return;
    case Step::writeObjref: throwRuntime(env, "RegSetValueEx failed"); return;
    default: break;
    }
    logMessage(env, 3, "Disength is %d", static_cast<int>(r.displayName.size()));
    logMessage(env, 3, "Display Name is %s", r.displayName.c_str());
}

}  // extern "C"
