// Element types are rows of the VARTYPE table: the size of an element in the SAFEARRAY,
// the Java array classes, and for primitive elements the JNI region access and how one
// element changes form. A one-dimensional array, and each row of a two-dimensional one, is a line
// of the data block: element k of a 1-D array lies in cell k, element [i][j] of a 2-D array
// in cell i + j * rows (the left-most dimension varies fastest). One routine per direction
// converts a line; lines whose bits need no change move with a single region copy.
#include <nativeinvoke/safearray_conversion.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <zq/com_ptr.h>
#include <zq/jni/local_ref.h>
#include <zq/safearray.h>

#include "jni/jni_cache.h"
#include "objects/object_refs.h"
#include "convert/record_conversion.h"
#include "core/runtime.h"
#include "jni/failures.h"
#include "convert/unaligned.h"
#include "convert/variant_conversion.h"
#include "convert/vartype_table.h"

namespace nativeinvoke {
namespace {

using zq::jni::LocalRef;

// The row of an element type with a Java array form, or null.
const VartypeRow* elementRow(VARTYPE base) {
    const VartypeRow* row = vartypeRow(base);
    return row != nullptr && row->line != nullptr ? row : nullptr;
}

// Rows of kind none without a primitive are holder classes only, without a conversion.
bool convertsElements(const VartypeRow& row) { return row.primitive != nullptr || row.kind != Kind::none; }

VARTYPE baseType(int vt) { return static_cast<VARTYPE>(vt & ~(VT_ARRAY | VT_BYREF)); }

bool isParam(JNIEnv* env, jobject descriptor) {
    return descriptor != nullptr && env->IsInstanceOf(descriptor, jniCache.paramClass);
}

// What one conversion needs besides its row.
struct Context {
    const VartypeRow& row;
    const Primitive* primitive;  // the Java side of a primitive line: the row's, or char[]
    Move toCom;
    jclass elementClass = nullptr;
    IID iid = IID_IUnknown;
    LocalRef<jstring> iidText;   // a Param's assocUuidStr and assocClass, towards Java
    LocalRef<jclass> wrapper;
    LocalRef<jstring> variantName;

    explicit Context(const VartypeRow& r) : row(r), primitive(r.primitive), toCom(r.toCom) {
        if (r.kind == Kind::dispatch) iid = IID_IDispatch;
    }
};

// ---- Java to COM ----

// One element of an object array into its cell; false with an exception pending.
bool objectToCom(JNIEnv* env, const Context& c, jobject element, void* cell) {
    switch (c.row.kind) {
    case Kind::date: {
        jdouble date = env->CallStaticDoubleMethod(jniCache.ndrClass, jniCache.javaDateToComDateMethodID, element);
        if (env->ExceptionCheck()) return false;
        put(cell, static_cast<DATE>(date));
        return true;
    }
    case Kind::bstr: put(cell, javaStringToBstr(env, static_cast<jstring>(element))); break;
    case Kind::dispatch:
    case Kind::unknown: {
        auto p = zq::ComPtr<IUnknown>::attach(javaObjectToInterfaceFast(env, element, &c.iid));
        if (env->ExceptionCheck()) return false;
        put(cell, p.detach());
        return true;
    }
    case Kind::variant: javaVariantToVariant(env, element, static_cast<VARIANT*>(cell)); break;
    default: return false;
    }
    return !env->ExceptionCheck();
}

// count elements of a Java array into the cells first, first + stride, ...
bool lineToCom(JNIEnv* env, const Context& c, jarray line, jsize count, BYTE* first, size_t stride) {
    if (count == 0) return true;
    const size_t step = stride * c.row.size;
    if (c.primitive != nullptr) {
        if (c.toCom == nullptr && stride == 1) {
            c.primitive->get(env, line, count, first);
            return !env->ExceptionCheck();
        }
        std::vector<BYTE> buffer(static_cast<size_t>(count) * c.primitive->size);
        c.primitive->get(env, line, count, buffer.data());
        if (env->ExceptionCheck()) return false;
        for (jsize j = 0; j < count; ++j) {
            const BYTE* from = buffer.data() + static_cast<size_t>(j) * c.primitive->size;
            BYTE* to = first + static_cast<size_t>(j) * step;
            if (c.toCom != nullptr) {
                c.toCom(from, to);
            } else {
                std::memcpy(to, from, c.row.size);
            }
        }
        return true;
    }
    auto objects = static_cast<jobjectArray>(line);
    for (jsize j = 0; j < count; ++j) {
        LocalRef<jobject> element(env, env->GetObjectArrayElement(objects, j));
        if (env->ExceptionCheck()) return false;
        if (!objectToCom(env, c, element.get(), first + static_cast<size_t>(j) * step)) return false;
    }
    return true;
}

// An existing array is refilled when it has the element type (VT_I4 also serves VT_INT
// and VT_UNKNOWN VT_DISPATCH, in one dimension) and exactly the shape wanted.
bool fitsExisting(SAFEARRAY* existing, VARTYPE base, UINT dims, jsize n, jsize m) {
    VARTYPE have = VT_EMPTY;
    if (FAILED(SafeArrayGetVartype(existing, &have))) return false;
    bool sameType = have == base ||
                    (dims == 1 && ((have == VT_I4 && base == VT_INT) || (have == VT_UNKNOWN && base == VT_DISPATCH)));
    if (!sameType || SafeArrayGetDim(existing) != dims) return false;
    LONG count = 0;
    if (!zq::elementCount(existing, 1, &count) || count != n) return false;
    return dims == 1 || (zq::elementCount(existing, 2, &count) && count == m);
}

bool fillSafeArray(JNIEnv* env, const Context& c, jarray array, bool twoDims, jsize n, jsize m, SAFEARRAY* target) {
    zq::SafeArrayAccess access(target);
    if (FAILED(checkComResult("SafeArrayAccessData", env, access.status()))) return false;
    auto* data = access.data<BYTE>();
    if (!twoDims) return lineToCom(env, c, array, n, data, 1);
    for (jsize i = 0; i < n; ++i) {
        LocalRef<jarray> line(env,
                              static_cast<jarray>(env->GetObjectArrayElement(static_cast<jobjectArray>(array), i)));
        if (env->ExceptionCheck()) return false;
        if (!line) continue;  // a missing row stays zero
        // A row longer than row 0 is cut to its length, a shorter one leaves the rest zero.
        jsize count = std::min(m, env->GetArrayLength(line.get()));
        if (!lineToCom(env, c, line.get(), count, data + static_cast<size_t>(i) * c.row.size,
                       static_cast<size_t>(n))) {
            return false;
        }
    }
    return true;
}

// ---- COM to Java ----

// One cell of an object array as a Java object; null with or without an exception.
jobject objectToJava(JNIEnv* env, const Context& c, void* cell) {
    switch (c.row.kind) {
    case Kind::date:
        return env->CallStaticObjectMethod(jniCache.ndrClass, jniCache.comDateToJavaDateMethodID,
                                           static_cast<jdouble>(take<DATE>(cell)));
    case Kind::bstr: {
        BSTR text = take<BSTR>(cell);
        return text != nullptr ? bstrToJavaString(env, text, false) : nullptr;
    }
    case Kind::dispatch:
    case Kind::unknown: {
        // The element's reference moves to Java; the cell is left NULL.
        auto* holder = static_cast<IUnknown**>(cell);
        if (c.iidText && c.wrapper) {
            IID iid = c.iid;
            return interfaceToJavaWrapper(env, holder, &iid, c.iidText.get(), c.wrapper.get(), true);
        }
        return interfaceToJavaObject(env, holder, &c.iid, true);
    }
    case Kind::variant: {
        LocalRef<jobject> value(env,
                                env->NewObject(jniCache.variantClass, jniCache.variantStringConstructor,
                                               c.variantName.get()));
        if (!value) return nullptr;
        variantToJavaVariant(env, value.get(), static_cast<const VARIANT*>(cell));
        if (env->ExceptionCheck()) return nullptr;
        return env->CallObjectMethod(value.get(), jniCache.getVariantMethodID);
    }
    default: break;
    }
    return nullptr;
}

// A new Java array of the cells first, first + stride, ...; null with an exception pending.
jarray lineToJava(JNIEnv* env, const Context& c, jsize count, BYTE* first, size_t stride) {
    const size_t step = stride * c.row.size;
    if (const Primitive* p = c.row.primitive) {
        LocalRef<jarray> line(env, p->make(env, count));
        if (!line || count == 0) return line.release();
        if (c.row.toJava == nullptr && stride == 1) {
            p->set(env, line.get(), count, first);
        } else {
            std::vector<BYTE> buffer(static_cast<size_t>(count) * p->size);
            for (jsize j = 0; j < count; ++j) {
                const BYTE* from = first + static_cast<size_t>(j) * step;
                BYTE* to = buffer.data() + static_cast<size_t>(j) * p->size;
                if (c.row.toJava != nullptr) {
                    c.row.toJava(from, to);
                } else {
                    std::memcpy(to, from, p->size);
                }
            }
            p->set(env, line.get(), count, buffer.data());
        }
        return env->ExceptionCheck() ? nullptr : line.release();
    }
    LocalRef<jobjectArray> line(env, env->NewObjectArray(count, c.elementClass, nullptr));
    if (!line) return nullptr;
    for (jsize j = 0; j < count; ++j) {
        LocalRef<jobject> element(env, objectToJava(env, c, first + static_cast<size_t>(j) * step));
        if (env->ExceptionCheck()) return nullptr;
        env->SetObjectArrayElement(line.get(), j, element.get());
        if (env->ExceptionCheck()) return nullptr;
    }
    return line.release();
}

}  // namespace

SAFEARRAY* javaArrayToSafeArray(JNIEnv* env, jobject javaArray, jobject descriptor, int vt, bool arrayFlag,
                                SAFEARRAY* existing) {
    if (javaArray == nullptr || !arrayFlag) return nullptr;
    const VARTYPE base = baseType(vt);
    if (base == VT_RECORD && isParam(env, descriptor)) {
        return javaArrayToRecordSafeArray(env, javaArray, descriptor, vt, arrayFlag);
    }
    const VartypeRow* row = elementRow(base);
    if (row == nullptr || !row->towardsCom) {
        throwUnsupportedTowardsCom(env, base);
        return nullptr;
    }
    Context c(*row);
    // The Java array must have the element type's shape: anything else would be read as
    // memory of the wrong type.
    bool twoDims = row->plane != nullptr && env->IsInstanceOf(javaArray, jniCache.*row->plane);
    if (!twoDims && !env->IsInstanceOf(javaArray, jniCache.*row->line)) {
        if (row->primitive == &kInts && env->IsInstanceOf(javaArray, jniCache.charArrayClass)) {
            c.primitive = &kChars;
            c.toCom = charToCom;
        } else {
            throwUnsupportedTowardsCom(env, base);
            return nullptr;
        }
    }
    auto array = static_cast<jarray>(javaArray);
    jsize n = env->GetArrayLength(array);  // of an array already checked: cannot raise
    jsize m = 0;
    if (twoDims && n > 0) {
        LocalRef<jarray> first(env,
                               static_cast<jarray>(env->GetObjectArrayElement(static_cast<jobjectArray>(array), 0)));
        if (env->ExceptionCheck()) return nullptr;
        if (first) m = env->GetArrayLength(first.get());  // a missing row 0 counts as empty
    }
    // A SAFEARRAY counts its cells in 32 bits.
    if (twoDims && static_cast<uint64_t>(n) * static_cast<uint64_t>(m) * row->size > INT32_MAX) {
        checkComResult("SafeArrayCreate", env, E_OUTOFMEMORY);
        return nullptr;
    }
    if (row->kind == Kind::unknown && isParam(env, descriptor)) {
        LocalRef<jstring> text(env,
                               static_cast<jstring>(env->GetObjectField(descriptor, jniCache.paramAssocUuidStrFieldID)));
        if (text && checkWin32Status("javaStringToUuid", env, javaStringToUuid(env, text.get(), &c.iid)) != 0) {
            return nullptr;
        }
    }

    const UINT dims = twoDims ? 2 : 1;
    zq::SafeArrayPtr created;  // a new array is ours until it is handed out
    SAFEARRAY* target = nullptr;
    // Destroying the old data frees its strings and releases its interfaces; a locked
    // array cannot be refilled and is replaced instead.
    if (existing != nullptr && fitsExisting(existing, base, dims, n, m) && SUCCEEDED(SafeArrayDestroyData(existing))) {
        if (FAILED(checkComResult("SafeArrayAllocData", env, SafeArrayAllocData(existing)))) return nullptr;
        target = existing;
    } else {
        SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(n), 0}, {static_cast<ULONG>(m), 0}};
        created.reset(SafeArrayCreate(base, dims, bounds));
        if (!created) {
            checkComResult("SafeArrayCreate", env, E_OUTOFMEMORY);
            return nullptr;
        }
        target = created.get();
    }
    if (!fillSafeArray(env, c, array, twoDims, n, m, target)) return nullptr;
    return created ? created.release() : target;
}

jobject safeArrayToJavaArray(JNIEnv* env, jclass elementClass, jobject descriptor, SAFEARRAY* psa, int vt,
                             bool arrayFlag) {
    if (psa == nullptr || !arrayFlag) return nullptr;
    const UINT dims = SafeArrayGetDim(psa);
    if (dims != 1 && (vt & 0xF) == 0) {
        throwNumberedText(env, jniCache.arrayStoreExceptionClass, 10001, {});
        return nullptr;
    }
    const VARTYPE base = baseType(vt);
    const bool param = isParam(env, descriptor);
    if (base == VT_RECORD && param) return recordSafeArrayToJavaArray(env, descriptor, psa, vt);
    const VartypeRow* row = elementRow(base);
    // Cells of another size than vt names would be read as memory of the wrong type.
    if (row == nullptr || !convertsElements(*row) || SafeArrayGetElemsize(psa) != row->size) {
        showNumberedText(10003, {std::to_string(base)});
        return nullptr;
    }
    Context c(*row);
    if (row->element != nullptr) c.elementClass = jniCache.*row->element;
    if (row->kind == Kind::dispatch || row->kind == Kind::unknown) {
        if (elementClass != nullptr) c.elementClass = elementClass;
        if (elementClass != nullptr && param) {
            c.iidText = LocalRef<jstring>(
                env, static_cast<jstring>(env->GetObjectField(descriptor, jniCache.paramAssocUuidStrFieldID)));
            c.wrapper = LocalRef<jclass>(
                env, static_cast<jclass>(env->GetObjectField(descriptor, jniCache.paramAssocClassFieldID)));
            if (env->ExceptionCheck()) return nullptr;
        }
    }
    if (row->kind == Kind::variant) {
        c.variantName = LocalRef<jstring>(env, env->NewStringUTF("value"));
        if (!c.variantName) return nullptr;
    }

    LONG rows = 0, cols = 0;
    if (FAILED(checkComResult("SafeArrayGetUBound", env, zq::elementCount(psa, 1, &rows) ? S_OK : E_INVALIDARG))) {
        return nullptr;
    }
    // Types without a 2-D Java form read the first dimension of any array.
    bool twoDims = false;
    if (row->plane != nullptr && dims != 1) {
        if (dims != 2) {
            throwNumberedText(env, jniCache.arrayStoreExceptionClass, row->dimensionsText, {});
            return nullptr;
        }
        twoDims = true;
        if (FAILED(checkComResult("SafeArrayGetUBound", env, zq::elementCount(psa, 2, &cols) ? S_OK : E_INVALIDARG))) {
            return nullptr;
        }
    }

    zq::SafeArrayAccess access(psa);
    if (FAILED(checkComResult("SafeArrayAccessData", env, access.status()))) return nullptr;
    auto* data = access.data<BYTE>();
    if (!twoDims) return lineToJava(env, c, rows, data, 1);
    LocalRef<jobjectArray> plane(env, env->NewObjectArray(rows, jniCache.*row->line, nullptr));
    if (!plane) return nullptr;
    for (LONG k = 0; k < rows; ++k) {
        LocalRef<jarray> line(env, lineToJava(env, c, cols, data + static_cast<size_t>(k) * row->size,
                                              static_cast<size_t>(rows)));
        if (!line) return nullptr;
        env->SetObjectArrayElement(plane.get(), k, line.get());
        if (env->ExceptionCheck()) return nullptr;
    }
    return plane.release();
}

jobjectArray wrapSafeArrayInHolder(JNIEnv* env, jobject descriptor, SAFEARRAY** ppsa, int vt, bool arrayFlag) {
    if (ppsa == nullptr) return nullptr;
    const VartypeRow* row = elementRow(baseType(vt));
    if (row == nullptr) {
        showNumberedText(10005, {});
        return nullptr;
    }
    LocalRef<jobject> array(env, safeArrayToJavaArray(env, nullptr, descriptor, *ppsa, vt, arrayFlag));
    if (env->ExceptionCheck()) return nullptr;
    // A two-dimensional result needs a holder of its own class.
    jclass holderElement = jniCache.*row->line;
    LocalRef<jclass> ownClass;
    if (array && !env->IsInstanceOf(array.get(), holderElement)) {
        ownClass = LocalRef<jclass>(env, env->GetObjectClass(array.get()));
        holderElement = ownClass.get();
    }
    return env->NewObjectArray(1, holderElement, array.get());
}

}  // namespace nativeinvoke
