// Conversion between Java arrays of one or two dimensions and SAFEARRAYs.
#pragma once

#include <windows.h>
#include <jni.h>

namespace nativeinvoke {

// A SAFEARRAY of vt's element type (VT_ARRAY and VT_BYREF may be set) built from javaArray,
// or existing refilled when it has that type and shape. NULL for a null array, a false
// arrayFlag, or a failure (an exception is then pending). descriptor is a Param or the
// Variant being converted. The caller owns the result; a new array made before a failure
// is destroyed, an existing one stays the caller's.
SAFEARRAY* javaArrayToSafeArray(JNIEnv* env, jobject javaArray, jobject descriptor, int vt, bool arrayFlag,
                                SAFEARRAY* existing);

// A Java array built from psa, or null (NULL psa, false arrayFlag, an element type or
// dimension count without a Java form, or a failure). elementClass is the element class of
// interface arrays (Object when null); with both it and descriptor given, the descriptor is
// a Param whose assocUuidStr and assocClass apply. psa stays the caller's, but its interface
// elements are taken over and left NULL.
jobject safeArrayToJavaArray(JNIEnv* env, jclass elementClass, jobject descriptor, SAFEARRAY* psa, int vt,
                             bool arrayFlag);

// A one-element holder array around safeArrayToJavaArray of *ppsa, for an out-parameter;
// null for a NULL ppsa or an element type without a holder.
jobjectArray wrapSafeArrayInHolder(JNIEnv* env, jobject descriptor, SAFEARRAY** ppsa, int vt, bool arrayFlag);

}  // namespace nativeinvoke
