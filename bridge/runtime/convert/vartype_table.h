// Every VARTYPE the bridge converts, as one row: how a value of it is held natively, which
// Variant fields and Java classes carry it, and its JNI signature. The VARIANT, SAFEARRAY
// and record conversions read these rows; a new VARTYPE is a new row in vartype_table.cpp.
#pragma once

#include <windows.h>
#include <jni.h>

#include <cstddef>

#include "convert/java_primitive.h"
#include "jni/jni_cache.h"

namespace nativeinvoke {

// How a value is converted; the conversions switch on this, never on the VARTYPE.
enum class Kind { none, byte, shortInt, integer, real4, real8, longInt, boolean, error, date, bstr, decimal,
                  dispatch, unknown, variant, ansi, wide, record };

// How a virtual-table call passes an argument of the type (a VT_BYREF one: pointer).
enum class CallArgKind : int { none = -1, end = 0, int32 = 1, float32 = 2, int64 = 3, float64 = 4, decimalCopy = 5,
                               variantCopy = 6 };

struct VartypeRow {
    VARTYPE vt;
    Kind kind = Kind::none;  // in a VARIANT and as a SAFEARRAY element
    size_t size = 0;         // native bytes: by-reference storage, one SAFEARRAY element

    // VARIANT: a plain value in these Variant fields (towards Java the second when set),
    // a by-reference value in the holder field (null: no by-reference form).
    bool plain = false;
    jfieldID JniCache::*field = nullptr;
    jfieldID JniCache::*fieldToJava = nullptr;
    jfieldID JniCache::*holder = nullptr;

    // SAFEARRAY: the Java array classes (line null: no array form); primitive elements move
    // through their Java primitive, with the element moves where the bits change.
    jclass JniCache::*line = nullptr;   // a 1-D Java array, also the element class of a holder
    jclass JniCache::*plane = nullptr;  // a 2-D Java array; null: one dimension only
    jclass JniCache::*element = nullptr;  // the element class of a Java object array
    const Primitive* primitive = nullptr;
    Move toCom = nullptr, toJava = nullptr;
    bool towardsCom = false;  // false: Java arrays of it are not converted towards COM
    UINT dimensionsText = 0;  // refusal of other dimension counts towards Java

    // Record field: its kind (none: refused with the texts, keeping its room when it has a
    // size; the two directions spell them differently, "No Support" kept on purpose as peers
    // see it), size and alignment as a compiler lays it out, and the Java field's signature
    // where the generic one below is not it.
    Kind recordAs = Kind::none;
    size_t recordSize = 0, recordAlignment = 1;
    const char* recordSignature = nullptr;
    const char* refusedTowardsRecord = nullptr;
    const char* refusedTowardsJava = nullptr;

    // JNI signature of the Java type that carries it; null: Object, without an array form.
    const char* signature = nullptr;

    // Virtual-table call: how the argument is passed, and the kind its Java value converts
    // as (Kind::none: refused with the record texts above; interfaces of a user-defined
    // type and the end of the arguments are the invoker's own cases).
    CallArgKind call = CallArgKind::none;
    Kind callAs = Kind::none;
};

// The row of vt (VT_BYREF and VT_ARRAY cleared by the caller; VT_ARRAY alone has a row of
// its own), or null.
const VartypeRow* vartypeRow(int vt);

}  // namespace nativeinvoke
