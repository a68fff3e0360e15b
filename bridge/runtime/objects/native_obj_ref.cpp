// NativeObjRef's creation sequences and the operations on the reference it holds.
#include "objects/native_obj_ref.h"

#include <zq/com_ptr.h>
#include <zq/jni/local_ref.h>
#include <zq/jni/utf_chars.h>
#include <zq/task_memory.h>

#include "core/runtime.h"
#include "jni/failures.h"
#include "jni/jni_cache.h"
#include "objects/com_creation.h"
#include "objects/jvm_registration.h"
#include "objects/object_refs.h"

namespace nativeinvoke {
namespace {

// The published identifier of the transaction server's object-context interface.
constexpr IID kIidObjectContext = {0x51372AE0, 0xCAE7, 0x11CF, {0xBE, 0x81, 0x00, 0xAA, 0x00, 0xA2, 0xFA, 0x25}};
constexpr HRESULT kNoContext = static_cast<HRESULT>(0x8004E004);  // CONTEXT_E_NOCONTEXT

using GetObjectContextFn = HRESULT(WINAPI*)(IUnknown**);
using ControlHostCreateInstanceFn = HRESULT (*)(REFCLSID, REFIID, IGlobalInterfaceTable*, DWORD*);

// Stores a new pointer (the library's reference) into a NativeObjRef.
void storeInto(JNIEnv* env, jobject self, IUnknown* p, const IID& iid) {
    // storeInterface takes over the reference, so callers pass p.detach() and must not release p
    // afterwards. Only the field that applies is written. Readers such as nativeObjRefToInterface
    // look at the pointer field first and at the cookie only when that is 0.
    zq::bridge::StoredInterface stored = zq::bridge::storeInterface(runtime.interfaceTable, p, iid);
    if (stored.cookie != 0) {
        env->SetIntField(self, jniCache.gitCookieFieldID, static_cast<jint>(stored.cookie));
    } else {
        env->SetLongField(self, jniCache.ptrFieldID, static_cast<jlong>(reinterpret_cast<intptr_t>(stored.pointer)));
    }
}

// "objref:<Base64>:" for p, or null with an exception pending.
jstring objrefDisplayName(JNIEnv* env, IUnknown* p) {
    // Both callers turn a null runtime.createObjrefMoniker into MK_E_NOOBJECT before they come
    // here, which is why create is not tested.
    auto create = systemEntry<zq::bridge::CreateObjrefMonikerFn>(runtime.createObjrefMoniker);
    zq::ComPtr<IMoniker> moniker;
    if (FAILED(checkComResult("CreateObjrefMoniker", env, create(p, moniker.put())))) return nullptr;
    zq::ComPtr<IBindCtx> bc;
    if (FAILED(checkComResult("CreateBindCtx", env, CreateBindCtx(0, bc.put())))) return nullptr;
    zq::TaskMemString name;
    if (FAILED(checkComResult("GetDisplayName", env, moniker->GetDisplayName(bc.get(), nullptr, name.put())))) {
        return nullptr;
    }
    return wideToJavaString(env, name.get(), false);
}

}  // namespace

void createObject(JNIEnv* env, jobject self, jstring clsidText, jstring iidText, jstring host) {
    GUID clsid{}, iid{};
    if (!parseUuid(env, clsidText, &clsid) || !parseUuid(env, iidText, &iid)) return;
    // On this path the new object reaches us only as a table cookie, so there is no pointer to
    // pass to storeInto. The choice comes before host is looked at, and host goes unread here.
    if (runtime.viaControlHost) {
        auto create = systemEntry<ControlHostCreateInstanceFn>(runtime.createInstance);
        DWORD cookie = 0;
        // A missing entry point becomes an HRESULT, so it is reported through the same check as a
        // failed creation.
        HRESULT hr = create != nullptr ? create(clsid, iid, runtime.interfaceTable, &cookie) : CO_E_DLLNOTFOUND;
        if (FAILED(checkComResult("CreateInstance", env, hr))) return;
        env->SetIntField(self, jniCache.gitCookieFieldID, static_cast<jint>(cookie));
        return;
    }
    zq::ComPtr<IUnknown> p;
    HRESULT hr;
    if (host != nullptr) {
        zq::TaskMemString name(javaStringToWide(env, host));
        hr = zq::bridge::createRemoteObject(clsid, iid, name.get(), p.putVoid());
    } else {
        HRESULT first = S_OK;
        hr = zq::bridge::createLocalObject(clsid, iid, p.putVoid(), &first);
        // first differs from S_OK only when a second attempt was made, so this logs a retry
        // whether or not it succeeded. It has to come before checkComResult: reading the strings
        // through JNI is not allowed while an exception is pending.
        if (first != S_OK) {
            zq::jni::UtfChars clsidChars(env, clsidText), iidChars(env, iidText);
            logMessage(env, 1,
                       "createInstance failed with CLSCTX_ALL for clsid %s and iid %s with error code 0x%x.  "
                       "Retrying with CLSCTX_SERVER",
                       clsidChars.c_str(), iidChars.c_str(), static_cast<unsigned>(first));
        }
    }
    // Failures of createRemoteObject are reported under this name too.
    if (FAILED(checkComResult("CoCreateInstance", env, hr))) return;
    storeInto(env, self, p.detach(), iid);
}

void bindActiveObject(JNIEnv* env, jobject self, jstring clsidText, jstring iidText) {
    GUID clsid{}, iid{};
    if (!parseUuid(env, clsidText, &clsid) || !parseUuid(env, iidText, &iid)) return;
    zq::ComPtr<IUnknown> running;
    if (FAILED(checkComResult("GetActiveObject", env, GetActiveObject(clsid, nullptr, running.put())))) return;
    // GetActiveObject hands out a plain IUnknown, while storeInto records the pointer under iid,
    // so the wanted interface is queried first. The IUnknown is released on return.
    zq::ComPtr<IUnknown> p;
    if (FAILED(checkComResult("QueryInterface", env, running.queryInterface(iid, p)))) return;
    storeInto(env, self, p.detach(), iid);
}

void bindDisplayName(JNIEnv* env, jobject self, jstring displayName, jstring iidText) {
    zq::ComPtr<IBindCtx> bc;
    if (FAILED(checkComResult("CreateBindCtx", env, CreateBindCtx(0, bc.put())))) return;
    zq::TaskMemString name(javaStringToWide(env, displayName));
    ULONG eaten = 0;
    zq::ComPtr<IMoniker> moniker;
    // A name that came back null is reported as E_POINTER and never reaches the parser.
    HRESULT hr = name ? MkParseDisplayName(bc.get(), name.get(), &eaten, moniker.put()) : E_POINTER;
    if (FAILED(checkComResult("MkParseDisplayName", env, hr))) return;
    GUID iid{};
    // Parsed only now, so a display name that cannot be resolved is reported ahead of a malformed
    // iid.
    if (!parseUuid(env, iidText, &iid)) return;
    zq::ComPtr<IUnknown> p;
    // Binds in the same bind context the name was parsed in, and asks for iid directly, so no
    // separate QueryInterface is needed as in bindActiveObject.
    hr = moniker->BindToObject(bc.get(), nullptr, iid, p.putVoid());
    if (FAILED(checkComResult("BindToObject", env, hr))) return;
    storeInto(env, self, p.detach(), iid);
}

jobject queryReference(JNIEnv* env, jobject self, jstring iidText) {
    GUID iid{};
    if (!parseUuid(env, iidText, &iid)) return nullptr;
    // nativeObjRefToInterface returns a reference we own, hence attach and not copy. Null without
    // an exception means self is released, and Java then simply gets null.
    zq::ComPtr<IUnknown> p = zq::ComPtr<IUnknown>::attach(nativeObjRefToInterface(env, self, &iid));
    if (!p || env->ExceptionCheck()) return nullptr;
    // comtoStdObjRef rather than interfaceToJavaObject: the result is a new NativeObjRef even for
    // one of our own native objects, where the other would give back the Java object behind it.
    return comtoStdObjRef(env, p.addressOf(), &iid, true);  // what is not taken over is released here
}

bool sameObject(JNIEnv* env, jobject self, jobject other) {
    // COM guarantees one IUnknown pointer per object identity, whichever interface the query
    // starts from. Two references that hold different interfaces of one object therefore compare
    // equal, which comparing the stored pointers or cookies would not show.
    zq::ComPtr<IUnknown> mine = zq::ComPtr<IUnknown>::attach(nativeObjRefToInterface(env, self, &IID_IUnknown));
    zq::ComPtr<IUnknown> theirs;
    // The second conversion makes JNI calls, so it is skipped when the first left an exception
    // pending. A null other leaves theirs empty and ends in the released case below.
    if (other != nullptr && !env->ExceptionCheck()) {
        theirs = zq::ComPtr<IUnknown>::attach(nativeObjRefToInterface(env, other, &IID_IUnknown));
    }
    if (env->ExceptionCheck()) return false;
    if (!mine || !theirs) {
        logMessage(env, 1, "nativeEquals called on released object");
        return false;
    }
    return mine.get() == theirs.get();
}

jint objectHash(JNIEnv* env, jobject self) {
    zq::ComPtr<IUnknown> p = zq::ComPtr<IUnknown>::attach(nativeObjRefToInterface(env, self, &IID_IUnknown));
    if (!p || env->ExceptionCheck()) return 0;
    // Built from the same IUnknown pointer that sameObject compares, so equal references hash
    // alike. On 64-bit, 0x00007FF612345678 gives 0x12345678, that is 305419896; with bit 31 set
    // the result is negative.
    return static_cast<jint>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p.get())));
}

jstring referenceDisplayName(JNIEnv* env, jobject self) {
    zq::ComPtr<IUnknown> p = zq::ComPtr<IUnknown>::attach(nativeObjRefToInterface(env, self, &IID_IUnknown));
    if (!p || env->ExceptionCheck()) return nullptr;
    if (runtime.createObjrefMoniker == nullptr) {
        checkComResult("CreateObjrefMoniker", env, MK_E_NOOBJECT);
        return nullptr;
    }
    return objrefDisplayName(env, p.get());
}

jstring activeObjectDisplayName(JNIEnv* env, jstring clsidText) {
    // Tested before the identifier is parsed, so a missing entry is reported ahead of a malformed
    // clsid.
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

jobject transactionContext(JNIEnv* env) {
    auto getContext = systemEntry<GetObjectContextFn>(runtime.getObjectContext);
    zq::ComPtr<IUnknown> context;
    // A missing entry point is no error of its own: context stays empty and the check below
    // reports kNoContext, just as for a call that succeeds without giving a context.
    if (getContext != nullptr) {
        if (FAILED(checkComResult("GetObjectContext", env, getContext(context.put())))) return nullptr;
    }
    if (!context) {
        checkComResult("GetObjectContext", env, kNoContext);
        return nullptr;
    }
    // With take set, the holder is emptied once the Java object has taken over. If that fails,
    // context still owns the reference and releases it on return.
    return interfaceToJavaObject(env, context.addressOf(), &kIidObjectContext, true);
}

}  // namespace nativeinvoke
