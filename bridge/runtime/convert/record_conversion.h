// Conversion between Java objects of generated record classes and native record buffers,
// one record or a one-dimensional SAFEARRAY of them.
#pragma once

#include <windows.h>
#include <jni.h>

namespace nativeinvoke {

// A new record buffer (COM task memory) packed from record as the StructDesc of param
// describes it; flags are the ParamFlags of the parameter being converted. NULL for a
// null record or a failure: a failed lookup is printed and cleared, a failed value
// conversion stays pending; nothing the buffer held so far is left behind.
void* javaStructToRecord(JNIEnv* env, jobject record, jobject param, int flags);

// With [out] in flags the fields of buffer are copied into record; in every mode what the
// buffer owns (strings, interfaces, arrays, VARIANTs, nested records) is released and its
// slot cleared. The buffer itself stays the caller's. A conversion that fails stops
// copying but still releases the rest; its exception stays pending.
void recordToJavaStruct(JNIEnv* env, jobject record, jobject param, void* buffer, int flags);

// A SAFEARRAY of plain record images (no record information) from a Java array of
// records; NULL for a null array, a false arrayFlag, an element type other than VT_RECORD
// or a failure. The caller owns the array and what its images hold.
SAFEARRAY* javaArrayToRecordSafeArray(JNIEnv* env, jobject records, jobject param, int vt, bool arrayFlag);

// A Java array of param's record class from a one-dimensional SAFEARRAY of record images,
// whose owned values are released on the way; null when psa is NULL, not VT_RECORD or not
// one-dimensional, or on a failure.
jobject recordSafeArrayToJavaArray(JNIEnv* env, jobject param, SAFEARRAY* psa, int vt);

}  // namespace nativeinvoke
