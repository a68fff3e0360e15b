// A record is laid out field by field in the order of its StructDesc, as a compiler lays
// out the structure (record_layout.h): VARIANTs and nested records inline. The field kinds
// are rows of one table (room, the Java field's signature where it is not the generic one,
// and how a value is packed, unpacked and released); three walks read the table: packing,
// unpacking with release, and release alone. Unpacking releases every owned value even
// after a failed conversion, so a buffer handed back to the caller owns nothing.
#include "convert/record_conversion.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <zq/com_ptr.h>
#include <zq/jni/local_ref.h>
#include <zq/jni/utf_chars.h>
#include <zq/safearray.h>
#include <zq/task_memory.h>

#include <nativeinvoke/safearray_conversion.h>

#include "convert/byref_storage.h"
#include "convert/record_layout.h"
#include "convert/unaligned.h"
#include "convert/variant_conversion.h"
#include "convert/vartype_table.h"
#include "core/runtime.h"
#include "jni/failures.h"
#include "jni/jni_cache.h"
#include "jni/param.h"
#include "objects/object_refs.h"

namespace nativeinvoke {
namespace {

using zq::jni::LocalRef;

constexpr size_t kSpare = 32;  // bytes beyond the record's size in a new buffer
constexpr size_t kNoLimit = SIZE_MAX;
constexpr int kRecordType = VT_RECORD;
// The TYPEKINDs of user-defined interface fields.
constexpr int kInterfaceKind = 3, kDispatchKind = 4, kCoclassKind = 5;
// Records inside records, at most this deep (a StructDesc that holds itself would not end).
constexpr int kMostNested = 32;


// How packing ended: done, stopped by a lookup failure that was printed and cleared, or
// stopped with an exception pending.
enum class Outcome { done, described, pending };

Outcome describeFailure(JNIEnv* env) {
    env->ExceptionDescribe();
    return Outcome::described;
}

struct Field;
struct Walk;
using Pack = Outcome (*)(const Walk& w, const Field& f, BYTE* at);
using Unpack = bool (*)(const Walk& w, const Field& f, BYTE* at);  // false: stop converting
using Release = void (*)(JNIEnv* env, const Field& f, BYTE* at);

// How one field is laid out and converted: from its VARTYPE's row, or one of the rows
// below that do not follow from the VARTYPE alone.
struct FieldRow {
    const char* signature = nullptr;  // the Java field's type where structFieldJniSignature's is not it
    Pack pack = nullptr;  // null: not supported; the field keeps its room, if it has one
    Unpack unpack = nullptr;
    Release release = nullptr;
    const char* refusedTowardsRecord = nullptr;  // %d is the VARTYPE
    const char* refusedTowardsJava = nullptr;
};

// One field of a record: its Param and what was read from it.
struct Field {
    LocalRef<jobject> param;
    LocalRef<jstring> name;
    int vt = 0;  // without VT_BYREF
    bool isArray = false;
    int assocKind = 0;
    FieldRow row;
    FieldPlace place;
    jfieldID id = nullptr;
};

// A record buffer of task memory: at least the record's size and 32 bytes, all zero, grown
// (zero-filled) when a field would end beyond it.
class RecordBuffer {
public:
    bool allocate(size_t size) {
        block_.reset(CoTaskMemAlloc(size));
        if (!block_) return false;
        std::memset(block_.get(), 0, size);
        capacity_ = size;
        return true;
    }
    bool reserve(size_t end) {
        if (end <= capacity_) return true;
        size_t size = end + kSpare;
        void* grown = CoTaskMemRealloc(block_.get(), size);
        if (grown == nullptr) return false;  // the old block stays ours
        block_.release();
        block_.reset(grown);
        std::memset(static_cast<BYTE*>(grown) + capacity_, 0, size - capacity_);
        capacity_ = size;
        return true;
    }
    BYTE* data() const { return static_cast<BYTE*>(block_.get()); }
    size_t capacity() const { return capacity_; }
    void* release() { return block_.release(); }

private:
    zq::TaskMemPtr block_;
    size_t capacity_ = 0;
};

// The Java record a walk reads or fills, the ParamFlags of the conversion, how deep the
// record lies in others, and (packing) the buffer it is packed into.
struct Walk {
    JNIEnv* env;
    jobject object;
    int flags;
    int depth = 0;
    RecordBuffer* buffer = nullptr;
};

// ---- the values of each kind ----

Outcome pending(JNIEnv* env) { return env->ExceptionCheck() ? Outcome::pending : Outcome::done; }

template <typename J, J (JNIEnv::*Get)(jobject, jfieldID), void (JNIEnv::*Set)(jobject, jfieldID, J)>
Outcome packScalar(const Walk& w, const Field& f, BYTE* at) {
    put(at, (w.env->*Get)(w.object, f.id));
    return Outcome::done;
}
template <typename J, J (JNIEnv::*Get)(jobject, jfieldID), void (JNIEnv::*Set)(jobject, jfieldID, J)>
bool unpackScalar(const Walk& w, const Field& f, BYTE* at) {
    (w.env->*Set)(w.object, f.id, take<J>(at));
    return true;
}
Outcome packBoolean(const Walk& w, const Field& f, BYTE* at) {
    put(at, static_cast<VARIANT_BOOL>(w.env->GetBooleanField(w.object, f.id) ? VARIANT_TRUE : VARIANT_FALSE));
    return Outcome::done;
}
bool unpackBoolean(const Walk& w, const Field& f, BYTE* at) {
    w.env->SetBooleanField(w.object, f.id, at[0] != 0 ? JNI_TRUE : JNI_FALSE);  // the low byte decides
    return true;
}

// An SCODE field: the low 32 bits of the Java long, back sign-extended.
Outcome packScode(const Walk& w, const Field& f, BYTE* at) {
    jlong value = w.env->GetLongField(w.object, f.id);
    scodeToCom(&value, at);
    return Outcome::done;
}
bool unpackScode(const Walk& w, const Field& f, BYTE* at) {
    jlong value = 0;
    scodeToJava(at, &value);
    w.env->SetLongField(w.object, f.id, value);
    return true;
}

Outcome packDate(const Walk& w, const Field& f, BYTE* at) {
    LocalRef<jobject> date(w.env, w.env->GetObjectField(w.object, f.id));
    jdouble value = w.env->CallStaticDoubleMethod(jniCache.ndrClass, jniCache.javaDateToComDateMethodID, date.get());
    if (w.env->ExceptionCheck()) return Outcome::pending;
    put(at, static_cast<DATE>(value));
    return Outcome::done;
}
bool unpackDate(const Walk& w, const Field& f, BYTE* at) {
    LocalRef<jobject> date(w.env, w.env->CallStaticObjectMethod(jniCache.ndrClass, jniCache.comDateToJavaDateMethodID,
                                                                static_cast<jdouble>(take<DATE>(at))));
    if (w.env->ExceptionCheck()) return false;
    w.env->SetObjectField(w.object, f.id, date.get());
    return true;
}

Outcome packBstr(const Walk& w, const Field& f, BYTE* at) {
    LocalRef<jstring> text(w.env, static_cast<jstring>(w.env->GetObjectField(w.object, f.id)));
    put(at, javaStringToBstr(w.env, text.get()));
    return Outcome::done;
}
bool unpackBstr(const Walk& w, const Field& f, BYTE* at) {
    LocalRef<jstring> text(w.env, bstrToJavaString(w.env, take<BSTR>(at), false));  // NULL: the empty string
    if (!text) return false;
    w.env->SetObjectField(w.object, f.id, text.get());
    return true;
}
void releaseBstr(JNIEnv*, const Field&, BYTE* at) { releaseByRefValue(VT_BSTR, at); }

Outcome packAnsi(const Walk& w, const Field& f, BYTE* at) {
    LocalRef<jstring> text(w.env, static_cast<jstring>(w.env->GetObjectField(w.object, f.id)));
    if (!text) return Outcome::done;
    zq::jni::UtfChars chars(w.env, text.get());
    if (!chars) return Outcome::pending;
    size_t length = std::strlen(chars.c_str());  // modified UTF-8 has no NUL byte inside
    auto* copy = static_cast<char*>(CoTaskMemAlloc(length + 1));
    if (copy == nullptr) {
        throwOutOfTaskMemory(w.env);
        return Outcome::pending;
    }
    std::memcpy(copy, chars.c_str(), length + 1);
    put(at, copy);
    return Outcome::done;
}
bool unpackAnsi(const Walk& w, const Field& f, BYTE* at) {
    const char* bytes = take<const char*>(at);
    LocalRef<jstring> text(w.env, bytes != nullptr ? w.env->NewStringUTF(bytes) : nullptr);
    if (w.env->ExceptionCheck()) return false;
    w.env->SetObjectField(w.object, f.id, text.get());
    return true;
}
void releaseTaskMemory(JNIEnv*, const Field&, BYTE* at) {
    releaseTaskBlock(VT_LPSTR, take<void*>(at));  // a text: nothing inside to release
    put<void*>(at, nullptr);
}

Outcome packWide(const Walk& w, const Field& f, BYTE* at) {
    LocalRef<jstring> text(w.env, static_cast<jstring>(w.env->GetObjectField(w.object, f.id)));
    LPWSTR wide = javaStringToWide(w.env, text.get());
    if (text && wide == nullptr) {
        throwOutOfTaskMemory(w.env);
        return Outcome::pending;
    }
    put(at, wide);
    return Outcome::done;
}
bool unpackWide(const Walk& w, const Field& f, BYTE* at) {
    LocalRef<jstring> text(w.env, wideToJavaString(w.env, take<LPCWSTR>(at), false));
    if (!text) return false;
    w.env->SetObjectField(w.object, f.id, text.get());
    return true;
}

// Interfaces: the default identifier, replaced by the Param's assocUuidStr when it has one.
const IID& defaultIid(const Field& f) {
    if (f.vt == VT_DISPATCH) return IID_IDispatch;
    if (f.vt == VT_USERDEFINED && f.assocKind != kInterfaceKind) return IID_IDispatch;
    return IID_IUnknown;
}

Outcome packInterface(const Walk& w, const Field& f, BYTE* at) {
    IID iid = defaultIid(f);
    LocalRef<jstring> text(w.env, static_cast<jstring>(w.env->GetObjectField(f.param.get(),
                                                                             jniCache.paramAssocUuidStrFieldID)));
    if (text && checkWin32Status("javaStringToUuid", w.env, javaStringToUuid(w.env, text.get(), &iid)) != 0) {
        return Outcome::pending;
    }
    LocalRef<jobject> value(w.env, w.env->GetObjectField(w.object, f.id));
    auto p = zq::ComPtr<IUnknown>::attach(javaObjectToInterface(w.env, value.get(), &iid));
    if (w.env->ExceptionCheck()) return Outcome::pending;
    put(at, p.detach());
    return Outcome::done;
}
// The reference moves to the Java object made for it; a pointer left behind is released
// with the rest of the buffer.
bool unpackInterface(const Walk& w, const Field& f, BYTE* at) {
    IUnknown* p = take<IUnknown*>(at);
    if (p == nullptr) {
        w.env->SetObjectField(w.object, f.id, nullptr);
        return true;
    }
    // A user-defined interface comes back as IUnknown whatever its kind.
    IID iid = f.vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
    LocalRef<jstring> text(w.env, static_cast<jstring>(w.env->GetObjectField(f.param.get(),
                                                                             jniCache.paramAssocUuidStrFieldID)));
    LocalRef<jclass> wrapper(w.env,
                             static_cast<jclass>(w.env->GetObjectField(f.param.get(), jniCache.paramAssocClassFieldID)));
    LocalRef<jobject> value(w.env, interfaceToJavaWrapper(w.env, &p, &iid, text.get(), wrapper.get(), true));
    put(at, p);
    if (w.env->ExceptionCheck()) return false;
    w.env->SetObjectField(w.object, f.id, value.get());
    if (f.vt == VT_UNKNOWN && w.env->ExceptionCheck()) {
        LocalRef<jthrowable> failure(w.env, w.env->ExceptionOccurred());
        if (!w.env->IsInstanceOf(failure.get(), jniCache.arrayStoreExceptionClass)) return false;
        w.env->ExceptionClear();  // an enumerator in a field that cannot hold the plain object
        LocalRef<jobject> enumeration(w.env, w.env->NewObject(jniCache.variantEnumerationClass,
                                                              jniCache.variantEnumerationConstructor, value.get()));
        if (!enumeration) return false;
        w.env->SetObjectField(w.object, f.id, enumeration.get());
    }
    return !w.env->ExceptionCheck();
}
void releaseInterface(JNIEnv*, const Field&, BYTE* at) { releaseByRefValue(VT_UNKNOWN, at); }

// The field's room stays empty: an enumeration's four bytes, a NULL pointer for the others.
Outcome packUnsupportedKind(const Walk&, const Field& f, BYTE* at) {
    showRecordRefusal("unsupported tkind", 0);
    std::memset(at, 0, f.place.size);
    return Outcome::done;
}
bool unpackUnsupportedKind(const Walk&, const Field& f, BYTE*) {
    showRecordRefusal("Unsupported assocKind %d", f.assocKind);
    return true;
}

// The VARIANT lies in the record (aligned, zero-filled: VT_EMPTY); the buffer owns its
// contents, also when the value fails half way.
Outcome packVariant(const Walk& w, const Field& f, BYTE* at) {
    LocalRef<jobject> value(w.env, w.env->GetObjectField(w.object, f.id));
    javaVariantToVariant(w.env, value.get(), reinterpret_cast<VARIANT*>(at));
    return pending(w.env);
}
bool unpackVariant(const Walk& w, const Field& f, BYTE* at) {
    const auto* variant = reinterpret_cast<const VARIANT*>(at);
    LocalRef<jobject> value;
    {
        LocalRef<jstring> name(w.env, w.env->NewStringUTF("elt"));
        if (!name) return false;
        LocalRef<jobject> holder(w.env,
                                 w.env->NewObject(jniCache.variantClass, jniCache.variantStringConstructor, name.get()));
        if (!holder) return false;
        variantToJavaVariant(w.env, holder.get(), variant);
        if (w.env->ExceptionCheck()) return false;
        value = LocalRef<jobject>(w.env, w.env->CallObjectMethod(holder.get(), jniCache.getVariantMethodID));
        if (w.env->ExceptionCheck()) return false;
    }
    w.env->SetObjectField(w.object, f.id, value.get());
    return true;
}
void releaseVariant(JNIEnv*, const Field&, BYTE* at) { releaseByRefValue(VT_VARIANT, at); }

Outcome packFields(JNIEnv* env, jobject record, jobject param, int flags, int depth, RecordBuffer* buffer, size_t base,
                   size_t* end);
void unpackRecord(JNIEnv* env, jobject record, jobject param, BYTE* buffer, int flags, size_t limit, int depth = 0);
void releaseRecordImages(JNIEnv* env, jobject param, BYTE* data, size_t size, size_t count);

// A nested record lies inline, in room the walk has already made; a null Java record
// leaves it zero.
Outcome packNested(const Walk& w, const Field& f, BYTE* at) {
    LocalRef<jobject> nested(w.env, w.env->GetObjectField(w.object, f.id));
    if (!nested) return Outcome::done;
    size_t end = 0;
    return packFields(w.env, nested.get(), f.param.get(), w.flags, w.depth + 1, w.buffer,
                      static_cast<size_t>(at - w.buffer->data()), &end);
}
// The nested Java object the field holds receives the values; a null field gets a new one.
bool unpackNested(const Walk& w, const Field& f, BYTE* at) {
    LocalRef<jobject> object(w.env, w.env->GetObjectField(w.object, f.id));
    if (!object) {
        LocalRef<jobject> desc(w.env, w.env->GetObjectField(f.param.get(), jniCache.paramStructDescFieldID));
        LocalRef<jclass> target(w.env, desc ? static_cast<jclass>(w.env->GetObjectField(
                                                  desc.get(), jniCache.structDescTargetClassFieldID))
                                            : nullptr);
        jmethodID constructor = target ? w.env->GetMethodID(target.get(), "<init>", "()V") : nullptr;
        if (constructor != nullptr) object = LocalRef<jobject>(w.env, w.env->NewObject(target.get(), constructor));
        if (object) w.env->SetObjectField(w.object, f.id, object.get());
    }
    if (w.env->ExceptionCheck() || !object) return false;
    unpackRecord(w.env, object.get(), f.param.get(), at, w.flags, f.place.size, w.depth + 1);
    return !w.env->ExceptionCheck();
}
// What the nested record owns; the room itself is the outer record's.
void releaseNested(JNIEnv* env, const Field& f, BYTE* at) {
    unpackRecord(env, nullptr, f.param.get(), at, 0, f.place.size);
}

// Array fields. With [out] or [retval] a field may hold a one-element holder around its array.
bool isHolder(JNIEnv* env, jobject value) {
    if (!env->IsInstanceOf(value, jniCache.objectArrayClass) ||
        env->GetArrayLength(static_cast<jarray>(value)) != 1) {
        return false;
    }
    LocalRef<jobject> element(env, env->GetObjectArrayElement(static_cast<jobjectArray>(value), 0));
    if (!element) return false;
    LocalRef<jclass> cls(env, env->GetObjectClass(element.get()));
    LocalRef<jobject> component(env, env->CallObjectMethod(cls.get(), jniCache.getComponentTypeMethodID));
    return !env->ExceptionCheck() && component;
}

Outcome packArray(const Walk& w, const Field& f, BYTE* at) {
    LocalRef<jobject> value(w.env, w.env->GetObjectField(w.object, f.id));
    if (value && (w.flags & (PARAM_OUT | PARAM_RETVAL)) != 0 && isHolder(w.env, value.get())) {
        value = LocalRef<jobject>(w.env, w.env->CallStaticObjectMethod(jniCache.javaLangReflectArrayClass,
                                                                      jniCache.arrayGetElementMethodID, value.get(), 0));
    }
    if (w.env->ExceptionCheck()) return Outcome::pending;
    put(at, javaArrayToSafeArray(w.env, value.get(), f.param.get(), f.vt, true, nullptr));
    return pending(w.env);
}

bool unpackArray(const Walk& w, const Field& f, BYTE* at) {
    if ((w.flags & (PARAM_OUT | PARAM_RETVAL)) == 0) return true;
    LocalRef<jobject> array(w.env, safeArrayToJavaArray(w.env, nullptr, f.param.get(), take<SAFEARRAY*>(at), f.vt,
                                                        true));
    if (w.env->ExceptionCheck()) return false;
    // A two-dimensional SAFEARRAY gives a Java array of arrays, which the field cannot hold.
    const VartypeRow* type = vartypeRow(f.vt);
    jclass fits = type != nullptr && type->line != nullptr ? jniCache.*type->line : nullptr;
    if (array && fits != nullptr && !w.env->IsInstanceOf(array.get(), fits)) {
        throwNumberedText(w.env, jniCache.arrayStoreExceptionClass, 10001, {});
        return false;
    }
    w.env->SetObjectField(w.object, f.id, array.get());
    return true;
}
// Record images inside the array own values of their own, which the array cannot free.
void releaseArray(JNIEnv* env, const Field& f, BYTE* at) {
    if (SAFEARRAY* psa = take<SAFEARRAY*>(at)) {
        if (f.vt == VT_RECORD && SafeArrayGetDim(psa) == 1) {
            LONG count = 0;
            zq::SafeArrayAccess access(psa);
            if (SUCCEEDED(access.status()) && zq::elementCount(psa, 1, &count) && count > 0) {
                releaseRecordImages(env, f.param.get(), access.data<BYTE>(), SafeArrayGetElemsize(psa),
                                    static_cast<size_t>(count));
            }
        }
    }
    releaseByRefValue(VT_ARRAY, at);
}

#define ZQ_SCALAR(J, Name) \
    packScalar<J, &JNIEnv::Get##Name##Field, &JNIEnv::Set##Name##Field>, \
        unpackScalar<J, &JNIEnv::Get##Name##Field, &JNIEnv::Set##Name##Field>, nullptr

// How a field of each kind is packed, unpacked and released.
struct FieldOps {
    Kind kind;
    Pack pack;
    Unpack unpack;
    Release release;
};

constexpr FieldOps kFieldOps[] = {
    {Kind::byte, ZQ_SCALAR(jbyte, Byte)},
    {Kind::shortInt, ZQ_SCALAR(jshort, Short)},
    {Kind::integer, ZQ_SCALAR(jint, Int)},
    {Kind::real4, ZQ_SCALAR(jfloat, Float)},
    {Kind::real8, ZQ_SCALAR(jdouble, Double)},
    {Kind::longInt, ZQ_SCALAR(jlong, Long)},
    {Kind::boolean, packBoolean, unpackBoolean, nullptr},
    {Kind::error, packScode, unpackScode, nullptr},
    {Kind::date, packDate, unpackDate, nullptr},
    {Kind::bstr, packBstr, unpackBstr, releaseBstr},
    {Kind::ansi, packAnsi, unpackAnsi, releaseTaskMemory},
    {Kind::wide, packWide, unpackWide, releaseTaskMemory},
    {Kind::dispatch, packInterface, unpackInterface, releaseInterface},
    {Kind::unknown, packInterface, unpackInterface, releaseInterface},
    {Kind::variant, packVariant, unpackVariant, releaseVariant},
    {Kind::record, packNested, unpackNested, releaseNested},
};
#undef ZQ_SCALAR

// Rows that do not follow from the VARTYPE alone.
constexpr FieldRow kArrayField = {nullptr, packArray, unpackArray, releaseArray};
constexpr FieldRow kUserDefinedInterface = {nullptr, packInterface, unpackInterface, releaseInterface};
constexpr FieldRow kUserDefinedOther = {nullptr, packUnsupportedKind, unpackUnsupportedKind, nullptr};
constexpr FieldRow kUnsupported = {nullptr, nullptr, nullptr, nullptr, "Unsupported parameter VT %d parameter type",
                                   "No support for VT %d"};

FieldRow fieldRow(int vt, bool isArray, int assocKind) {
    if (isArray) return kArrayField;
    if (vt == VT_USERDEFINED) {
        bool supported = assocKind == kInterfaceKind || assocKind == kDispatchKind || assocKind == kCoclassKind;
        return supported ? kUserDefinedInterface : kUserDefinedOther;
    }
    const VartypeRow* type = vartypeRow((vt & VT_ARRAY) != 0 ? VT_ARRAY : vt);
    if (type == nullptr || (type->recordAs == Kind::none && type->refusedTowardsRecord == nullptr)) {
        return kUnsupported;
    }
    FieldRow row{type->recordSignature};
    row.refusedTowardsRecord = type->refusedTowardsRecord;
    row.refusedTowardsJava = type->refusedTowardsJava;
    for (const FieldOps& ops : kFieldOps) {
        if (ops.kind == type->recordAs) {
            row.pack = ops.pack;
            row.unpack = ops.unpack;
            row.release = ops.release;
        }
    }
    return row;
}

// ---- the walks ----

// The fields of a record's StructDesc; false with an exception pending. A Param without
// a StructDesc describes no record.
bool readFields(JNIEnv* env, jobject param, LocalRef<jobjectArray>* fields, bool* described) {
    LocalRef<jobject> desc(env, env->GetObjectField(param, jniCache.paramStructDescFieldID));
    if (env->ExceptionCheck()) return false;
    *described = static_cast<bool>(desc);
    if (!desc) return true;
    *fields = LocalRef<jobjectArray>(
        env, static_cast<jobjectArray>(env->GetObjectField(desc.get(), jniCache.structDescFieldsFieldID)));
    return !env->ExceptionCheck();
}

jsize fieldCount(JNIEnv* env, const LocalRef<jobjectArray>& fields) {
    return fields ? env->GetArrayLength(fields.get()) : 0;
}

bool recordPlace(JNIEnv* env, jobject param, int depth, FieldPlace* place);

// Field i's Param: name, array flag, vt, kind and room (a nested record's from its own
// fields); false with an exception pending.
bool readField(JNIEnv* env, jobjectArray fields, jsize i, int depth, Field* f) {
    f->param = LocalRef<jobject>(env, env->GetObjectArrayElement(fields, i));
    if (env->ExceptionCheck()) return false;
    if (!f->param) {
        throwNullPointer(env, "Braxonia for COM: a record field without its Param");
        return false;
    }
    jobject p = f->param.get();
    f->name = LocalRef<jstring>(env, static_cast<jstring>(env->GetObjectField(p, jniCache.paramNameFieldID)));
    if (env->ExceptionCheck()) return false;
    f->isArray = env->CallBooleanMethod(p, jniCache.paramIsArrayMethodID) != JNI_FALSE;
    if (env->ExceptionCheck()) return false;
    f->vt = env->GetIntField(p, jniCache.paramVtFieldID) & ~VT_BYREF;
    f->assocKind = env->GetIntField(p, jniCache.paramAssocKindFieldID);
    f->row = fieldRow(f->vt, f->isArray, f->assocKind);
    FieldPlace nested;
    if (f->vt == VT_RECORD && !f->isArray && !recordPlace(env, p, depth + 1, &nested)) return false;
    f->place = recordFieldPlace(f->vt, f->isArray, f->assocKind, nested);
    return true;
}

// The room of the record param describes as a field of another; false with an exception
// pending.
bool recordPlace(JNIEnv* env, jobject param, int depth, FieldPlace* place) {
    if (depth > kMostNested) {
        throwRuntime(env, "Braxonia for COM: records nested too deep.");
        return false;
    }
    LocalRef<jobjectArray> fields;
    bool described = false;
    if (!readFields(env, param, &fields, &described)) return false;
    if (!described) {
        throwUnsupportedTowardsCom(env, kRecordType);
        return false;
    }
    RecordLayout layout;
    for (jsize i = 0, count = fieldCount(env, fields); i < count; ++i) {
        Field f;
        if (!readField(env, fields.get(), i, depth, &f)) return false;
        layout.add(f.place);
    }
    *place = layout.place();
    return true;
}

// The Java field of f in cls; false with an exception pending.
bool lookUpJavaField(JNIEnv* env, jclass cls, Field* f) {
    const VartypeRow* type = f->isArray ? vartypeRow(f->vt) : nullptr;
    const char* typed = f->isArray ? (type != nullptr ? type->recordSignature : nullptr) : f->row.signature;
    char signature[512];
    if (typed != nullptr) {
        std::snprintf(signature, sizeof signature, "%s%s", f->isArray ? "[" : "", typed);
    } else {
        structFieldJniSignature(env, f->param.get(), f->vt, f->isArray, signature, sizeof signature);
        if (env->ExceptionCheck()) return false;
    }
    if (!f->name) {
        throwNullPointer(env, "Braxonia for COM: a record field without a name");
        return false;
    }
    zq::jni::UtfChars name(env, f->name.get());
    if (!name) return false;
    f->id = env->GetFieldID(cls, name.c_str(), signature);
    return f->id != nullptr && !env->ExceptionCheck();
}


// The fields of record packed at base in buffer, which grows as they need; end: where the
// last one ends. A failure leaves what was packed so far in the buffer for its owner.
Outcome packFields(JNIEnv* env, jobject record, jobject param, int flags, int depth, RecordBuffer* buffer,
                   size_t base, size_t* end) {
    LocalRef<jobjectArray> fields;
    bool described = false;
    if (!readFields(env, param, &fields, &described)) return describeFailure(env);
    if (!described) {
        throwUnsupportedTowardsCom(env, kRecordType);
        return Outcome::pending;
    }
    LocalRef<jclass> cls(env, env->GetObjectClass(record));
    Walk walk{env, record, flags, depth, buffer};
    RecordLayout layout;
    for (jsize i = 0, count = fieldCount(env, fields); i < count; ++i) {
        Field f;
        if (!readField(env, fields.get(), i, depth, &f)) return describeFailure(env);
        size_t offset = base + layout.add(f.place);
        if (f.row.pack == nullptr) {
            showRecordRefusal(f.row.refusedTowardsRecord, f.vt);  // its room, if any, stays zero
            continue;
        }
        if (!lookUpJavaField(env, cls.get(), &f)) return describeFailure(env);
        if (!buffer->reserve(offset + f.place.size)) {
            throwOutOfTaskMemory(env);
            return Outcome::pending;
        }
        Outcome outcome = f.row.pack(walk, f, buffer->data() + offset);
        if (outcome != Outcome::done) return outcome;
    }
    *end = base + layout.end();
    return Outcome::done;
}

// javaStructToRecord, with a minimum buffer size (an array element's) and the end of
// the last field. A failure releases what was packed and frees the buffer.
void* packRecord(JNIEnv* env, jobject record, jobject param, int flags, size_t minimum, Outcome* outcome,
                 size_t* extent) {
    *outcome = Outcome::done;
    *extent = 0;
    if (record == nullptr || env->ExceptionCheck()) return nullptr;
    LocalRef<jclass> cls(env, env->GetObjectClass(record));
    jint declared = env->CallStaticIntMethod(jniCache.structDescClass, jniCache.structDescGetSizeMethodID, cls.get());
    if (env->ExceptionCheck()) {
        *outcome = describeFailure(env);
        return nullptr;
    }
    size_t size = declared > 0 ? static_cast<size_t>(declared) : 4;  // 0 means 4
    RecordBuffer buffer;
    if (!buffer.allocate(std::max(size, minimum) + kSpare)) {
        throwOutOfTaskMemory(env);
        *outcome = Outcome::pending;
        return nullptr;
    }
    *outcome = packFields(env, record, param, flags, 0, &buffer, 0, extent);
    if (*outcome != Outcome::done) {
        unpackRecord(env, nullptr, param, buffer.data(), 0, buffer.capacity());
        return nullptr;
    }
    return buffer.release();
}

// recordToJavaStruct within limit bytes of buffer: a field that would end beyond them is
// not read (a record image in an array has no more).
void unpackRecord(JNIEnv* env, jobject record, jobject param, BYTE* buffer, int flags, size_t limit, int depth) {
    if (buffer == nullptr) return;
    // An exception that stops the conversion is thrown again once everything is released.
    LocalRef<jthrowable> stopped;
    auto stop = [&] {
        if (!stopped && env->ExceptionCheck()) {
            stopped = LocalRef<jthrowable>(env, env->ExceptionOccurred());
            env->ExceptionClear();
        }
    };
    stop();
    LocalRef<jobjectArray> fields;
    bool described = false;
    if (!readFields(env, param, &fields, &described) || !described) {
        if (env->ExceptionCheck()) {
            env->ExceptionDescribe();
        } else if (record != nullptr) {
            showRecordRefusal("No support for VT %d", VT_RECORD);
        }
        if (stopped) env->Throw(stopped.get());
        return;
    }
    jsize count = fieldCount(env, fields);
    bool converting = record != nullptr && !stopped;
    LocalRef<jclass> cls(env, record != nullptr ? env->GetObjectClass(record) : nullptr);
    Walk walk{env, record, flags, depth};
    RecordLayout layout;
    for (jsize i = 0; i < count; ++i) {
        Field f;
        if (!readField(env, fields.get(), i, depth, &f)) {
            env->ExceptionDescribe();  // without its Param no later field can be placed
            break;
        }
        bool wanted = (flags & (f.isArray ? PARAM_OUT | PARAM_RETVAL : PARAM_OUT)) != 0;
        size_t offset = layout.add(f.place);
        if (f.row.pack == nullptr) {
            if (converting && wanted) showRecordRefusal(f.row.refusedTowardsJava, f.vt);
            continue;
        }
        if (limit < f.place.size || offset > limit - f.place.size) {
            if (converting) {
                zq::jni::UtfChars name(env, f.name.get());
                showRecordRefusal(std::string("Record field ") + name.c_str() +
                                    " lies beyond the %d bytes of the record",
                                static_cast<int>(std::min<size_t>(limit, INT32_MAX)));
            }
            break;
        }
        BYTE* at = buffer + offset;
        if (converting && wanted) {
            if (!lookUpJavaField(env, cls.get(), &f)) {
                env->ExceptionDescribe();
                converting = false;
            } else if (!f.row.unpack(walk, f, at)) {
                stop();
                converting = false;
            }
        }
        if (f.row.release != nullptr) f.row.release(env, f, at);
    }
    if (stopped) env->Throw(stopped.get());
}

void releaseRecordImages(JNIEnv* env, jobject param, BYTE* data, size_t size, size_t count) {
    for (size_t i = 0; i < count; ++i) unpackRecord(env, nullptr, param, data + i * size, 0, size);
}

// The element size of a record array: __CbElements__ of element 0's class (of the
// StructDesc's class when element 0 is null). False when there is none.
bool elementSize(JNIEnv* env, jobjectArray records, jobject param, ULONG* size) {
    LocalRef<jobject> first(env, env->GetObjectArrayElement(records, 0));
    if (env->ExceptionCheck()) return false;
    LocalRef<jclass> cls;
    if (first) {
        cls = LocalRef<jclass>(env, env->GetObjectClass(first.get()));
    } else {
        LocalRef<jobject> desc(env, env->GetObjectField(param, jniCache.paramStructDescFieldID));
        if (desc) {
            cls = LocalRef<jclass>(
                env, static_cast<jclass>(env->GetObjectField(desc.get(), jniCache.structDescTargetClassFieldID)));
        }
    }
    if (env->ExceptionCheck()) return false;
    if (!cls) {
        throwUnsupportedTowardsCom(env, kRecordType);
        return false;
    }
    jfieldID id = env->GetStaticFieldID(cls.get(), "__CbElements__", "I");
    if (id == nullptr || env->ExceptionCheck()) {
        env->ExceptionDescribe();
        return false;
    }
    jint bytes = env->GetStaticIntField(cls.get(), id);
    if (bytes < 0) {
        throwUnsupportedTowardsCom(env, kRecordType);
        return false;
    }
    *size = static_cast<ULONG>(bytes);
    return true;
}

}  // namespace

void* javaStructToRecord(JNIEnv* env, jobject record, jobject param, int flags) {
    Outcome outcome = Outcome::done;
    size_t extent = 0;
    return packRecord(env, record, param, flags, 0, &outcome, &extent);
}

void recordToJavaStruct(JNIEnv* env, jobject record, jobject param, void* buffer, int flags) {
    unpackRecord(env, (flags & PARAM_OUT) != 0 || (flags & PARAM_RETVAL) != 0 ? record : nullptr, param,
                 static_cast<BYTE*>(buffer), flags, kNoLimit);
}

SAFEARRAY* javaArrayToRecordSafeArray(JNIEnv* env, jobject records, jobject param, int vt, bool arrayFlag) {
    if (records == nullptr || !arrayFlag) return nullptr;
    if ((vt & ~(VT_ARRAY | VT_BYREF)) != VT_RECORD) return nullptr;
    if (!env->IsInstanceOf(records, jniCache.objectArrayClass)) {
        throwUnsupportedTowardsCom(env, kRecordType);
        return nullptr;
    }
    auto array = static_cast<jobjectArray>(records);
    jsize n = env->GetArrayLength(array);  // of an array already checked: cannot raise
    ULONG size = 0;
    if (n != 0 && !elementSize(env, array, param, &size)) return nullptr;
    // A SAFEARRAY counts its bytes in 32 bits.
    if (static_cast<uint64_t>(n) * size > INT32_MAX) {
        checkComResult("SafeArrayAllocData", env, E_OUTOFMEMORY);
        return nullptr;
    }
    SAFEARRAY* made = nullptr;
    if (FAILED(checkComResult("SafeArrayAllocDescriptor", env, SafeArrayAllocDescriptor(1, &made)))) return nullptr;
    zq::SafeArrayPtr owner(made);
    made->cbElements = size;
    made->rgsabound[0].cElements = static_cast<ULONG>(n);
    made->rgsabound[0].lLbound = 0;
    HRESULT hr = SafeArrayAllocData(made);
    if (n == 0) return owner.release();  // no element needs data, whether or not the platform gave a block
    if (FAILED(checkComResult("SafeArrayAllocData", env, hr))) return nullptr;

    zq::SafeArrayAccess access(made);
    if (FAILED(checkComResult("SafeArrayAccessData", env, access.status()))) return nullptr;
    BYTE* data = access.data<BYTE>();
    for (jsize i = 0; i < n; ++i) {
        LocalRef<jobject> element(env, env->GetObjectArrayElement(array, i));
        bool failed = env->ExceptionCheck();
        if (!failed && element) {  // a null element stays a zero image
            Outcome outcome = Outcome::done;
            size_t extent = 0;
            zq::TaskMemPtr buffer(packRecord(env, element.get(), param, 0, size, &outcome, &extent));
            failed = !buffer;
            if (buffer && extent > size) {
                unpackRecord(env, nullptr, param, static_cast<BYTE*>(buffer.get()), 0, extent);
                std::string text = "Braxonia for COM: the fields of a record take " + std::to_string(extent) +
                                   " bytes, more than the " + std::to_string(size) + " bytes of one array element.";
                throwRuntime(env, text.c_str());
                failed = true;
            }
            // The image takes over what the buffer owned.
            if (!failed) std::memcpy(data + static_cast<size_t>(i) * size, buffer.get(), size);
        }
        if (failed) {
            releaseRecordImages(env, param, data, size, static_cast<size_t>(i));
            return nullptr;
        }
    }
    return owner.release();
}

jobject recordSafeArrayToJavaArray(JNIEnv* env, jobject param, SAFEARRAY* psa, int vt) {
    LocalRef<jobject> desc(env, env->GetObjectField(param, jniCache.paramStructDescFieldID));
    LocalRef<jclass> target(env, desc ? static_cast<jclass>(
                                            env->GetObjectField(desc.get(), jniCache.structDescTargetClassFieldID))
                                      : nullptr);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        return nullptr;
    }
    if (psa == nullptr || (vt & ~(VT_ARRAY | VT_BYREF)) != VT_RECORD || SafeArrayGetDim(psa) != 1) return nullptr;
    if (!target) {
        showNumberedText(10003, {std::to_string(VT_RECORD)});
        return nullptr;
    }
    LONG rows = 0;
    if (!zq::elementCount(psa, 1, &rows)) return nullptr;
    const jsize n = static_cast<jsize>(rows);
    const size_t size = SafeArrayGetElemsize(psa);
    LocalRef<jobjectArray> out(env, env->NewObjectArray(n, target.get(), nullptr));
    if (!out || n == 0) return out.release();
    jmethodID constructor = env->GetMethodID(target.get(), "<init>", "()V");
    bool ok = constructor != nullptr && !env->ExceptionCheck();
    if (!ok) env->ExceptionDescribe();  // the images are still released below

    zq::SafeArrayAccess access(psa);
    if (FAILED(access.status())) return nullptr;
    BYTE* data = access.data<BYTE>();
    for (jsize i = 0; i < n; ++i) {
        LocalRef<jobject> element(env, ok ? env->NewObject(target.get(), constructor) : nullptr);
        unpackRecord(env, element.get(), param, data + static_cast<size_t>(i) * size, PARAM_ARRAY | PARAM_OUT, size);
        if (ok && !env->ExceptionCheck()) env->SetObjectArrayElement(out.get(), i, element.get());
        if (env->ExceptionCheck()) ok = false;
    }
    return ok ? out.release() : nullptr;
}

}  // namespace nativeinvoke
