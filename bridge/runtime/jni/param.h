// The parameter descriptor that generated wrappers hand to the invokers (Java class
// com.orvik.braxonia.Param), its flag bits, and the virtual-table slot rule.
#pragma once

#include <jni.h>

#include <cstdint>

namespace nativeinvoke {

// Bits of Param.flags, as the wrapper generator writes them.
enum ParamFlags : int32_t {
    PARAM_ARRAY = 0x01,         // the Java value is an array, passed as a SAFEARRAY of vt
    PARAM_IN = 0x02,
    PARAM_OUT = 0x04,           // the Java value is a one-element holder array
    PARAM_OPTIONAL = 0x08,      // written by the generator, not read here
    PARAM_RETVAL = 0x10,        // without IN and OUT: the method's own return value
    PARAM_LCID = 0x20,          // written by the generator, not read here
    PARAM_SAFEARRAY_PTR = 0x40, // [in] SAFEARRAY*: the callee gets the pointer's address
};

// The fields of one Param object, read through the cache.
struct Param {
    int32_t vt = 0;           // VARTYPE; VT_BYREF may be set, VT_ARRAY is not (see PARAM_ARRAY)
    int32_t flags = 0;        // ParamFlags
    int32_t assocKind = 0;    // for VT_USERDEFINED: TKIND_INTERFACE, TKIND_DISPATCH or TKIND_COCLASS
    jstring assocUuidStr = nullptr;  // interface identifier text without braces, or null
    jclass assocClass = nullptr;     // Java wrapper class of an interface result, or null
    jstring name = nullptr;          // Java name of a record field
    jobject structDesc = nullptr;    // StructDesc of a VT_RECORD value

    bool has(ParamFlags f) const { return (flags & f) != 0; }
    // The method's own return value: retval, neither in nor out.
    bool isReturnValue() const { return has(PARAM_RETVAL) && !has(PARAM_IN) && !has(PARAM_OUT); }
};

// Reads a Param object's fields into local references owned by the caller's frame.
Param readParam(JNIEnv* env, jobject param);

// A method's slot in its interface's function table: oVft of its FUNCDESC over the size
// of one entry (8 bytes on x64). 0 to 2 are IUnknown's, a dual interface's own start at 7.
constexpr int slotOf(int32_t oVft) { return static_cast<int>(oVft / 8); }

}  // namespace nativeinvoke
