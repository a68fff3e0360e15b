// Java primitive arrays as data: the element size and whole-array region access of each
// primitive type, and the moves of one element between its Java and its COM form.
#pragma once

#include <windows.h>
#include <jni.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "convert/unaligned.h"

namespace nativeinvoke {

// Pairs an element size with three function pointers, so code handling a Java primitive array can
// pick a constant at run time and then create, read or write the array without knowing its type.
// Region calls copy Java-form elements unchanged; where the COM form differs in width or value, a
// move converts one element at a time through take and put.
struct Primitive {
    size_t size;
    // NULL comes back with a Java exception pending when the array cannot be created.
    jarray (*make)(JNIEnv* env, jsize length);
    // length counts elements, so the buffer needs length * size bytes: 3 jints take 12. A length
    // beyond the array's end leaves an exception pending, the only sign of failure.
    void (*get)(JNIEnv* env, jarray array, jsize length, void* to);
    void (*set)(JNIEnv* env, jarray array, jsize length, const void* from);
};

// From this many elements on, whole-array copies go through the JVM's own memory (critical
// access, no other JNI call meanwhile) with one memcpy, which is several times faster than
// the element-wise region copy; an array shorter than asked goes the region way, which
// raises the exception.
constexpr jsize kCriticalCopyFrom = 4096;

// The Java array's elements, for n of them; null (with an exception pending or none for a
// short array) when the region way must be taken.
inline void* criticalElements(JNIEnv* env, jarray a, jsize n) {
    if (n < kCriticalCopyFrom || env->GetArrayLength(a) < n) return nullptr;
    return env->GetPrimitiveArrayCritical(a, nullptr);
}

template <typename A, typename E, A (JNIEnv::*New)(jsize), void (JNIEnv::*Get)(A, jsize, jsize, E*),
          void (JNIEnv::*Set)(A, jsize, jsize, const E*)>
constexpr Primitive primitive() {
    return {sizeof(E), [](JNIEnv* env, jsize n) -> jarray { return (env->*New)(n); },
            [](JNIEnv* env, jarray a, jsize n, void* to) {
                if (void* elements = criticalElements(env, a, n)) {
                    std::memcpy(to, elements, static_cast<size_t>(n) * sizeof(E));
                    env->ReleasePrimitiveArrayCritical(a, elements, JNI_ABORT);  // nothing changed
                } else if (!env->ExceptionCheck()) {
                    (env->*Get)(static_cast<A>(a), 0, n, static_cast<E*>(to));
                }
            },
            [](JNIEnv* env, jarray a, jsize n, const void* from) {
                if (void* elements = criticalElements(env, a, n)) {
                    std::memcpy(elements, from, static_cast<size_t>(n) * sizeof(E));
                    env->ReleasePrimitiveArrayCritical(a, elements, 0);
                } else if (!env->ExceptionCheck()) {
                    (env->*Set)(static_cast<A>(a), 0, n, static_cast<const E*>(from));
                }
            }};
}

inline constexpr Primitive kBytes = primitive<jbyteArray, jbyte, &JNIEnv::NewByteArray, &JNIEnv::GetByteArrayRegion,
                                              &JNIEnv::SetByteArrayRegion>();
inline constexpr Primitive kShorts = primitive<jshortArray, jshort, &JNIEnv::NewShortArray,
                                               &JNIEnv::GetShortArrayRegion, &JNIEnv::SetShortArrayRegion>();
inline constexpr Primitive kInts =
    primitive<jintArray, jint, &JNIEnv::NewIntArray, &JNIEnv::GetIntArrayRegion, &JNIEnv::SetIntArrayRegion>();
inline constexpr Primitive kLongs =
    primitive<jlongArray, jlong, &JNIEnv::NewLongArray, &JNIEnv::GetLongArrayRegion, &JNIEnv::SetLongArrayRegion>();
inline constexpr Primitive kFloats = primitive<jfloatArray, jfloat, &JNIEnv::NewFloatArray,
                                               &JNIEnv::GetFloatArrayRegion, &JNIEnv::SetFloatArrayRegion>();
inline constexpr Primitive kDoubles = primitive<jdoubleArray, jdouble, &JNIEnv::NewDoubleArray,
                                                &JNIEnv::GetDoubleArrayRegion, &JNIEnv::SetDoubleArrayRegion>();
inline constexpr Primitive kBooleans = primitive<jbooleanArray, jboolean, &JNIEnv::NewBooleanArray,
                                                 &JNIEnv::GetBooleanArrayRegion, &JNIEnv::SetBooleanArrayRegion>();
inline constexpr Primitive kChars =
    primitive<jcharArray, jchar, &JNIEnv::NewCharArray, &JNIEnv::GetCharArrayRegion, &JNIEnv::SetCharArrayRegion>();

// One element between its Java and its COM form; null in a table: the same bits.
using Move = void (*)(const void* from, void* to);

// VARIANT_TRUE is -1, so a Java 1 becomes 0xFFFF; the target takes two bytes, the source one.
inline void booleanToCom(const void* from, void* to) {
    put(to, static_cast<VARIANT_BOOL>(take<jboolean>(from) ? VARIANT_TRUE : VARIANT_FALSE));
}
// All 16 bits are tested before narrowing: 0x0100 gives true, though its low byte is zero.
inline void booleanToJava(const void* from, void* to) { put(to, static_cast<jboolean>(take<VARIANT_BOOL>(from) != 0)); }
// 2147500037 and -2147467259 both become 0x80004005.
inline void scodeToCom(const void* from, void* to) {
    put(to, static_cast<SCODE>(static_cast<uint32_t>(take<jlong>(from))));  // the low 32 bits
}
// 0x80004005 becomes -2147467259, so a positive jlong above 2147483647 does not survive a round
// trip.
inline void scodeToJava(const void* from, void* to) { put(to, static_cast<jlong>(take<SCODE>(from))); }  // sign-extended
// Writes four bytes for a two-byte char: 0xFFFF becomes 65535, not -1.
inline void charToCom(const void* from, void* to) { put(to, static_cast<int32_t>(take<jchar>(from))); }  // zero-extended

}  // namespace nativeinvoke
