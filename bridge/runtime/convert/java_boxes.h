// The Java boxing classes of the primitive kinds: a value in its Java primitive form made
// into its box, and a Number or Boolean read back into that form.
#pragma once

#include <jni.h>

#include "convert/unaligned.h"
#include "convert/vartype_table.h"
#include "jni/jni_cache.h"

namespace nativeinvoke {

struct JavaBox {
    Kind kind;
    jclass JniCache::*readable;  // what unbox accepts: Number, or Boolean
    jobject (*box)(JNIEnv* env, const void* javaValue);
    void (*unbox)(JNIEnv* env, jobject value, void* javaValue);
};

#define ZQ_BOX(kind, readable, Prim, cls, ctor, Type, method)                                                      \
    JavaBox {                                                                                                      \
        Kind::kind, &JniCache::readable,                                                                           \
            [](JNIEnv* env, const void* v) { return env->NewObject(jniCache.cls, jniCache.ctor, take<Prim>(v)); }, \
            [](JNIEnv* env, jobject o, void* to) { put(to, env->Call##Type##Method(o, jniCache.method)); }         \
    }
inline const JavaBox kJavaBoxes[] = {
    ZQ_BOX(byte, numberClass, jbyte, byteClass, byteConstructor, Byte, byteValueMethod),
    ZQ_BOX(shortInt, numberClass, jshort, shortClass, shortConstructor, Short, shortValueMethod),
    ZQ_BOX(integer, numberClass, jint, integerClass, integerConstructor, Int, intValueMethod),
    ZQ_BOX(real4, numberClass, jfloat, floatClass, floatConstructor, Float, floatValueMethod),
    ZQ_BOX(real8, numberClass, jdouble, doubleClass, doubleConstructor, Double, doubleValueMethod),
    ZQ_BOX(longInt, numberClass, jlong, longClass, longConstructor, Long, longValueMethod),
    ZQ_BOX(error, numberClass, jlong, longClass, longConstructor, Long, longValueMethod),
    ZQ_BOX(boolean, booleanClass, jboolean, booleanClass, booleanConstructor, Boolean, booleanValueMethod),
};
#undef ZQ_BOX

// The box of kind, or null for a kind that is not a primitive.
inline const JavaBox* javaBox(Kind kind) {
    for (const JavaBox& b : kJavaBoxes) {
        if (b.kind == kind) return &b;
    }
    return nullptr;
}

}  // namespace nativeinvoke
