// The connection-point interfaces of a Java object: each call asks the NativeObjectProxy
// and turns a zero answer into the slot's HRESULT. A Java exception never reaches the COM
// caller: it is cleared and counts as a zero answer.
#include "events/connection_point_handlers.h"

#include <olectl.h>

#include <zq/jni/local_ref.h>

#include "core/runtime.h"
#include "jni/jni_cache.h"
#include "objects/object_refs.h"
#include <nativeinvoke/thunk_arguments.h>

namespace nativeinvoke {
namespace {

using zq::bridge::ProxyThunk;
using zq::bridge::ThunkArgumentReader;
using zq::jni::LocalRef;

constexpr IID kIidConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr IID kIidConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr IID kIidEnumConnections = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr IID kIidSupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};

struct HandlerRow {
    const IID* iid;
    ConnectionPointHandler handler;
};
const HandlerRow kHandlers[] = {
    {&kIidConnectionPointContainer, proxyConnectionPointContainerCall},
    {&kIidConnectionPoint, proxyConnectionPointCall},
    {&kIidEnumConnections, proxyEnumConnectionsCall},
    {&kIidSupportErrorInfo, proxySupportErrorInfoCall},
};

jlong addressOf(ProxyThunk* thunk) { return static_cast<jlong>(reinterpret_cast<intptr_t>(thunk)); }

// A Java answer, 0 (or null) when Java raised.
template <typename T>
T answered(JNIEnv* env, T value) {
    if (!env->ExceptionCheck()) return value;
    env->ExceptionClear();
    return T{};
}

// Stores the native object Java answered through out; the HRESULT is ok, or missing for 0.
HRESULT storeObject(JNIEnv* env, jlong answer, void** out, HRESULT missing) {
    answer = answered(env, answer);
    if (out == nullptr) return E_POINTER;
    *out = reinterpret_cast<void*>(static_cast<intptr_t>(answer));
    return answer != 0 ? S_OK : missing;
}

// CONNECTDATA for the connections Java gave; all or none (a failure releases what was made).
bool fillConnections(JNIEnv* env, jlongArray cookies, jobjectArray sinks, jint n, CONNECTDATA* out) {
    for (jint k = 0; k < n; ++k) {
        jlong cookie = 0;
        env->GetLongArrayRegion(cookies, k, 1, &cookie);
        LocalRef<jobject> sink(env, env->GetObjectArrayElement(sinks, k));
        IUnknown* unknown = sink ? javaObjectToInterfaceFast(env, sink.get(), &IID_IUnknown) : nullptr;
        if (env->ExceptionCheck() || unknown == nullptr) {
            if (env->ExceptionCheck()) env->ExceptionClear();
            for (jint made = 0; made < k; ++made) {
                out[made].pUnk->Release();
                out[made] = CONNECTDATA{};
            }
            return false;
        }
        out[k].pUnk = unknown;
        out[k].dwCookie = static_cast<DWORD>(static_cast<uint64_t>(cookie));
    }
    return true;
}

// Asks Java for up to count connections; the number it gave, never more than count.
jint nextConnections(JNIEnv* env, ProxyThunk* thunk, ULONG count, LocalRef<jlongArray>* cookies,
                     LocalRef<jobjectArray>* sinks) {
    const auto length = static_cast<jsize>(count);
    *cookies = LocalRef<jlongArray>(env, env->NewLongArray(length));
    *sinks = LocalRef<jobjectArray>(env, env->NewObjectArray(length, jniCache.nativeObjRefClass, nullptr));
    if (!*cookies || !*sinks) return answered<jint>(env, 0);
    jint n = answered(env, env->CallIntMethod(thunk->proxy, jniCache.nativeProxyEnumConnnectionsNextMethodID,
                                              addressOf(thunk), cookies->get(), sinks->get()));
    return n < 0 ? 0 : n > length ? length : n;
}

}  // namespace

ConnectionPointHandler connectionPointHandler(REFIID iid) {
    for (const HandlerRow& row : kHandlers) {
        if (*row.iid == iid) return row.handler;
    }
    return nullptr;
}

HRESULT proxyConnectionPointContainerCall(ProxyThunk* thunk, JNIEnv* env, int slot, void** cursor) {
    ThunkArgumentReader reader(cursor);
    switch (slot) {
    case 3: {
        auto** out = static_cast<void**>(reader.nextPointer());
        return storeObject(env, env->CallLongMethod(thunk->proxy, jniCache.enumConnectionPointsMethodID), out,
                           E_UNEXPECTED);
    }
    case 4: {
        auto* iid = static_cast<const IID*>(reader.nextPointer());
        auto** out = static_cast<void**>(reader.nextPointer());
        if (iid == nullptr) return out != nullptr ? storeObject(env, 0, out, E_POINTER) : E_POINTER;
        LocalRef<jstring> text(env, uuidToJavaString(env, iid));
        jlong found = text ? env->CallLongMethod(thunk->proxy, jniCache.findConnectionPointMethodID, text.get()) : 0;
        return storeObject(env, found, out, CONNECT_E_NOCONNECTION);
    }
    default:
        logMessage(env, 1, "Invalid opnum on IConnectionPointContainer call: %d", slot);
        return E_UNEXPECTED;
    }
}

HRESULT proxyConnectionPointCall(ProxyThunk* thunk, JNIEnv* env, int slot, void** cursor) {
    ThunkArgumentReader reader(cursor);
    switch (slot) {
    case 3: {
        auto* out = static_cast<IID*>(reader.nextPointer());
        if (out == nullptr) return E_POINTER;
        LocalRef<jstring> text(env, answered(env, static_cast<jstring>(env->CallObjectMethod(
                                                      thunk->proxy, jniCache.getConnectionInterfaceMethodID,
                                                      addressOf(thunk)))));
        if (!text || javaStringToUuid(env, text.get(), out) != RPC_S_OK) return answered(env, E_UNEXPECTED);
        return answered(env, S_OK) == S_OK ? S_OK : E_UNEXPECTED;
    }
    case 4: {
        auto** out = static_cast<void**>(reader.nextPointer());
        return storeObject(env, env->CallLongMethod(thunk->proxy, jniCache.getConnectionPointContainerMethodID),
                           out, E_UNEXPECTED);
    }
    case 5: {
        auto* sink = static_cast<IUnknown*>(reader.nextPointer());
        auto* cookie = static_cast<DWORD*>(reader.nextPointer());
        if (cookie == nullptr) return E_POINTER;
        *cookie = 0;
        if (sink == nullptr) return E_POINTER;
        LocalRef<jobject> javaSink(env, interfaceToJavaObject(env, &sink, &IID_IUnknown, false));
        jlong made = javaSink ? env->CallLongMethod(thunk->proxy, jniCache.adviseMethodID, addressOf(thunk),
                                                    javaSink.get())
                              : 0;
        made = answered(env, made);
        *cookie = static_cast<DWORD>(static_cast<uint64_t>(made));
        return made != 0 ? S_OK : CONNECT_E_CANNOTCONNECT;
    }
    case 6: {
        auto cookie = static_cast<jint>(static_cast<DWORD>(reader.nextWord()));
        jboolean known = env->CallBooleanMethod(thunk->proxy, jniCache.unAdviseMethodID, addressOf(thunk), cookie);
        return answered(env, known) != JNI_FALSE ? S_OK : CONNECT_E_NOCONNECTION;
    }
    case 7: {
        auto** out = static_cast<void**>(reader.nextPointer());
        return storeObject(env, env->CallLongMethod(thunk->proxy, jniCache.enumConnectionsMethodID, addressOf(thunk)),
                           out, E_NOTIMPL);
    }
    default:
        logMessage(env, 1, "Invalid opnum on IConnectionPoint call: %d", slot);
        return E_UNEXPECTED;
    }
}

HRESULT proxyEnumConnectionsCall(ProxyThunk* thunk, JNIEnv* env, int slot, void** cursor) {
    ThunkArgumentReader reader(cursor);
    LocalRef<jlongArray> cookies;
    LocalRef<jobjectArray> sinks;
    switch (slot) {
    case 3: {
        auto count = static_cast<ULONG>(reader.nextWord());
        auto* out = static_cast<CONNECTDATA*>(reader.nextPointer());
        auto* fetched = static_cast<ULONG*>(reader.nextPointer());
        // Only a call for one connection may leave out the count fetched.
        if ((fetched == nullptr && count > 1) || (out == nullptr && count > 0)) return E_INVALIDARG;
        if (fetched != nullptr) *fetched = 0;
        jint n = count > 0 ? nextConnections(env, thunk, count, &cookies, &sinks) : 0;
        if (n > 0 && !fillConnections(env, cookies.get(), sinks.get(), n, out)) return E_UNEXPECTED;
        if (fetched != nullptr) *fetched = static_cast<ULONG>(n);
        return static_cast<ULONG>(n) == count ? S_OK : S_FALSE;
    }
    case 4: {
        // Skip: the connections are taken and dropped, no reference made for them.
        auto count = static_cast<ULONG>(reader.nextWord());
        jint n = count > 0 ? nextConnections(env, thunk, count, &cookies, &sinks) : 0;
        return static_cast<ULONG>(n) == count ? S_OK : S_FALSE;
    }
    case 6:
        if (auto** out = static_cast<void**>(reader.nextPointer())) *out = nullptr;
        [[fallthrough]];
    default:
        logMessage(env, 1, "Invalid opnum on IEnumConnectionsCall call: %d", slot);
        return E_NOTIMPL;
    }
}

HRESULT proxySupportErrorInfoCall(ProxyThunk*, JNIEnv* env, int slot, void**) {
    if (slot == 3) return S_OK;
    logMessage(env, 1, "Invalid opnum on ISupportErrorInfo call: %d", slot);
    return E_NOTIMPL;
}

}  // namespace nativeinvoke
