// Conversion between Java Variant objects and VARIANTs, and the JNI signatures of the Java
// types that carry each VARTYPE.
#pragma once

#include <windows.h>
#include <jni.h>

#include <cstddef>

namespace nativeinvoke {

// Fills target (initialised by the caller; its current vt decides whether by-reference
// storage is reused) from a Variant, any other Java object (wrapped in a Variant first) or
// null. A failure leaves a Java exception pending and target VT_EMPTY, or untouched when
// the value had target's own by-reference type.
void javaVariantToVariant(JNIEnv* env, jobject value, VARIANT* target);

// Fills an existing Variant (whose holders the Java side made) from source, which is only
// read: no string freed, no reference taken over, except that the interface elements of
// an array move to Java and are left NULL in it.
void variantToJavaVariant(JNIEnv* env, jobject javaVariant, const VARIANT* source);

// The same two for a caller that has no exception pending (a call's own conversions, one
// after the other): true when none is pending afterwards, so the caller asks the JVM only
// when a conversion could have raised.
bool convertToVariant(JNIEnv* env, jobject value, VARIANT* target);
bool convertFromVariant(JNIEnv* env, jobject javaVariant, const VARIANT* source);

// A VARIANT of a plain numeric type (no VT_BYREF, no VT_ARRAY): VariantClear has nothing
// to free in it.
bool holdsPlainNumber(const VARIANT& v);

// "%s%s": "[" when isArray (for the types that have an array form), then the signature.
void vtToJniSignature(int vt, bool isArray, char* text, size_t capacity);
// The signature of a record field described by a Param.
void structFieldJniSignature(JNIEnv* env, jobject param, int vt, bool isArray, char* text, size_t capacity);

}  // namespace nativeinvoke
