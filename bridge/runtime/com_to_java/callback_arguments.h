// The arguments of a call that reached a Java object from COM: each read from the call's
// slots into a Java value after its Param, and after the Java method has run the results
// and out-values written back into the caller's storage.
#pragma once

#include <windows.h>
#include <jni.h>

#include <nativeinvoke/thunk_arguments.h>

#include "convert/vartype_table.h"

namespace nativeinvoke {

// How a parameter converts, in both directions.
enum class Road { noSlot, primitive, date, bstr, ansi, wide, pointer, userInterface, variant, record, array,
                  refusedUserDefined, refused };

struct CallbackRefusal;

// One parameter as the reading found it; the write-back goes by the same record.
struct CallbackParameter {
    jobject descriptor = nullptr;  // the Param (a local reference of the caller's)
    int vt = 0;
    int flags = 0;
    Road road = Road::noSlot;
    const VartypeRow* row = nullptr;  // the row whose storage and Java forms apply
    const CallbackRefusal* refusal = nullptr;
    IID iid{};                        // an interface's identifier
    void* target = nullptr;           // by reference: the caller's storage (null: none)
    bool byRef = false;
    bool writtenBack = false;         // the result, or an [out] parameter
};

// Fills p from its Param descriptor: how it converts, whether it is written back.
void shapeCallbackParameter(JNIEnv* env, jobject descriptor, CallbackParameter* p);
// Whether the conversions of p read its descriptor again (records, arrays, user-defined
// interfaces); the others can be shaped once and kept.
bool readsDescriptor(const CallbackParameter& p);

// Reads the shaped parameter p from the next slot of reader (none for a parameter without
// one) into *value (a new local reference, or null). False: the call cannot be prepared;
// an exception may be pending.
bool readCallbackArgument(JNIEnv* env, zq::bridge::ThunkArgumentReader& reader, CallbackParameter* p,
                          jobject* value);

// Writes value back into the caller's storage when p is written back: value is the Java
// method's result for the last parameter, the holder (or the argument itself) for the
// others. A failed conversion leaves its exception pending.
void writeCallbackArgument(JNIEnv* env, const CallbackParameter& p, jobject value, bool isResult);

}  // namespace nativeinvoke
