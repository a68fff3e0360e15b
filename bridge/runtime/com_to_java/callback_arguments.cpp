// Arguments of a call from COM into Java, by the VARTYPE table's rows: a row's callAs kind
// picks the road, its size, Java primitive and element moves carry the primitive values,
// the VARIANT, SAFEARRAY and record conversions the rest.
#include "com_to_java/callback_arguments.h"

#include <cstring>
#include <string>

#include <zq/jni/local_ref.h>
#include <zq/jni/utf_chars.h>
#include <zq/safearray.h>

#include "convert/java_boxes.h"
#include "convert/record_conversion.h"
#include "convert/unaligned.h"
#include "convert/variant_conversion.h"
#include "core/runtime.h"
#include "jni/failures.h"
#include "jni/jni_cache.h"
#include "jni/param.h"
#include "objects/object_refs.h"
#include <nativeinvoke/safearray_conversion.h>

namespace nativeinvoke {

// A type the calls from COM do not convert: its log line and box, reading and writing.
struct CallbackRefusal {
    int vt;  // -1: any type without a row of its own
    const char* readText;
    UINT readBox;  // 0: no box
    const char* writeText;
    UINT writeBox;
};

namespace {

using zq::jni::LocalRef;

constexpr int kInterfaceKind = 3, kCoclassKind = 5;
constexpr UINT kUserDefinedBox = 10010;

const CallbackRefusal kRefusals[] = {
    {VT_DECIMAL, "Unsupported parameter of VT_DECIMAL type", 10013,
     "Unsupported parameter VT_DECIMAL parameter type", 10013},
    {VT_SAFEARRAY, "Unsupported parameter of VT_SAFEARRAY type", 0,
     "Unsupported parameter VT_SAFEARRAY parameter type", 0},
    {VT_CARRAY, "Unsupported parameter of VT_CARRAY type", 10011, "Unsupported parameter VT_CARRAY parameter type",
     10011},
    {VT_ARRAY, "Unsupported parameter of VT_ARRAY type", 10012, "Unsupported parameter VT_ARRAY parameter type",
     10012},
    {-1, "Unsupported parameter VT %d type", 10014, "Unsupported parameter VT %d parameter type", 10015},
};

const CallbackRefusal* refusalOf(int vt) {
    for (const CallbackRefusal& r : kRefusals) {
        if (r.vt == vt || r.vt == -1) return &r;
    }
    return nullptr;
}

void report(JNIEnv* env, std::string text, UINT box, int vt) {
    size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(vt));
    logMessage(env, 1, "%s", text.c_str());
    if (box != 0) showNumberedText(box, {vt});
}

Road roadOf(Kind kind) {
    if (javaBox(kind) != nullptr) return Road::primitive;  // the kinds with a Java box
    switch (kind) {
    case Kind::date: return Road::date;
    case Kind::bstr: return Road::bstr;
    case Kind::ansi: return Road::ansi;
    case Kind::wide: return Road::wide;
    case Kind::dispatch:
    case Kind::unknown: return Road::pointer;
    case Kind::variant: return Road::variant;
    case Kind::record: return Road::record;
    default: return Road::refused;
    }
}

bool has(const CallbackParameter& p, int flag) { return (p.flags & flag) != 0; }
// [out] or [retval] without [in]: what the caller's storage holds is not a value yet.
bool outOnly(const CallbackParameter& p) { return has(p, PARAM_OUT | PARAM_RETVAL) && !has(p, PARAM_IN); }
// [in, out]: the incoming value is handed over, and the callee frees what it replaces.
bool handedOver(const CallbackParameter& p) { return has(p, PARAM_IN) && has(p, PARAM_OUT); }

}  // namespace

// Reads fields only: nothing here can raise.
void shapeCallbackParameter(JNIEnv* env, jobject descriptor, CallbackParameter* p) {
    p->descriptor = descriptor;
    p->vt = env->GetIntField(descriptor, jniCache.paramVtFieldID);
    p->flags = env->GetIntField(descriptor, jniCache.paramFlagsFieldID);
    p->byRef = (p->vt & VT_BYREF) != 0 || has(*p, PARAM_OUT | PARAM_RETVAL);
    // The caller's by-reference [in] storage is only read: written back are results and
    // [out] values.
    p->writtenBack = has(*p, PARAM_OUT | PARAM_RETVAL);
    int base = p->vt & ~VT_BYREF;
    if (has(*p, PARAM_ARRAY)) {
        p->road = Road::array;
        return;
    }
    if (base == VT_EMPTY || (base == VT_VOID && !has(*p, PARAM_OUT))) {
        p->road = Road::noSlot;
        return;
    }
    if (base == VT_VOID) base = VT_I4;
    if (base == VT_PTR) base = VT_I8;  // an address: 64 bits in a long
    if ((base & VT_ARRAY) != 0) base = VT_ARRAY;
    p->row = vartypeRow(base);
    if (base == VT_USERDEFINED) {
        int kind = env->GetIntField(descriptor, jniCache.paramAssocKindFieldID);
        p->road = kind >= kInterfaceKind && kind <= kCoclassKind ? Road::userInterface : Road::refusedUserDefined;
        return;
    }
    p->road = p->row != nullptr ? roadOf(p->row->callAs) : Road::refused;
    if (p->road == Road::refused) p->refusal = refusalOf(base);
    if (p->road == Road::pointer) p->iid = p->row->callAs == Kind::dispatch ? IID_IDispatch : IID_IUnknown;
}

namespace {

// A primitive value from its COM storage into its Java primitive's bits.
uint64_t javaBits(const CallbackParameter& p, const void* com, bool byValue) {
    uint64_t java = 0;
    if (byValue && p.row->callAs == Kind::error) {
        java = take<uint32_t>(com);  // a by-value SCODE reaches Java zero-extended
    } else if (p.row->toJava != nullptr) {
        p.row->toJava(com, &java);
    } else {
        std::memcpy(&java, com, p.row->size);
    }
    return java;
}

// A Java object for an interface the caller keeps; a failure gives null.
jobject interfaceFor(JNIEnv* env, const CallbackParameter& p, IUnknown* pointer) {
    IID iid = p.iid;
    jobject made = interfaceToJavaWrapper(env, &pointer, &iid, nullptr, nullptr, false);
    if (env->ExceptionCheck()) {
        env->ExceptionClear();
        return nullptr;
    }
    return made;
}

// A user-defined interface as its generated wrapper class; a failure stays pending.
jobject userInterfaceFor(JNIEnv* env, const CallbackParameter& p, IUnknown* pointer) {
    LocalRef<jstring> iidText(env, static_cast<jstring>(env->GetObjectField(p.descriptor, jniCache.paramAssocUuidStrFieldID)));
    LocalRef<jclass> wrapper(env, static_cast<jclass>(env->GetObjectField(p.descriptor, jniCache.paramAssocClassFieldID)));
    IID iid = IID_IDispatch;
    return interfaceToJavaWrapper(env, &pointer, &iid, iidText.get(), wrapper.get(), false);
}

// The Java value of a VARIANT the caller keeps.
jobject variantValue(JNIEnv* env, const VARIANT* v) {
    LocalRef<jstring> name(env, env->NewStringUTF("param"));
    LocalRef<jobject> javaVariant(env, env->NewObject(jniCache.variantClass, jniCache.variantStringConstructor, name.get()));
    if (env->ExceptionCheck() || !convertFromVariant(env, javaVariant.get(), v)) return nullptr;
    return env->CallObjectMethod(javaVariant.get(), jniCache.getVariantMethodID);
}

// The record class of a parameter and its size.
jclass recordClass(JNIEnv* env, const CallbackParameter& p) {
    LocalRef<jobject> desc(env, env->GetObjectField(p.descriptor, jniCache.paramStructDescFieldID));
    if (!desc) {
        throwNullPointer(env, "Braxonia for COM: record parameter without StructDesc");
        return nullptr;
    }
    return static_cast<jclass>(env->GetObjectField(desc.get(), jniCache.structDescTargetClassFieldID));
}

// Packs record into the caller's buffer at `into`: a buffer of the record's size is made
// and its bytes moved in, so what the buffer held before must already be released.
bool packInto(JNIEnv* env, const CallbackParameter& p, jclass cls, jobject record, void* into, int flags) {
    jint size = env->CallStaticIntMethod(jniCache.structDescClass, jniCache.structDescGetSizeMethodID, cls);
    if (env->ExceptionCheck()) return false;
    void* made = javaStructToRecord(env, record, p.descriptor, flags);
    if (made == nullptr) return !env->ExceptionCheck();
    std::memcpy(into, made, static_cast<size_t>(size > 0 ? size : 0));
    CoTaskMemFree(made);
    return !env->ExceptionCheck();
}

// A new record object filled from buffer. Reading releases what the buffer owns; a buffer
// the caller keeps ([in] only) is packed again from the object, so it holds equal values.
jobject recordValue(JNIEnv* env, const CallbackParameter& p, jclass cls, void* buffer, bool callerKeeps) {
    jmethodID make = env->GetMethodID(cls, "<init>", "()V");
    if (make == nullptr) return nullptr;
    LocalRef<jobject> record(env, env->NewObject(cls, make));
    if (env->ExceptionCheck()) return nullptr;
    recordToJavaStruct(env, record.get(), p.descriptor, buffer, PARAM_ARRAY | PARAM_OUT);
    if (env->ExceptionCheck()) return nullptr;
    if (callerKeeps && !packInto(env, p, cls, record.get(), buffer, p.flags & ~(PARAM_OUT | PARAM_RETVAL))) {
        return nullptr;
    }
    return record.release();
}

jobjectArray holderOf(JNIEnv* env, jclass element, jobject value) {
    return env->NewObjectArray(1, element, value);
}

// The conversion takes over elements that carry references (interfaces, VARIANTs) and leaves
// their cells empty: an array the caller keeps is read from a copy of its own.
template <typename Convert>
jobject fromCallersArray(JNIEnv* env, SAFEARRAY* psa, Convert convert) {
    if (psa == nullptr || (psa->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH | FADF_VARIANT)) == 0) return convert(psa);
    zq::SafeArrayPtr copy;
    if (FAILED(checkComResult("SafeArrayCopy", env, SafeArrayCopy(psa, copy.put())))) return nullptr;
    SAFEARRAY* own = copy.get();
    return convert(own);
}

bool readByValue(JNIEnv* env, CallbackParameter& p, zq::bridge::ThunkArgumentReader& reader, jobject* value) {
    switch (p.road) {
    case Road::primitive: {
        uint64_t com = 0;
        if (p.row->callAs == Kind::real4) {
            put(&com, reader.nextFloat());
        } else if (p.row->callAs == Kind::real8) {
            put(&com, reader.nextDouble());
        } else {
            com = reader.nextWord();
        }
        uint64_t java = javaBits(p, &com, true);
        *value = javaBox(p.row->callAs)->box(env, &java);
        return *value != nullptr;  // the one way a box fails
    }
    case Road::date:
        *value = env->CallStaticObjectMethod(jniCache.ndrClass, jniCache.comDateToJavaDateMethodID,
                                             static_cast<jdouble>(reader.nextDouble()));
        break;
    case Road::bstr: {
        auto text = static_cast<BSTR>(reader.nextPointer());
        *value = text != nullptr ? bstrToJavaString(env, text, false) : nullptr;
        break;
    }
    case Road::ansi: {
        auto text = static_cast<const char*>(reader.nextPointer());
        *value = text != nullptr ? ansiToJavaString(env, text) : nullptr;
        break;
    }
    case Road::wide: {
        auto text = static_cast<LPCWSTR>(reader.nextPointer());
        *value = text != nullptr ? wideToJavaString(env, text, false) : nullptr;
        break;
    }
    case Road::pointer: *value = interfaceFor(env, p, static_cast<IUnknown*>(reader.nextPointer())); break;
    case Road::userInterface: *value = userInterfaceFor(env, p, static_cast<IUnknown*>(reader.nextPointer())); break;
    case Road::variant: {
        auto v = static_cast<const VARIANT*>(reader.nextPointer());
        *value = v != nullptr ? variantValue(env, v) : nullptr;
        break;
    }
    case Road::record: {
        void* buffer = reader.nextPointer();
        if (buffer == nullptr) break;
        LocalRef<jclass> cls(env, recordClass(env, p));
        if (!cls) return false;
        *value = recordValue(env, p, cls.get(), buffer, true);
        break;
    }
    case Road::array: {
        auto psa = static_cast<SAFEARRAY*>(reader.nextPointer());
        if (has(p, PARAM_IN)) {
            *value = fromCallersArray(env, psa, [&](SAFEARRAY* a) {
                return safeArrayToJavaArray(env, nullptr, p.descriptor, a, p.vt, true);
            });
        }
        break;
    }
    default: break;
    }
    return !env->ExceptionCheck();
}

// A text the caller's pointer holds, read unless out-only, and handed over with [in, out].
template <typename T>
jobject readText(JNIEnv* env, const CallbackParameter& p, jstring (*toJava)(JNIEnv*, T), void (*free)(T)) {
    auto* at = static_cast<T*>(p.target);
    if (outOnly(p)) *at = nullptr;
    LocalRef<jstring> text(env, *at != nullptr ? toJava(env, *at) : nullptr);
    if (env->ExceptionCheck()) return nullptr;
    if (handedOver(p)) free(std::exchange(*at, nullptr));
    return holderOf(env, jniCache.stringClass, text.get());
}

jstring bstrText(JNIEnv* env, BSTR text) { return bstrToJavaString(env, text, false); }
jstring ansiText(JNIEnv* env, char* text) { return ansiToJavaString(env, text); }
jstring wideText(JNIEnv* env, LPWSTR text) { return wideToJavaString(env, text, false); }
void freeBstr(BSTR text) { SysFreeString(text); }
template <typename T>
void freeTask(T text) {
    CoTaskMemFree(text);
}

bool readByReference(JNIEnv* env, CallbackParameter& p, jobject* value) {
    switch (p.road) {
    case Road::primitive: {
        if ((p.vt & ~VT_BYREF) == VT_PTR && has(p, PARAM_RETVAL)) put<uint64_t>(p.target, 0);
        uint64_t java = javaBits(p, p.target, false);
        LocalRef<jarray> holder(env, p.row->primitive->make(env, 1));
        if (!holder) return false;
        p.row->primitive->set(env, holder.get(), 1, &java);
        *value = holder.release();
        break;
    }
    case Road::date: {
        LocalRef<jobject> date(env, env->CallStaticObjectMethod(jniCache.ndrClass, jniCache.comDateToJavaDateMethodID,
                                                                static_cast<jdouble>(take<DATE>(p.target))));
        if (env->ExceptionCheck()) return false;
        *value = holderOf(env, jniCache.dateClass, date.get());
        break;
    }
    case Road::bstr: *value = readText<BSTR>(env, p, bstrText, freeBstr); break;
    case Road::ansi: *value = readText<char*>(env, p, ansiText, freeTask<char*>); break;
    case Road::wide: *value = readText<LPWSTR>(env, p, wideText, freeTask<LPWSTR>); break;
    case Road::pointer:
    case Road::userInterface: {
        auto* at = static_cast<IUnknown**>(p.target);
        if (outOnly(p)) *at = nullptr;
        const bool user = p.road == Road::userInterface;
        LocalRef<jobject> object(env, user ? userInterfaceFor(env, p, *at) : interfaceFor(env, p, *at));
        if (env->ExceptionCheck()) return false;
        *value = user ? env->CallObjectMethod(p.descriptor, jniCache.paramCreateOutValMethodID, object.get())
                      : holderOf(env, jniCache.objectClazz, object.get());
        break;
    }
    case Road::variant: {
        auto* at = static_cast<VARIANT*>(p.target);
        LocalRef<jobject> v;
        if (outOnly(p)) {
            VariantInit(at);
        } else {
            v = LocalRef<jobject>(env, variantValue(env, at));
            if (env->ExceptionCheck()) return false;
            if (handedOver(p)) VariantClear(at);
        }
        *value = has(p, PARAM_OUT) ? holderOf(env, jniCache.objectClazz, v.get()) : v.release();
        break;
    }
    case Road::record: {
        auto* at = static_cast<void**>(p.target);
        LocalRef<jclass> cls(env, recordClass(env, p));
        if (!cls) return false;
        if (outOnly(p)) *at = nullptr;
        LocalRef<jobject> record;
        if (*at != nullptr) record = LocalRef<jobject>(env, recordValue(env, p, cls.get(), *at, !handedOver(p)));
        if (env->ExceptionCheck()) return false;
        *value = holderOf(env, cls.get(), record.get());
        break;
    }
    case Road::array: {
        auto* at = static_cast<SAFEARRAY**>(p.target);
        if (outOnly(p)) *at = nullptr;
        if (handedOver(p)) {
            *value = wrapSafeArrayInHolder(env, p.descriptor, at, p.vt, true);
        } else if (has(p, PARAM_IN)) {
            *value = fromCallersArray(env, *at, [&](SAFEARRAY* a) {
                return wrapSafeArrayInHolder(env, p.descriptor, &a, p.vt, true);
            });
        } else if (has(p, PARAM_OUT)) {
            // Java needs a holder to return an [out] array in.
            *value = env->CallObjectMethod(p.descriptor, jniCache.paramCreateOutValMethodID, nullptr);
        }
        break;
    }
    default: break;
    }
    return !env->ExceptionCheck();
}

// The modified UTF-8 bytes of text in task memory, NUL-terminated.
char* taskUtf(JNIEnv* env, jstring text) {
    zq::jni::UtfChars chars(env, text);
    if (!chars) return nullptr;
    size_t length = std::strlen(chars.c_str());
    auto* copy = static_cast<char*>(CoTaskMemAlloc(length + 1));
    if (copy == nullptr) {
        throwOutOfTaskMemory(env);
        return nullptr;
    }
    std::memcpy(copy, chars.c_str(), length + 1);
    return copy;
}

void writePrimitive(JNIEnv* env, const CallbackParameter& p, jobject value, bool isResult) {
    if (value == nullptr) return;
    uint64_t java = 0;
    if (isResult) {
        const JavaBox* box = javaBox(p.row->callAs);
        if (!env->IsInstanceOf(value, jniCache.*box->readable)) {
            throwRuntime(env, box->kind == Kind::boolean ? "Braxonia for COM: a Boolean value was expected"
                                                         : "Braxonia for COM: a Number value was expected");
            return;
        }
        box->unbox(env, value, &java);
    } else {
        p.row->primitive->get(env, static_cast<jarray>(value), 1, &java);
    }
    if (env->ExceptionCheck()) return;
    uint64_t com = 0;
    if (p.row->toCom != nullptr) {
        p.row->toCom(&java, &com);
    } else {
        std::memcpy(&com, &java, p.row->size);
    }
    std::memcpy(p.target, &com, p.row->size);
}

// An interface into the caller's pointer; with [in, out] the pointer it replaces is released.
void writeInterface(JNIEnv* env, const CallbackParameter& p, jobject value, const IID& iid) {
    auto* at = static_cast<IUnknown**>(p.target);
    IUnknown* made = value != nullptr ? javaObjectToInterfaceFast(env, value, &iid) : nullptr;
    if (env->ExceptionCheck()) return;
    IUnknown* old = handedOver(p) ? *at : nullptr;
    *at = made;
    if (old != nullptr) old->Release();
}

void writeRecord(JNIEnv* env, const CallbackParameter& p, jobject value) {
    auto* at = static_cast<void**>(p.target);
    if (value == nullptr || *at == nullptr) {
        *at = value != nullptr ? javaStructToRecord(env, value, p.descriptor, p.flags) : nullptr;
        return;
    }
    // The caller's buffer, emptied when it was read, takes the new value in place.
    LocalRef<jclass> cls(env, recordClass(env, p));
    if (cls) packInto(env, p, cls.get(), value, *at, p.flags);
}

void writeArray(JNIEnv* env, const CallbackParameter& p, jobject value) {
    auto* at = static_cast<SAFEARRAY**>(p.target);
    SAFEARRAY* old = *at;
    SAFEARRAY* made = javaArrayToSafeArray(env, value, p.descriptor, p.vt, true, old);
    if (env->ExceptionCheck()) return;
    if (old != nullptr && made != old && handedOver(p)) SafeArrayDestroy(old);
    *at = made;
}

}  // namespace

bool readsDescriptor(const CallbackParameter& p) {
    return p.road == Road::record || p.road == Road::array || p.road == Road::userInterface;
}

bool readCallbackArgument(JNIEnv* env, zq::bridge::ThunkArgumentReader& reader, CallbackParameter* p,
                          jobject* value) {
    *value = nullptr;
    p->target = nullptr;
    switch (p->road) {
    case Road::noSlot: return true;
    case Road::refused:
        reader.skip();
        report(env, p->refusal->readText, p->refusal->readBox, p->vt & ~VT_BYREF);
        return true;
    case Road::refusedUserDefined:
        reader.skip();
        showNumberedText(kUserDefinedBox, {});
        return true;
    default: break;
    }
    if (!p->byRef) return readByValue(env, *p, reader, value);
    p->target = reader.nextPointer();
    return p->target == nullptr || readByReference(env, *p, value);
}

void writeCallbackArgument(JNIEnv* env, const CallbackParameter& p, jobject value, bool isResult) {
    if (!p.writtenBack) return;
    switch (p.road) {
    case Road::noSlot: return;
    case Road::refused: report(env, p.refusal->writeText, p.refusal->writeBox, p.vt & ~VT_BYREF); return;
    case Road::refusedUserDefined: showNumberedText(kUserDefinedBox, {}); return;
    default: break;
    }
    if (p.target == nullptr) return;
    if (p.road == Road::primitive) {
        writePrimitive(env, p, value, isResult);
        return;
    }
    // Every other holder is an object array whose element 0 is the value.
    LocalRef<jobject> held;
    if (!isResult) {
        if (value == nullptr || !env->IsInstanceOf(value, jniCache.objectArrayClass)) return;
        held = LocalRef<jobject>(env, env->GetObjectArrayElement(static_cast<jobjectArray>(value), 0));
        if (env->ExceptionCheck()) return;
        value = held.get();
    }
    switch (p.road) {
    case Road::date: {
        jdouble day = value != nullptr ? env->CallStaticDoubleMethod(jniCache.ndrClass,
                                                                     jniCache.javaDateToComDateMethodID, value)
                                       : 0.0;
        if (!env->ExceptionCheck()) put(p.target, static_cast<DATE>(day));
        break;
    }
    case Road::bstr: {
        auto* at = static_cast<BSTR*>(p.target);
        *at = nullptr;
        if (value != nullptr) *at = javaStringToBstr(env, static_cast<jstring>(value));
        break;
    }
    case Road::ansi: put(p.target, value != nullptr ? taskUtf(env, static_cast<jstring>(value)) : nullptr); break;
    case Road::wide:
        put(p.target, value != nullptr ? javaStringToWide(env, static_cast<jstring>(value)) : nullptr);
        break;
    case Road::pointer: writeInterface(env, p, value, p.iid); break;
    case Road::userInterface: {
        LocalRef<jstring> text(env, static_cast<jstring>(env->GetObjectField(p.descriptor, jniCache.paramAssocUuidStrFieldID)));
        IID iid = IID_IDispatch;
        if (text && !parseUuid(env, text.get(), &iid)) return;
        writeInterface(env, p, value, iid);
        break;
    }
    case Road::variant: javaVariantToVariant(env, value, static_cast<VARIANT*>(p.target)); break;
    case Road::record: writeRecord(env, p, value); break;
    case Road::array: writeArray(env, p, value); break;
    default: break;
    }
}

}  // namespace nativeinvoke
