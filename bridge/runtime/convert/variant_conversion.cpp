// A VARIANT's value is converted by the row of its VARTYPE: the kind of value, its Variant
// field or holder and its native storage; one routine per direction walks the rows.
#include "convert/variant_conversion.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <zq/com_ptr.h>
#include <zq/jni/local_ref.h>
#include <zq/jni/utf_chars.h>
#include <zq/messages.h>
#include <zq/safearray.h>
#include <zq/task_memory.h>

#include "jni/jni_cache.h"
#include "objects/object_refs.h"
#include "core/runtime.h"
#include "jni/failures.h"
#include "convert/byref_storage.h"
#include "convert/unaligned.h"
#include "convert/vartype_table.h"
#include <nativeinvoke/safearray_conversion.h>

namespace nativeinvoke {

namespace {

using zq::jni::LocalRef;

// The row of a plain VARTYPE a VARIANT can hold, or null.
const VartypeRow* scalarRow(VARTYPE vt) {
    // Rows also exist for types a VARIANT cannot hold by value; their plain flag is off, and they
    // come back as null so that callers treat them like an unknown type.
    const VartypeRow* row = vartypeRow(vt);
    return row != nullptr && row->plain ? row : nullptr;
}

// The row of a by-reference VARTYPE (VT_BYREF set) a VARIANT can hold, or null.
const VartypeRow* byRefRow(VARTYPE vt) {
    // Without this test a plain type would pass too, since clearing an absent VT_BYREF changes
    // nothing. VT_BYREF | VT_I4 (0x4003) is looked up as VT_I4 (3), and the row counts only if it
    // names a holder field.
    if ((vt & VT_BYREF) == 0) return nullptr;
    const VartypeRow* row = vartypeRow(vt & ~VT_BYREF);
    return row != nullptr && row->holder != nullptr ? row : nullptr;
}

// A Java value: a field of a Variant, or element 0 of a holder array.
struct JavaSlot {
    // Either holder is set, or variant and field are. The accessors test holder alone, so a slot
    // for a Variant field must leave it null; variant and field are then not looked at for a
    // holder slot.
    jobject variant = nullptr;
    jfieldID field = nullptr;
    jarray holder = nullptr;
};

// Generates the get and set pair for one Java primitive type. The value starts at zero because a
// region read from an empty holder raises and writes nothing: the getter then returns 0 with the
// exception pending, and its caller has to check.
#define ZQ_PRIMITIVE_ACCESS(jtype, Name)                                                      \
    jtype get##Name(JNIEnv* env, const JavaSlot& s) {                                         \
        jtype v{};                                                                            \
        if (s.holder != nullptr) {                                                            \
            env->Get##Name##ArrayRegion(static_cast<jtype##Array>(s.holder), 0, 1, &v);       \
        } else {                                                                              \
            v = env->Get##Name##Field(s.variant, s.field);                                    \
        }                                                                                     \
        return v;                                                                             \
    }                                                                                         \
    void set##Name(JNIEnv* env, const JavaSlot& s, jtype v) {                                 \
        if (s.holder != nullptr) {                                                            \
            env->Set##Name##ArrayRegion(static_cast<jtype##Array>(s.holder), 0, 1, &v);       \
        } else {                                                                              \
            env->Set##Name##Field(s.variant, s.field, v);                                     \
        }                                                                                     \
    }

ZQ_PRIMITIVE_ACCESS(jbyte, Byte)
ZQ_PRIMITIVE_ACCESS(jshort, Short)
ZQ_PRIMITIVE_ACCESS(jint, Int)
ZQ_PRIMITIVE_ACCESS(jlong, Long)
ZQ_PRIMITIVE_ACCESS(jfloat, Float)
ZQ_PRIMITIVE_ACCESS(jdouble, Double)
ZQ_PRIMITIVE_ACCESS(jboolean, Boolean)
#undef ZQ_PRIMITIVE_ACCESS

jobject getObject(JNIEnv* env, const JavaSlot& s) {
    // Both branches return a new local reference that the caller must release, which is why the
    // callers put it straight into a LocalRef.
    if (s.holder != nullptr) return env->GetObjectArrayElement(static_cast<jobjectArray>(s.holder), 0);
    return env->GetObjectField(s.variant, s.field);
}
void setObject(JNIEnv* env, const JavaSlot& s, jobject v) {
    // Storing into a holder can raise, for an empty array or for an element class that does not
    // accept v. Storing into a field does not, so callers check afterwards for both forms.
    if (s.holder != nullptr) {
        env->SetObjectArrayElement(static_cast<jobjectArray>(s.holder), 0, v);
    } else {
        env->SetObjectField(s.variant, s.field, v);
    }
}

// The reference object handed over towards COM gives up its own claim (release(null)).
void releaseHandedOver(JNIEnv* env, jobject ref) {
    // Objects of other classes, and null, have no such claim and pass through untouched. The call
    // runs Java code and may raise; valueToCom picks that up in its final check.
    if (ref != nullptr && env->IsInstanceOf(ref, jniCache.nativeObjRefClass)) {
        env->CallVoidMethod(ref, jniCache.nativeObjRefReleaseMethodID, static_cast<jobject>(nullptr));
    }
}

// One value towards COM into storage of its kind. False when an exception is pending.
bool valueToCom(JNIEnv* env, Kind kind, const JavaSlot& from, void* storage, bool byRef) {
    // A Variant's own field cannot raise; element 0 of a holder can (an empty holder).
    const bool mayRaise = from.holder != nullptr;
    switch (kind) {
    case Kind::none: return true;
    // The primitive cases store first and check second: if the holder read raised, storage
    // receives zero and the result is false. Skipping the check for a Variant's own field saves a
    // JNI call per value.
    case Kind::byte: put(storage, getByte(env, from)); return !mayRaise || !env->ExceptionCheck();
    case Kind::shortInt: put(storage, getShort(env, from)); return !mayRaise || !env->ExceptionCheck();
    case Kind::integer: put(storage, getInt(env, from)); return !mayRaise || !env->ExceptionCheck();
    case Kind::real4: put(storage, getFloat(env, from)); return !mayRaise || !env->ExceptionCheck();
    case Kind::real8: put(storage, getDouble(env, from)); return !mayRaise || !env->ExceptionCheck();
    case Kind::longInt: put(storage, getLong(env, from)); return !mayRaise || !env->ExceptionCheck();
    case Kind::boolean:
        // VARIANT_TRUE is -1, all 16 bits set, so a Java true cannot be stored as the 1 it has in
        // JNI.
        put(storage, static_cast<VARIANT_BOOL>(getBoolean(env, from) ? VARIANT_TRUE : 0));
        return !mayRaise || !env->ExceptionCheck();
    case Kind::error:
        // Java carries the code in a long, of which the low 32 bits are kept. 2147614724
        // (0x80020004) becomes the negative SCODE -2147352572 with the same bits.
        put(storage, static_cast<SCODE>(static_cast<uint32_t>(getLong(env, from))));
        return !mayRaise || !env->ExceptionCheck();
    case Kind::date: {
        LocalRef<jobject> date(env, getObject(env, from));
        if (env->ExceptionCheck()) return false;
        // The date arithmetic is done by a static Java method, which can raise; storage is written
        // only after the check, so a failed conversion leaves it as it was.
        jdouble value = env->CallStaticDoubleMethod(jniCache.ndrClass, jniCache.javaDateToComDateMethodID, date.get());
        if (env->ExceptionCheck()) return false;
        put(storage, static_cast<DATE>(value));
        break;
    }
    case Kind::bstr: {
        LocalRef<jstring> text(env, static_cast<jstring>(getObject(env, from)));
        if (mayRaise && env->ExceptionCheck()) return false;
        // The new BSTR belongs to storage from here on; whoever clears the VARIANT or its
        // referenced value frees it.
        put(storage, javaStringToBstr(env, text.get()));  // a string's own characters: nothing raises
        return true;
    }
    case Kind::decimal: {
        LocalRef<jobject> value(env, getObject(env, from));
        // One-element arrays serve as out parameters, because a Java method can return only one
        // value and a DECIMAL has four parts: scale, sign, the high 32 bits and the low 64 bits.
        LocalRef<jintArray> scale(env, env->NewIntArray(1)), sign(env, env->NewIntArray(1));
        LocalRef<jlongArray> high(env, env->NewLongArray(1)), low(env, env->NewLongArray(1));
        if (env->ExceptionCheck()) return false;
        env->CallStaticVoidMethod(jniCache.ndrClass, jniCache.javaDecimalToComMethodID, value.get(), scale.get(),
                                  sign.get(), high.get(), low.get());
        if (env->ExceptionCheck()) return false;
        jint s = 0, g = 0;
        jlong h = 0, l = 0;
        env->GetIntArrayRegion(scale.get(), 0, 1, &s);
        env->GetIntArrayRegion(sign.get(), 0, 1, &g);
        env->GetLongArrayRegion(high.get(), 0, 1, &h);
        env->GetLongArrayRegion(low.get(), 0, 1, &l);
        // For a plain value storage is the VARIANT itself, and the DECIMAL's first word coincides
        // with vt, which convertToVariant has already set. Assigning a whole DECIMAL here would
        // overwrite that type tag.
        auto* decimal = static_cast<DECIMAL*>(storage);  // the reserved first word is left alone
        decimal->scale = static_cast<BYTE>(s);
        decimal->sign = static_cast<BYTE>(g);
        decimal->Hi32 = static_cast<ULONG>(h);
        decimal->Lo64 = static_cast<ULONGLONG>(l);
        break;
    }
    case Kind::dispatch:
    case Kind::unknown: {
        LocalRef<jobject> ref(env, getObject(env, from));
        if (env->ExceptionCheck()) return false;
        bool dispatch = kind == Kind::dispatch;
        const IID* iid = dispatch ? &IID_IDispatch : &IID_IUnknown;
        // The smart pointer owns the reference until detach, so an exception found below releases
        // it instead of leaking it. A plain IDispatch takes a different conversion from the
        // by-reference and IUnknown cases.
        auto p = zq::ComPtr<IUnknown>::attach(dispatch && !byRef ? javaObjectToInterface(env, ref.get(), iid)
                                                                 : javaObjectToInterfaceFast(env, ref.get(), iid));
        if (env->ExceptionCheck()) return false;
        put(storage, p.detach());
        // Comes after the interface is stored, so COM already has its own reference when the Java
        // object gives up its claim. IUnknown values keep the Java claim.
        if (dispatch) releaseHandedOver(env, ref.get());
        break;
    }
    case Kind::variant: return false;  // handled by its own step
    case Kind::ansi:
    case Kind::wide:
    case Kind::record: return false;  // not held by a VARIANT
    }
    return !env->ExceptionCheck();
}

// One value towards Java from storage of its kind.
void valueToJava(JNIEnv* env, Kind kind, const void* storage, const JavaSlot& to, bool byRef) {
    // Storage is only read here; strings and interfaces in it stay with the VARIANT. The object
    // cases write to Java only if their conversion raised nothing, so after a failure the slot
    // keeps its former value.
    switch (kind) {
    case Kind::none:
    case Kind::variant:
    case Kind::ansi:
    case Kind::wide:
    case Kind::record: return;
    case Kind::byte: setByte(env, to, take<jbyte>(storage)); return;
    case Kind::shortInt: setShort(env, to, take<jshort>(storage)); return;
    case Kind::integer: setInt(env, to, take<jint>(storage)); return;
    case Kind::real4: setFloat(env, to, take<jfloat>(storage)); return;
    case Kind::real8: setDouble(env, to, take<jdouble>(storage)); return;
    case Kind::longInt: setLong(env, to, take<jlong>(storage)); return;
    // Any nonzero VARIANT_BOOL counts as true, so a 1 written by a component is accepted as well
    // as -1.
    case Kind::boolean: setBoolean(env, to, take<VARIANT_BOOL>(storage) != 0 ? JNI_TRUE : JNI_FALSE); return;
    case Kind::error: {
        // For 0x80020004 the by-reference form gives Java -2147352572 and the plain form
        // 2147614724. Both turn back into the same SCODE in valueToCom, which keeps the low 32
        // bits.
        SCODE code = take<SCODE>(storage);
        // A held SCODE reads back signed; a plain one as the unsigned 32-bit code.
        setLong(env, to, byRef ? static_cast<jlong>(code) : static_cast<jlong>(static_cast<uint32_t>(code)));
        return;
    }
    case Kind::date: {
        LocalRef<jobject> date(env, env->CallStaticObjectMethod(jniCache.ndrClass, jniCache.comDateToJavaDateMethodID,
                                                                static_cast<jdouble>(take<DATE>(storage))));
        if (!env->ExceptionCheck()) setObject(env, to, date.get());
        return;
    }
    case Kind::bstr: {
        LocalRef<jstring> text(env, bstrToJavaString(env, take<BSTR>(storage), false));
        if (!env->ExceptionCheck()) setObject(env, to, text.get());
        return;
    }
    case Kind::decimal: {
        // Hi32 is widened as unsigned, so 0xFFFFFFFF arrives as 4294967295 and not as -1. Lo64
        // fills the long completely: values from 2^63 up appear negative in Java and must be read
        // there as bits.
        const auto* decimal = static_cast<const DECIMAL*>(storage);
        LocalRef<jobject> value(env, env->CallStaticObjectMethod(
                                         jniCache.ndrClass, jniCache.comDecimalToJavaMethodID,
                                         static_cast<jint>(decimal->scale), static_cast<jint>(decimal->sign),
                                         static_cast<jlong>(static_cast<uint32_t>(decimal->Hi32)),
                                         static_cast<jlong>(decimal->Lo64)));
        if (!env->ExceptionCheck()) setObject(env, to, value.get());
        return;
    }
    case Kind::dispatch:
    case Kind::unknown: {
        // The call gets the address of this local copy, so whatever it does to the pointer it is
        // handed, the slot in the caller's VARIANT does not change.
        IUnknown* p = take<IUnknown*>(storage);
        LocalRef<jobject> ref(env, comtoStdObjRef(env, &p, kind == Kind::dispatch ? &IID_IDispatch : &IID_IUnknown,
                                                  false));
        if (!env->ExceptionCheck()) setObject(env, to, ref.get());
        return;
    }
    }
}

void showUnsupportedTowardsJava(int vt) { showNumberedText(10006, {vt}); }

// Wraps a plain Java object in Variant("elt", VT_VARIANT, value); null when that failed.
jobject wrapInVariant(JNIEnv* env, jobject value) {
    LocalRef<jstring> name(env, env->NewStringUTF("elt"));
    if (!name) return nullptr;
    jobject wrapped = env->NewObject(jniCache.variantClass, jniCache.variantVariantConstructor, name.get(),
                                     static_cast<jint>(VT_VARIANT), value);
    if (!env->ExceptionCheck()) return wrapped;
    // Log the exception's text, then leave it pending for the caller.
    LocalRef<jthrowable> failure(env, env->ExceptionOccurred());
    // JNI forbids most calls while an exception is pending, so it is held in failure and cleared
    // before toString and the logging run.
    env->ExceptionClear();
    LocalRef<jstring> text(env, static_cast<jstring>(env->CallObjectMethod(failure.get(), jniCache.toStringMethodID)));
    // Errors raised while logging are dropped here and below, so that they cannot take the place
    // of the failure being reported.
    if (env->ExceptionCheck()) env->ExceptionClear();
    zq::jni::UtfChars chars(env, text.get());
    logMessage(env, 0, "%s",
               zq::formatText(runtime.resourceLibrary, 10016, {chars.c_str()}).c_str());
    env->CallStaticVoidMethod(jniCache.logClass, jniCache.logPrintStackTraceMethodID);
    if (env->ExceptionCheck()) env->ExceptionClear();
    // Pending again, the original exception reaches the caller, which relies on a null result
    // coming with one.
    env->Throw(failure.get());
    return nullptr;
}

// A failed conversion must not leave a type tag that names storage the VARIANT lacks.
void forgetFailed(VARIANT* target) {
    // This resets the tag and value without freeing anything; storage that has to go must be
    // released before the call, while vt and the pointer still describe it.
    target->vt = VT_EMPTY;
    target->llVal = 0;
}

// A SAFEARRAY value, plain or by reference. A failure leaves an exception pending; the target is forgotten, except that an
// array the caller's reference already pointed to stays where it was.
void arrayToCom(JNIEnv* env, jobject value, VARIANT* target, VARTYPE vt, bool same) {
    // Expects target->vt to hold the new type already, while same tells whether it equals the type
    // before that. Only then may the old pparray be followed; otherwise those bytes could belong
    // to a value of another kind.
    LocalRef<jobject> array(env, env->GetObjectField(value, jniCache.variantarrayValFieldID));
    if (env->ExceptionCheck()) {
        forgetFailed(target);
        return;
    }
    if ((vt & VT_BYREF) == 0) {
        // The Variant itself serves as the descriptor. A null Java array yields a NULL parray
        // without an exception, which is a valid result and keeps the type tag.
        target->parray = javaArrayToSafeArray(env, array.get(), value, vt, true, nullptr);
        if (env->ExceptionCheck()) forgetFailed(target);
        return;
    }
    if (same && target->pparray != nullptr) {
        // The reference may point to a NULL array; then nothing can be refilled and a new array is
        // made.
        SAFEARRAY* old = *target->pparray;
        SAFEARRAY* made = javaArrayToSafeArray(env, array.get(), value, vt, true, old);
        if (env->ExceptionCheck()) return;
        // Refilled in place, or replaced: the array replaced behind an in-out reference is
        // the receiver's to free.
        if (made != old) zq::SafeArrayPtr replaced(old);
        *target->pparray = made;
        return;
    }
    // The pointer cell must outlive this call, so it lies in COM task memory. Until release()
    // hands it to the target, the smart pointer frees it on the failure paths.
    zq::TaskMemPtr slot(CoTaskMemAlloc(sizeof(SAFEARRAY*)));
    if (!slot) {
        forgetFailed(target);
        throwOutOfTaskMemory(env);
        return;
    }
    put(slot.get(), javaArrayToSafeArray(env, array.get(), value, vt, true, nullptr));
    if (env->ExceptionCheck()) {
        forgetFailed(target);
        return;
    }
    target->pparray = static_cast<SAFEARRAY**>(slot.release());
}

// A by-reference value: storage reused when the type stays, else new task memory. False when the conversion failed; `allocated`
// tells whether the storage behind target is new.
bool byRefToCom(JNIEnv* env, jobject value, VARIANT* target, const VartypeRow& row, bool same, bool* allocated) {
    if (row.kind == Kind::variant) {
        if (same) return true;  // a VARIANT held by reference of the same type is left as it is
    }
    void* storage = same ? target->byref : nullptr;
    if (storage != nullptr) {
        // The old string, interface or other value inside the storage goes first, since the
        // conversion below writes over it without looking at it.
        releaseByRefValue(row.vt, storage);
    } else {
        storage = CoTaskMemAlloc(row.size);
        if (storage == nullptr) {
            throwOutOfTaskMemory(env);
            return false;
        }
        // Zeroed storage is a valid empty value for what follows: a null holder leaves it so, a
        // nested VARIANT starts as VT_EMPTY when convertToVariant reads its old vt, and cleanup
        // after a failure meets no stray pointers.
        std::memset(storage, 0, row.size);
        // Set before the conversion, because convertToVariant's cleanup finds the new storage
        // through target.
        target->byref = storage;
        *allocated = true;
    }
    LocalRef<jarray> holder(env, static_cast<jarray>(env->GetObjectField(value, jniCache.*row.holder)));
    if (env->ExceptionCheck()) return false;
    // A Variant without a holder array has no value to send; new storage then stays zero, and this
    // is not a failure.
    if (!holder) return true;
    if (row.kind == Kind::variant) {
        LocalRef<jobject> element(env, env->GetObjectArrayElement(static_cast<jobjectArray>(holder.get()), 0));
        if (env->ExceptionCheck()) return false;
        // This may come back here for a VARIANT that again holds a reference. It returns nothing,
        // so success is read from the pending exception.
        javaVariantToVariant(env, element.get(), static_cast<VARIANT*>(storage));
        return !env->ExceptionCheck();
    }
    JavaSlot slot{nullptr, nullptr, holder.get()};
    return valueToCom(env, row.kind, slot, storage, true);
}

// A Variant's own field of a primitive kind is read and written without raising.
bool isPrimitive(Kind kind) {
    // Dates and decimals are missing although they are numeric: on the Java side they are objects,
    // and their conversion calls Java methods that can raise.
    switch (kind) {
    case Kind::byte:
    case Kind::shortInt:
    case Kind::integer:
    case Kind::real4:
    case Kind::real8:
    case Kind::longInt:
    case Kind::boolean:
    case Kind::error: return true;
    default: return false;
    }
}

}  // namespace

// Target must be initialized on entry, because its old vt decides whether by-reference storage is
// reused. False goes with a pending exception.
bool convertToVariant(JNIEnv* env, jobject value, VARIANT* target) {
    LocalRef<jobject> wrapped;
    if (value != nullptr && !env->IsInstanceOf(value, jniCache.variantClass)) {
        wrapped = LocalRef<jobject>(env, wrapInVariant(env, value));
        if (!wrapped || env->ExceptionCheck()) return false;
        value = wrapped.get();
    }
    // A null leaves the target's type and value as they are, except that a VT_ERROR target is
    // marked as an omitted optional argument.
    if (value == nullptr) {
        if (target->vt == VT_ERROR) target->scode = DISP_E_PARAMNOTFOUND;
        return true;
    }
    VARTYPE vt = static_cast<VARTYPE>(env->GetIntField(value, jniCache.vtVariantFieldID));  // cannot raise
    // Must be worked out before the next line overwrites the old type.
    bool same = vt == target->vt;
    target->vt = vt;

    // Arrays are tested first since they can carry VT_BYREF too: 0x6003, a reference to an array
    // of VT_I4, belongs here and not to the by-reference rows.
    if ((vt & VT_ARRAY) != 0) {
        arrayToCom(env, value, target, vt, same);
        return !env->ExceptionCheck();
    }
    if (const VartypeRow* row = byRefRow(vt)) {
        bool allocated = false;
        if (!byRefToCom(env, value, target, *row, same, &allocated)) {
            // Storage that was there before stays the caller's; new storage goes again.
            if (allocated) {
                // Needs vt and byref intact, so it runs before forgetFailed wipes both.
                releaseByRefStorage(target);
                forgetFailed(target);
            }
        }
        return !env->ExceptionCheck();
    }
    if (const VartypeRow* row = scalarRow(vt)) {
        // For these types the tag set above is the whole value, and the union is left untouched.
        if (row->kind == Kind::none) return true;
        JavaSlot slot{value, jniCache.*row->field, nullptr};
        // A DECIMAL overlays the whole VARIANT; everything else lies in its value union.
        void* storage = row->kind == Kind::decimal ? static_cast<void*>(target) : static_cast<void*>(&target->llVal);
        if (valueToCom(env, row->kind, slot, storage, false)) return true;
        forgetFailed(target);
        return false;
    }
    forgetFailed(target);
    throwUnsupportedTowardsCom(env, vt);
    return false;
}

// With an exception already pending nothing is converted and target stays as it was. The result is
// dropped, so callers have to check for an exception.
void javaVariantToVariant(JNIEnv* env, jobject value, VARIANT* target) {
    if (!env->ExceptionCheck()) convertToVariant(env, value, target);
}

bool convertFromVariant(JNIEnv* env, jobject javaVariant, const VARIANT* source) {
    VARTYPE vt = source->vt;
    // The type is written before the value, so it is already changed in Java if the value's
    // conversion then fails or the type is unsupported.
    env->SetIntField(javaVariant, jniCache.vtVariantFieldID, static_cast<jint>(vt));

    if ((vt & VT_ARRAY) != 0) {
        // A by-reference array has one more level, and a NULL at either level gives a null Java
        // array, which is stored in the field like any other result.
        SAFEARRAY* array = (vt & VT_BYREF) != 0 ? (source->pparray != nullptr ? *source->pparray : nullptr)
                                                : source->parray;
        LocalRef<jobject> javaArray(env, safeArrayToJavaArray(env, nullptr, javaVariant, array, vt, true));
        if (env->ExceptionCheck()) return false;
        env->SetObjectField(javaVariant, jniCache.variantarrayValFieldID, javaArray.get());
        return true;
    }
    if (const VartypeRow* row = scalarRow(vt)) {
        if (row->kind == Kind::none) return true;
        // A row can name a separate field for this direction; without one the same field serves
        // both ways.
        JavaSlot slot{javaVariant, jniCache.*(row->fieldToJava != nullptr ? row->fieldToJava : row->field), nullptr};
        const void* storage = row->kind == Kind::decimal ? static_cast<const void*>(source)
                                                         : static_cast<const void*>(&source->llVal);
        valueToJava(env, row->kind, storage, slot, false);
        // Primitive kinds skip the exception check because setting their field cannot raise.
        return isPrimitive(row->kind) || !env->ExceptionCheck();
    }
    if (const VartypeRow* row = byRefRow(vt)) {
        LocalRef<jarray> holder(env, static_cast<jarray>(env->GetObjectField(javaVariant, jniCache.*row->holder)));
        // The holder array is the Java caller's and is not created here. Without one, or with a
        // NULL reference, the value is skipped and only the type has been updated.
        if (!holder || source->byref == nullptr) return true;
        if (row->kind == Kind::variant) {
            LocalRef<jstring> name(env, env->NewStringUTF("value"));
            LocalRef<jobject> inner(env, env->NewObject(jniCache.variantClass, jniCache.variantStringConstructor,
                                                        name.get()));
            if (!inner) return false;
            // Recursion handles what the inner VARIANT holds, arrays and further references
            // included. The holder receives the inner Variant only once it is complete.
            if (!convertFromVariant(env, inner.get(), source->pvarVal)) return false;
            env->SetObjectArrayElement(static_cast<jobjectArray>(holder.get()), 0, inner.get());
            return !env->ExceptionCheck();
        }
        JavaSlot slot{nullptr, nullptr, holder.get()};
        valueToJava(env, row->kind, source->byref, slot, true);
        return !env->ExceptionCheck();
    }
    // Unlike the direction towards COM, an unsupported type raises no exception: a message is
    // shown, true is returned and the Variant keeps its old value beside the new type.
    showUnsupportedTowardsJava(vt);
    return true;
}

void variantToJavaVariant(JNIEnv* env, jobject javaVariant, const VARIANT* source) {
    if (!env->ExceptionCheck()) convertFromVariant(env, javaVariant, source);
}

bool holdsPlainNumber(const VARIANT& v) {
    // Follows isPrimitive, so booleans and error codes count as numbers here, while dates and
    // decimals do not.
    const VartypeRow* row = scalarRow(v.vt);
    return row != nullptr && isPrimitive(row->kind);
}

void vtToJniSignature(int vt, bool isArray, char* text, size_t capacity) {
    const VartypeRow* row = vartypeRow(vt);
    bool hasArrayForm = row != nullptr && row->signature != nullptr;
    // A row with signature "I" gives "[I" for an array. Without a signature the bracket is dropped
    // as well, because a Java array is itself an Object. Text longer than capacity is cut but
    // still terminated.
    std::snprintf(text, capacity, "%s%s", isArray && hasArrayForm ? "[" : "",
                  hasArrayForm ? row->signature : "Ljava/lang/Object;");
}

void structFieldJniSignature(JNIEnv* env, jobject param, int vt, bool isArray, char* text, size_t capacity) {
    LocalRef<jobject> desc(env, env->GetObjectField(param, jniCache.paramStructDescFieldID));
    // Without a StructDesc the field is not a nested record, and its VARTYPE alone decides the
    // signature.
    if (!desc) {
        vtToJniSignature(vt, isArray, text, capacity);
        return;
    }
    LocalRef<jstring> target(env, static_cast<jstring>(
                                      env->CallObjectMethod(desc.get(), jniCache.structDescGetTargetJNIMethodID)));
    if (env->ExceptionCheck()) {  // the caller sees the pending exception
        // Leaves the caller a terminated empty string instead of uninitialized text.
        if (capacity > 0) text[0] = '\0';
        return;
    }
    zq::jni::UtfChars chars(env, target.get());
    // The text from the StructDesc goes in unchanged, so it must already be in JNI form. The
    // bracket depends on isArray alone here.
    std::snprintf(text, capacity, "%s%s", isArray ? "[" : "", chars.c_str());
}

}  // namespace nativeinvoke
