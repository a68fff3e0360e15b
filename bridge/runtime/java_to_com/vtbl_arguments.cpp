// Java values to native storage for a virtual-table call and back, by the VARTYPE table's
// rows: the row's callAs kind decides the conversion, its primitive and element moves the
// holder of a primitive [out] value, its refusal texts the boxes.
#include "java_to_com/vtbl_arguments.h"

#include <array>
#include <cstring>
#include <new>

#include <zq/jni/local_ref.h>

#include "convert/record_conversion.h"
#include "convert/unaligned.h"
#include "convert/variant_conversion.h"
#include "core/runtime.h"
#include "jni/failures.h"
#include "jni/jni_cache.h"
#include "objects/object_refs.h"
#include <nativeinvoke/safearray_conversion.h>

namespace nativeinvoke {

using zq::jni::LocalRef;

namespace {

// The Java class and accessor of a value converted as a primitive kind, and the box of
// that very primitive, whose value field holds the same bits without a call into Java.
struct NumberRead {
    Kind kind;
    jclass JniCache::*cls;
    void (*read)(JNIEnv* env, jobject value, void* to);  // the Java primitive's bits
    jclass JniCache::*box;
    const char* boxSignature;
    void (*readBox)(JNIEnv* env, jobject box, jfieldID value, void* to);
};

#define ZQ_READ(Type, method) \
    [](JNIEnv* env, jobject v, void* to) { put(to, env->Call##Type##Method(v, jniCache.method)); }
#define ZQ_BOX(Type, box, signature) \
    &JniCache::box, signature, [](JNIEnv* env, jobject v, jfieldID id, void* to) { put(to, env->Get##Type##Field(v, id)); }
const NumberRead kNumberReads[] = {
    {Kind::byte, &JniCache::numberClass, ZQ_READ(Byte, byteValueMethod), ZQ_BOX(Byte, byteClass, "B")},
    {Kind::shortInt, &JniCache::numberClass, ZQ_READ(Short, shortValueMethod), ZQ_BOX(Short, shortClass, "S")},
    {Kind::integer, &JniCache::numberClass, ZQ_READ(Int, intValueMethod), ZQ_BOX(Int, integerClass, "I")},
    {Kind::real4, &JniCache::numberClass, ZQ_READ(Float, floatValueMethod), ZQ_BOX(Float, floatClass, "F")},
    {Kind::real8, &JniCache::numberClass, ZQ_READ(Double, doubleValueMethod), ZQ_BOX(Double, doubleClass, "D")},
    {Kind::longInt, &JniCache::numberClass, ZQ_READ(Long, longValueMethod), ZQ_BOX(Long, longClass, "J")},
    {Kind::error, &JniCache::numberClass, ZQ_READ(Long, longValueMethod), ZQ_BOX(Long, longClass, "J")},
    {Kind::boolean, &JniCache::booleanClass, ZQ_READ(Boolean, booleanValueMethod),
     ZQ_BOX(Boolean, booleanClass, "Z")},
};
#undef ZQ_BOX
#undef ZQ_READ

// Null for a kind outside the table. Callers rely on that as the test for a primitive:
// valueToNative falls through to its switch, and build and writeBack take the object-holder path.
const NumberRead* numberRead(Kind kind) {
    for (const NumberRead& r : kNumberReads) {
        if (r.kind == kind) return &r;
    }
    return nullptr;
}

// The value field of read's box, looked up once; null where the JVM has none (the call
// into Java then reads every value).
jfieldID boxValueField(JNIEnv* env, const NumberRead& read) {
    static const auto fields = [env] {
        std::array<jfieldID, std::size(kNumberReads)> ids{};
        for (size_t i = 0; i < ids.size(); ++i) {
            ids[i] = env->GetFieldID(jniCache.*kNumberReads[i].box, "value", kNumberReads[i].boxSignature);
            if (env->ExceptionCheck()) env->ExceptionClear();
        }
        return ids;
    }();
    return fields[static_cast<size_t>(&read - kNumberReads)];
}

// Param.assocKind of a user-defined type: the type kinds of an interface, a dispatch
// interface and a coclass.
constexpr int kInterfaceKind = 3, kDispatchKind = 4, kCoclassKind = 5;

// Both kinds live in Native::unknown and are reference counted. They also share an exception in
// build: with VT_BYREF and no [out] the pointer itself is passed, not its address.
bool isInterface(Kind kind) { return kind == Kind::dispatch || kind == Kind::unknown; }

}  // namespace

namespace {

// The refusal of an argument: the building box now, the write-back box later.
void refuse(VtblArgument& a, const char* building, const char* writing, int number) {
    // The building box appears at once, while the second text is kept until writeBack reaches the
    // argument. `writing` may be null, and then nothing is shown at that point.
    showRecordRefusal(building, number);
    a.refusedText = writing;
    a.refusedNumber = number;
}

// The Java value of a holder's element 0.
jobject element0(JNIEnv* env, jobject holder) {
    // An empty holder leaves an ArrayIndexOutOfBoundsException pending, so callers check for an
    // exception before they use the result; a null result alone just means a null element.
    return env->GetObjectArrayElement(static_cast<jobjectArray>(holder), 0);
}

// The modified UTF-8 bytes of text, zero-terminated, in task memory; null for null.
char* javaStringToTaskUtf(JNIEnv* env, jstring text) {
    if (text == nullptr) return nullptr;
    // Two different lengths are needed: the region is counted in UTF-16 units, the buffer in
    // encoded bytes. The text "aé" has 2 units and 3 bytes, so 4 bytes are allocated and the zero
    // goes to out[3].
    jsize units = env->GetStringLength(text);
    jsize bytes = env->GetStringUTFLength(text);
    auto* out = static_cast<char*>(CoTaskMemAlloc(static_cast<size_t>(bytes) + 1));
    if (out == nullptr) {
        throwOutOfTaskMemory(env);
        return nullptr;
    }
    env->GetStringUTFRegion(text, 0, units, out);
    out[bytes] = '\0';
    return out;
}

// The interface identifier of a parameter: its assocUuidStr, or the default.
bool interfaceId(JNIEnv* env, VtblArgument& a, const IID& fallback) {
    // The default goes in first, so a parameter without assocUuidStr still has a usable
    // identifier. False comes back only when a given text fails to parse.
    a.iid = fallback;
    return a.param.assocUuidStr == nullptr || parseUuid(env, a.param.assocUuidStr, &a.iid);
}

// One Java value (not null for primitives) into the native storage of kind `as`. False
// when an exception is pending.
bool valueToNative(JNIEnv* env, VtblArgument& a, jobject value, void* to) {
    const Kind as = a.as;
    if (const NumberRead* read = numberRead(as)) {
        uint64_t bits = 0;
        jfieldID boxed = value != nullptr ? boxValueField(env, *read) : nullptr;
        bool called = false;
        if (boxed != nullptr && env->IsInstanceOf(value, jniCache.*read->box)) {
            read->readBox(env, value, boxed, &bits);
        } else if (value != nullptr && env->IsInstanceOf(value, jniCache.*read->cls)) {
            read->read(env, value, &bits);
            called = true;
        } else {
            throwRuntime(env, as == Kind::boolean ? "Braxonia for COM: a Boolean value was expected"
                                                  : "Braxonia for COM: a Number value was expected");
            return false;
        }
        if (a.row->toCom != nullptr) {
            a.row->toCom(&bits, to);
        } else {
            std::memcpy(to, &bits, a.row->size);
        }
        return !called || !env->ExceptionCheck();
    }
    switch (as) {
    case Kind::date: {
        jdouble day = env->CallStaticDoubleMethod(jniCache.ndrClass, jniCache.javaDateToComDateMethodID, value);
        put(to, static_cast<DATE>(day));
        return !env->ExceptionCheck();
    }
    case Kind::bstr: put(to, javaStringToBstr(env, static_cast<jstring>(value))); return true;
    case Kind::ansi: put(to, javaStringToTaskUtf(env, static_cast<jstring>(value))); return !env->ExceptionCheck();
    case Kind::wide: put(to, javaStringToWide(env, static_cast<jstring>(value))); return true;
    case Kind::dispatch:
    case Kind::unknown: {
        if (!interfaceId(env, a, as == Kind::dispatch ? IID_IDispatch : IID_IUnknown)) return false;
        put(to, value != nullptr ? javaObjectToInterface(env, value, &a.iid) : nullptr);
        return !env->ExceptionCheck();
    }
    case Kind::variant: return convertToVariant(env, value, static_cast<VARIANT*>(to));
    case Kind::record: {
        put(to, javaStructToRecord(env, value, a.descriptor, a.param.flags));
        return !env->ExceptionCheck();
    }
    default: return true;
    }
}

// The native value of kind `as` as a Java object for an object holder; null stays null.
jobject nativeToJava(JNIEnv* env, VtblArgument& a) {
    // Some branches use up the native value and others leave it. A BSTR and a record are nulled
    // here and a VARIANT is cleared, whereas ansi and wide texts stay in a.native until release()
    // frees them.
    Native& n = a.native;
    switch (a.as) {
    case Kind::date:
        return env->CallStaticObjectMethod(jniCache.ndrClass, jniCache.comDateToJavaDateMethodID,
                                           static_cast<jdouble>(take<DATE>(&n)));
    case Kind::bstr: {
        // COM treats a null BSTR as an empty string, so Java gets "" here, unlike the ansi and
        // wide texts, where a null pointer becomes a Java null.
        jstring text = n.bstr != nullptr ? bstrToJavaString(env, n.bstr, true) : env->NewStringUTF("");
        // Forgotten here so that release() does not free the same string again.
        n.bstr = nullptr;
        return text;
    }
    case Kind::ansi: return n.ansi != nullptr ? env->NewStringUTF(n.ansi) : nullptr;
    case Kind::wide: return n.wide != nullptr ? wideToJavaString(env, n.wide, false) : nullptr;
    case Kind::dispatch:
    case Kind::unknown: {
        if (n.unknown == nullptr) return nullptr;
        // Towards Java every user-defined interface defaults to IUnknown.
        IID iid = (a.param.vt & ~VT_BYREF) == VT_DISPATCH ? IID_IDispatch : IID_IUnknown;
        if (a.param.assocUuidStr != nullptr && !parseUuid(env, a.param.assocUuidStr, &iid)) return nullptr;
        return interfaceToJavaWrapper(env, &n.unknown, &iid, a.param.assocUuidStr, a.param.assocClass, true);
    }
    case Kind::variant: {
        // A temporary Java Variant receives the content, and its getVariant method then yields the
        // plain object for the holder. If the conversion fails, n.variant is left as it is and
        // release() clears it.
        LocalRef<jobject> javaVariant(env, env->NewObject(jniCache.variantClass, jniCache.variantStringConstructor,
                                                          LocalRef<jstring>(env, env->NewStringUTF("elt")).get()));
        if (!javaVariant) return nullptr;
        if (!convertFromVariant(env, javaVariant.get(), &n.variant)) return nullptr;
        // Leaves VT_EMPTY behind, so the second VariantClear in release() has nothing to free.
        VariantClear(&n.variant);
        return env->CallObjectMethod(javaVariant.get(), jniCache.getVariantMethodID);
    }
    case Kind::record: {
        auto target = static_cast<jclass>(env->GetObjectField(a.param.structDesc, jniCache.structDescTargetClassFieldID));
        // The record class needs a constructor without parameters. When it has none, GetMethodID
        // leaves the exception pending, no object is made, and the steps below still free the
        // buffer.
        jmethodID make = target != nullptr ? env->GetMethodID(target, "<init>", "()V") : nullptr;
        jobject record = make != nullptr ? env->NewObject(target, make) : nullptr;
        if (record != nullptr) recordToJavaStruct(env, record, a.descriptor, n.record, a.param.flags);
        CoTaskMemFree(n.record);
        // A null record makes the destructor skip its own release of this buffer.
        n.record = nullptr;
        return record;
    }
    default: return nullptr;
    }
}

// A record buffer for an [out] record: zeroed, of the record class's size.
void* zeroedRecord(JNIEnv* env, const Param& p) {
    if (p.structDesc == nullptr) {
        throwNullPointer(env, "Braxonia for COM: record parameter without StructDesc");
        return nullptr;
    }
    LocalRef<jobject> target(env, env->GetObjectField(p.structDesc, jniCache.structDescTargetClassFieldID));
    jint size = env->CallStaticIntMethod(jniCache.structDescClass, jniCache.structDescGetSizeMethodID, target.get());
    if (env->ExceptionCheck()) return nullptr;
    // At least one byte is requested, so a null result can only mean that task memory ran out.
    void* buffer = CoTaskMemAlloc(size > 0 ? static_cast<size_t>(size) : 1);
    if (buffer == nullptr) {
        throwOutOfTaskMemory(env);
        return nullptr;
    }
    // The callee and the later release both read this buffer. Zeroes mean that pointer fields
    // start as null, also when the call is never made and the destructor gets the buffer exactly
    // as it is here.
    std::memset(buffer, 0, size > 0 ? static_cast<size_t>(size) : 1);
    return buffer;
}

// The SAFEARRAY of an array parameter, and its address for the pointer forms.
bool buildArray(JNIEnv* env, VtblArgument& a, int base) {
    jobject javaArray = a.value;
    LocalRef<jobject> held;
    // For [out] the value is a holder, so the array to convert is its element 0; in the other
    // forms the value is the array itself. A null array is allowed and leaves native.array null.
    if (a.form == Form::out) {
        held = LocalRef<jobject>(env, env->CallStaticObjectMethod(jniCache.javaLangReflectArrayClass,
                                                                  jniCache.arrayGetElementMethodID, a.value, 0));
        if (env->ExceptionCheck()) return false;
        javaArray = held.get();
    }
    if (javaArray != nullptr) {
        a.native.array = javaArrayToSafeArray(env, javaArray, a.descriptor, base, true, nullptr);
        if (env->ExceptionCheck()) return false;
    }
    return true;
}

// Builds a new Java array from the SAFEARRAY the callee left and puts it into element 0 of the
// holder. The array that went in is not refilled: the caller finds the result by reading the
// holder again.
bool writeBackArray(JNIEnv* env, VtblArgument& a, int base) {
    // The element class: the component type of the holder's component type (int[][] gives int).
    LocalRef<jobject> element(env, env->CallObjectMethod(a.value, jniCache.getClassMethodID));
    // For an int[][] holder the first round turns the class int[][] into int[], the second turns
    // int[] into int.
    for (int level = 0; level < 2 && element; ++level) {
        if (env->ExceptionCheck()) return false;
        element = LocalRef<jobject>(env, env->CallObjectMethod(element.get(), jniCache.getComponentTypeMethodID));
    }
    if (env->ExceptionCheck()) return false;
    LocalRef<jobject> made(env, safeArrayToJavaArray(env, static_cast<jclass>(element.get()), a.descriptor,
                                                     a.native.array, base, true));
    if (env->ExceptionCheck()) return false;
    env->CallStaticVoidMethod(jniCache.javaLangReflectArrayClass, jniCache.arraySetElementMethodID, a.value, 0,
                              made.get());
    return !env->ExceptionCheck();
}

// Stores value into element 0 of an object holder; an interface refused by an Enumeration
// holder goes in as a VariantEnumeration.
bool storeObject(JNIEnv* env, VtblArgument& a, jobject value) {
    auto holder = static_cast<jobjectArray>(a.value);
    env->SetObjectArrayElement(holder, 0, value);
    if (!env->ExceptionCheck()) return true;
    // Only an unknown can be wrapped as an enumeration; for every other kind the store's exception
    // stays pending and ends the write-back.
    if (a.as != Kind::unknown) return false;
    LocalRef<jthrowable> thrown(env, env->ExceptionOccurred());
    // Creating the wrapper is not allowed while an exception is pending, so it is taken down
    // first. It is thrown again unless it was an ArrayStoreException from an Enumeration holder.
    env->ExceptionClear();
    if (!env->IsInstanceOf(thrown.get(), jniCache.arrayStoreExceptionClass) ||
        !env->IsInstanceOf(holder, jniCache.enumerationArrayClass)) {
        env->Throw(thrown.get());
        return false;
    }
    LocalRef<jobject> enumeration(env, env->NewObject(jniCache.variantEnumerationClass,
                                                      jniCache.variantEnumerationConstructor, value));
    if (enumeration) env->SetObjectArrayElement(holder, 0, enumeration.get());
    return !env->ExceptionCheck();
}

// Frees whatever a.native holds now, which may be the callee's replacement and not what build
// stored, since by-reference forms pass the address of this very storage. Records are left to the
// destructor, because their release needs JNI. Numbers and dates own nothing.
void release(VtblArgument& a) {
    Native& n = a.native;
    if (a.array) {
        // The early return matters: for an array a.as is still Kind::none and says nothing about
        // the storage.
        if (n.array != nullptr) SafeArrayDestroy(n.array);
        return;
    }
    switch (a.as) {
    case Kind::bstr: SysFreeString(n.bstr); break;
    case Kind::ansi:
    // Both texts are task memory and share the union's pointer, so freeing through `ansi` covers
    // `wide` too. SysFreeString and CoTaskMemFree accept null; only the Release call needs a test.
    case Kind::wide: CoTaskMemFree(n.ansi); break;
    case Kind::dispatch:
    case Kind::unknown:
        if (n.unknown != nullptr) n.unknown->Release();
        break;
    case Kind::variant: VariantClear(&n.variant); break;
    default: break;
    }
    n.bits = 0;
}

}  // namespace

bool callElement(JNIEnv* env, jobjectArray array, jsize i, jobject* element) {
    *element = env->GetObjectArrayElement(array, i);
    if (*element != nullptr || !env->ExceptionCheck()) return true;
    env->ExceptionClear();  // the index beyond the array
    throwRuntime(env, "Braxonia for COM: fewer parameters or values than the call's count");
    return false;
}

// Up to 6 arguments use the arrays inside the object; with 7 all three arrays move to the heap.
// The three pointers hide the difference from the other methods, and since they may point into the
// object itself, it must not be copied or moved.
VtblArguments::VtblArguments(JNIEnv* env, size_t count) : env_(env), count_(count) {
    if (count > kInline) {
        heap_ = std::make_unique<Slot[]>(count);
        moreVartypes_.resize(count);
        morePointers_.resize(count);
    }
    Slot* slots = count > kInline ? heap_.get() : inline_;
    // arguments_ steps over the slots as if they were a VtblArgument array. That holds only while
    // Slot is exactly as large as its argument member, so nothing larger may join the union.
    arguments_ = &slots[0].argument;
    vartypes_ = count > kInline ? moreVartypes_.data() : inlineVartypes_;
    pointers_ = count > kInline ? morePointers_.data() : inlinePointers_;
    // Slot's constructor is empty, so each argument comes to life here. All of them are
    // constructed before build runs, which lets the destructor walk the full count even if
    // building stopped at the first one.
    for (size_t i = 0; i < count; ++i) new (&slots[i].argument) VtblArgument();
}

// Releases in index order and must run on a thread where env_ is valid. Arguments already written
// back have had their consumed values nulled or cleared, so both the normal and the failed path
// end here.
VtblArguments::~VtblArguments() {
    // Releasing a record may call into Java: a pending exception waits meanwhile.
    LocalRef<jthrowable> pending(env_, releasesThroughJava_ ? env_->ExceptionOccurred() : nullptr);
    if (pending) env_->ExceptionClear();
    for (size_t i = 0; i < count_; ++i) {
        VtblArgument& a = arguments_[i];
        // What the record owns goes first and the buffer after it, as the conversion still has to
        // read the buffer.
        if (a.as == Kind::record && !a.array && a.native.record != nullptr) {
            // Without [out] the conversion only releases what the buffer owns.
            recordToJavaStruct(env_, nullptr, a.descriptor, a.native.record,
                               a.param.flags & ~(PARAM_OUT | PARAM_RETVAL));
            CoTaskMemFree(a.native.record);
            a.native.record = nullptr;
            // An exception from one release is dropped so that the remaining arguments are still
            // released; the one saved at the top is restored at the end.
            if (env_->ExceptionCheck()) env_->ExceptionClear();
        } else {
            release(a);
        }
        // Slot's destructor is empty as well, so the argument has to be destroyed by hand.
        a.~VtblArgument();
    }
    if (pending) env_->Throw(pending.get());
}

bool VtblArguments::build(size_t i, jobject descriptor, jobjectArray values) {
    JNIEnv* env = env_;
    VtblArgument& a = arguments_[i];
    a.descriptor = descriptor;
    // The other fields of the descriptor are read where the kind needs them.
    a.param.vt = env->GetIntField(descriptor, jniCache.paramVtFieldID);
    a.param.flags = env->GetIntField(descriptor, jniCache.paramFlagsFieldID);
    Param& p = a.param;
    const bool byRefBit = (p.vt & VT_BYREF) != 0;
    int base = p.vt & ~VT_BYREF;
    a.form = p.isReturnValue()        ? Form::result
             : p.has(PARAM_OUT)       ? Form::out
             : byRefBit               ? Form::byRefIn
                                      : Form::byValue;
    a.array = p.has(PARAM_ARRAY);
    vartypes_[i] = a.array ? VT_SAFEARRAY : (a.form == Form::out || byRefBit) ? VT_BYREF : base;
    pointers_[i] = &a.native;

    if (a.form == Form::result) {
        if (i + 1 != count_) {
            throwRuntime(env, "Braxonia for COM: the result slot must be the last parameter");
            return false;
        }
        returnsHresult_ = base == VT_HRESULT;
        return base != VT_I4 || callElement(env, values, static_cast<jsize>(i), &a.value);
    }
    jobject value = nullptr;
    if (!callElement(env, values, static_cast<jsize>(i), &value)) return false;
    a.value = value;
    ++passed_;
    if (a.array) {
        p.assocUuidStr = static_cast<jstring>(env->GetObjectField(descriptor, jniCache.paramAssocUuidStrFieldID));
        p.assocClass = static_cast<jclass>(env->GetObjectField(descriptor, jniCache.paramAssocClassFieldID));
        if (!buildArray(env, a, base)) return false;
        const bool cellForm = a.form == Form::out || p.has(PARAM_SAFEARRAY_PTR);
        a.cell = &a.native;
        if (cellForm) pointers_[i] = &a.cell;
        return true;
    }

    // The row whose rules apply: VT_VOID is a VT_I4 as [out]; VT_ARRAY alone has its own.
    if (base == VT_VOID && (a.form == Form::out || byRefBit)) base = VT_I4;
    a.row = vartypeRow((base & VT_ARRAY) != 0 ? VT_ARRAY : base);
    if (base == VT_VOID) {  // the end of the arguments: nothing to pass, no HRESULT returned
        returnsHresult_ = false;
        return true;
    }
    a.as = a.row != nullptr ? a.row->callAs : Kind::none;
    if (base == VT_USERDEFINED) {
        p.assocKind = env->GetIntField(descriptor, jniCache.paramAssocKindFieldID);
        if (p.assocKind == kInterfaceKind) {
            a.as = Kind::unknown;
        } else if (p.assocKind == kDispatchKind || p.assocKind == kCoclassKind) {
            a.as = Kind::dispatch;
        } else {
            refuse(a, "unsupported tkind", a.form == Form::out ? "Unsupported assocKind %d" : nullptr, p.assocKind);
            ++refused_;
            return true;
        }
    }
    if (a.as == Kind::none) {
        if (a.row != nullptr && a.row->refusedTowardsRecord != nullptr) {
            refuse(a, a.row->refusedTowardsRecord, a.row->refusedTowardsJava, base);
        } else {
            refuse(a, "Unsupported parameter VT %d parameter type", "No support for VT %d", base);
        }
        ++refused_;
        return true;
    }

    if (isInterface(a.as)) {
        p.assocUuidStr = static_cast<jstring>(env->GetObjectField(descriptor, jniCache.paramAssocUuidStrFieldID));
        p.assocClass = static_cast<jclass>(env->GetObjectField(descriptor, jniCache.paramAssocClassFieldID));
    } else if (a.as == Kind::record) {
        p.structDesc = env->GetObjectField(descriptor, jniCache.paramStructDescFieldID);
        releasesThroughJava_ = true;
    }
    Native& n = a.native;
    a.cell = &n;
    if (a.form != Form::out) {
        // The value itself; by reference its address, except that an interface declared as
        // a pointer is the pointer itself, and a text by reference comes in a holder.
        jobject in = value;
        LocalRef<jobject> held;
        const bool textHolder = (a.as == Kind::ansi || a.as == Kind::wide) && byRefBit;
        if (textHolder) {
            held = LocalRef<jobject>(env, element0(env, value));
            if (env->ExceptionCheck()) return false;
            in = held.get();
        }
        if (!valueToNative(env, a, in, &n)) return false;
        if (byRefBit && !isInterface(a.as)) pointers_[i] = &a.cell;
        return true;
    }

    // [out]: the holder's element 0 goes in for the primitives always, for the others with
    // [in]; a text [out] without the by-reference bit and retval is the text pointer itself.
    const bool primitive = a.row->primitive != nullptr && numberRead(a.as) != nullptr;
    const bool textItself = (a.as == Kind::ansi || a.as == Kind::wide) && !byRefBit && !p.has(PARAM_RETVAL);
    if (value == nullptr || !env->IsInstanceOf(value, primitive ? jniCache.*a.row->line : jniCache.objectArrayClass)) {
        throwRuntime(env, "Braxonia for COM: the holder of an [out] parameter is not an array of its type");
        return false;
    }
    if (primitive) {
        uint64_t bits = 0;
        a.row->primitive->get(env, static_cast<jarray>(value), 1, &bits);
        if (env->ExceptionCheck()) return false;
        if (a.row->toCom != nullptr) {
            a.row->toCom(&bits, &n);
        } else {
            n.bits = bits;
        }
    } else if (a.as == Kind::record) {
        n.record = zeroedRecord(env, p);
        if (n.record == nullptr) return false;
    } else if (a.as == Kind::variant && !p.has(PARAM_IN)) {
        VariantInit(&n.variant);
    } else if (p.has(PARAM_IN) || textItself) {
        LocalRef<jobject> held(env, element0(env, value));
        if (env->ExceptionCheck()) return false;
        if ((held || a.as == Kind::variant || a.as == Kind::dispatch || a.as == Kind::unknown) &&
            !valueToNative(env, a, held.get(), &n)) {
            return false;
        }
    }
    // A record's buffer is passed itself (its address), as a text [out] is.
    if (!textItself && a.as != Kind::record) pointers_[i] = &a.cell;
    return true;
}

// Holders of [out] values are written even if the call was not made or raised, from whatever
// a.native then contains; only the result slot waits for a call that returned. The first failure
// ends the loop, and the destructor releases what the remaining arguments hold.
bool VtblArguments::writeBack(HRESULT* status, bool called, bool raised) {
    JNIEnv* env = env_;
    for (size_t i = 0; i < count_; ++i) {
        VtblArgument& a = arguments_[i];
        const Param& p = a.param;
        if (a.form == Form::result) {
            if (raised || !called) continue;
            if ((p.vt & ~VT_BYREF) == VT_I4) {
                // Has to read *status before the end of the method replaces it. If the method
                // returned 7, a VT_I4 slot receives 7 and the status becomes S_OK, whereas a
                // VT_HRESULT slot leaves the status at 7.
                jint value = static_cast<jint>(*status);
                env->SetIntArrayRegion(static_cast<jintArray>(a.value), 0, 1, &value);
                if (env->ExceptionCheck()) return false;
            }
            continue;
        }
        // Comes before the form and kind tests because nothing was converted for a refused
        // argument, so there is no native value to carry back.
        if (a.refusedText != nullptr) {
            showRecordRefusal(a.refusedText, a.refusedNumber);
            continue;
        }
        if (a.form != Form::out) continue;
        if (a.array) {
            if (!writeBackArray(env, a, p.vt & ~VT_BYREF)) return false;
            continue;
        }
        // Catches a refusal whose row has no text for this direction and which therefore got past
        // the refusal test above.
        if (a.as == Kind::none) continue;
        if (a.row->primitive != nullptr && numberRead(a.as) != nullptr) {
            // The reverse of build: toJava undoes the COM form where the row has one, otherwise
            // the stored bits go back unchanged. set then writes a single element, in the width of
            // the holder's type.
            uint64_t bits = 0;
            if (a.row->toJava != nullptr) {
                a.row->toJava(&a.native, &bits);
            } else {
                bits = a.native.bits;
            }
            a.row->primitive->set(env, static_cast<jarray>(a.value), 1, &bits);
            if (env->ExceptionCheck()) return false;
            continue;
        }
        const bool pointer = isInterface(a.as);
        // Taken before the conversion, which hands on the address of this pointer. It separates a
        // null the callee returned, stored as a Java null, from an interface for which no wrapper
        // came back.
        const bool wasNull = pointer && a.native.unknown == nullptr;
        LocalRef<jobject> value(env, nativeToJava(env, a));
        if (env->ExceptionCheck()) {
            if (a.as == Kind::record) env->ExceptionDescribe();
            return false;
        }
        if (pointer && !wasNull && !value) return false;  // the wrapper could not be made
        if (!storeObject(env, a, value.get())) return false;
    }
    if (called && !raised && !returnsHresult_) *status = S_OK;
    return true;
}

}  // namespace nativeinvoke
