// Test natives for SafeArrayTest: the array conversions called directly, SAFEARRAYs made
// and shown from the native side, and the message boxes the conversions showed.
#include <windows.h>
#include <jni.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <zq/jni/array_elements.h>
#include <zq/jni/local_ref.h>
#include <zq/jni/utf_chars.h>
#include <zq/safearray.h>
#include <zqplat/testing.h>

#include <nativeinvoke/safearray_conversion.h>
#include "convert/variant_conversion.h"

namespace {

// The handle is the bare address, so 0 stands for no array in both directions.
SAFEARRAY* array(jlong address) { return reinterpret_cast<SAFEARRAY*>(static_cast<intptr_t>(address)); }
jlong address(SAFEARRAY* psa) { return static_cast<jlong>(reinterpret_cast<intptr_t>(psa)); }

std::string number(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", d);
    return text;
}

std::string ascii(BSTR s) {
    if (s == nullptr) return "null";
    std::string out = "'";
    for (UINT i = 0; i < SysStringLen(s); ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
    return out + "'";
}

// One cell of a known element type as text.
std::string cell(VARTYPE vt, const void* p) {
    // p is the address of the cell, not its value. For strings and interfaces the cell itself
    // holds a pointer, so p points to a pointer there.
    switch (vt) {
    case VT_I1: return std::to_string(*static_cast<const signed char*>(p));
    case VT_UI1: return std::to_string(*static_cast<const unsigned char*>(p));
    case VT_I2:
    // Shown as the raw number, so VARIANT_TRUE prints as -1 and a wrongly stored 1 can be told
    // from it.
    case VT_BOOL: return std::to_string(*static_cast<const SHORT*>(p));
    case VT_UI2: return std::to_string(*static_cast<const USHORT*>(p));
    case VT_I4:
    case VT_INT: return std::to_string(*static_cast<const LONG*>(p));
    case VT_UI4:
    case VT_UINT: return std::to_string(*static_cast<const ULONG*>(p));
    case VT_I8:
    // A currency prints as its stored integer, scaled by 10000: an amount of 1.5 shows as 15000.
    case VT_CY: return std::to_string(*static_cast<const LONGLONG*>(p));
    case VT_UI8: return std::to_string(*static_cast<const ULONGLONG*>(p));
    case VT_R4: return number(*static_cast<const float*>(p));
    case VT_R8:
    case VT_DATE: return number(*static_cast<const double*>(p));
    case VT_ERROR: {
        char text[16];
        std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(*static_cast<const SCODE*>(p)));
        return text;
    }
    case VT_BSTR: return ascii(*static_cast<const BSTR*>(p));
    case VT_DISPATCH:
    case VT_UNKNOWN: return *static_cast<IUnknown* const*>(p) != nullptr ? "obj" : "null";
    case VT_VARIANT: {
        const auto* v = static_cast<const VARIANT*>(p);
        if (v->vt == VT_EMPTY) return "0";
        // The value members of a VARIANT share one address, so that of llVal serves as the cell
        // for whichever type vt names. A LONG of 7 gives 3:7; a by-reference type has no case, so
        // VT_BYREF with VT_I4 gives 16387:?.
        return std::to_string(v->vt) + ":" + cell(v->vt, &v->llVal);
    }
    default: return "?";
    }
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_zq_braxonia_SafeArrayProbe_toSafeArray(JNIEnv* env, jclass, jobject javaArray,
                                                                   jobject descriptor, jint vt, jboolean flag,
                                                                   jlong existing) {
    return address(nativeinvoke::javaArrayToSafeArray(env, javaArray, descriptor, vt, flag, array(existing)));
}

JNIEXPORT jobject JNICALL Java_zq_braxonia_SafeArrayProbe_toJavaArray(JNIEnv* env, jclass, jlong psa, jint vt,
                                                                     jboolean flag, jclass elementClass,
                                                                     jobject descriptor) {
    return nativeinvoke::safeArrayToJavaArray(env, elementClass, descriptor, array(psa), vt, flag);
}

JNIEXPORT jobjectArray JNICALL Java_zq_braxonia_SafeArrayProbe_wrapInHolder(JNIEnv* env, jclass, jlong psa, jint vt,
                                                                           jboolean flag, jobject descriptor,
                                                                           jboolean noPointer) {
    SAFEARRAY* held = array(psa);
    // Two kinds of nothing can be tested: noPointer passes no pointer at all, while a psa of 0
    // passes a valid pointer to a null array.
    return nativeinvoke::wrapSafeArrayInHolder(env, descriptor, noPointer ? nullptr : &held, vt, flag);
}

// "vt [count@lower]... cells", the dimensions left-most first, the cells in memory order.
JNIEXPORT jstring JNICALL Java_zq_braxonia_SafeArrayProbe_describe(JNIEnv* env, jclass, jlong psa) {
    SAFEARRAY* a = array(psa);
    // Keeps this value if the array cannot tell its type; the text then starts with 0 and its
    // cells print as question marks.
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(a, &vt);
    std::string text = std::to_string(vt) + " ";
    ULONG cells = 1;
    // These calls number the dimensions from 1, left-most first, the reverse of the order in which
    // rgsabound stores them.
    for (UINT d = 1; d <= SafeArrayGetDim(a); ++d) {
        LONG lower = 0, upper = 0;
        SafeArrayGetLBound(a, d, &lower);
        SafeArrayGetUBound(a, d, &upper);
        // Both bounds are inclusive, so lower 3 and upper 4 give [2@3]. An empty dimension has its
        // upper bound one below the lower; the count is then 0 and no cell is read.
        text += "[" + std::to_string(upper - lower + 1) + "@" + std::to_string(lower) + "]";
        cells *= static_cast<ULONG>(upper - lower + 1);
    }
    zq::SafeArrayAccess access(a);
    // Memory order means the left-most index runs fastest: in an array of 2 by 3 the second cell
    // printed is the one whose first index is one higher. If access fails, the text ends after the
    // dimensions.
    for (ULONG i = 0; i < cells && SUCCEEDED(access.status()); ++i) {
        text += (i == 0 ? " " : ",") + cell(vt, access.data<BYTE>() + i * SafeArrayGetElemsize(a));
    }
    return env->NewStringUTF(text.c_str());
}

JNIEXPORT jlong JNICALL Java_zq_braxonia_SafeArrayProbe_create(JNIEnv* env, jclass, jint vt, jintArray counts,
                                                              jintArray lowers) {
    zq::jni::IntArrayElements n(env, counts);
    // Starts as zeros, so a null lowers gives lower bounds of 0. The length of counts sets the
    // number of dimensions, and lowers must have at least as many entries or GetIntArrayRegion
    // throws.
    std::vector<jint> lower(static_cast<size_t>(env->GetArrayLength(counts)));
    if (lowers != nullptr) env->GetIntArrayRegion(lowers, 0, static_cast<jsize>(lower.size()), lower.data());
    std::vector<SAFEARRAYBOUND> bounds;
    for (size_t i = 0; i < lower.size(); ++i) bounds.push_back({static_cast<ULONG>(n[i]), lower[i]});
    return address(SafeArrayCreate(static_cast<VARTYPE>(vt), static_cast<UINT>(bounds.size()), bounds.data()));
}

// Cell at indices (left-most dimension first) of a numeric, date, error or string array.
JNIEXPORT void JNICALL Java_zq_braxonia_SafeArrayProbe_put(JNIEnv* env, jclass, jlong psa, jintArray indices,
                                                          jdouble value, jstring text) {
    zq::jni::IntArrayElements at(env, indices);
    // The array call reads one index per dimension from this, so the test must pass that many.
    // They are real indices, counted from each lower bound and not from 0.
    std::vector<LONG> index(at.get(), at.get() + env->GetArrayLength(indices));
    VARTYPE vt = VT_EMPTY;
    SafeArrayGetVartype(array(psa), &vt);
    if (vt == VT_BSTR) {
        std::u16string units;
        zq::jni::UtfChars chars(env, text);
        // Each byte becomes one UTF-16 unit, which is right for ASCII text.
        for (const char* c = chars.c_str(); *c; ++c) units += static_cast<char16_t>(*c);
        BSTR s = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(units.data()), static_cast<UINT>(units.size()));
        SafeArrayPutElement(array(psa), index.data(), s);  // the array keeps its own copy
        SysFreeString(s);
        return;
    }
    BYTE bits[8] = {};
    // Drops the fraction toward zero, so 2.9 is stored as 2 in an integer cell.
    auto whole = static_cast<LONGLONG>(value);
    switch (vt) {
    case VT_R4: *reinterpret_cast<float*>(bits) = static_cast<float>(value); break;
    case VT_R8:
    case VT_DATE: *reinterpret_cast<double*>(bits) = value; break;
    // For a SHORT, -2 becomes FE FF and six more FF bytes; the array copies the first two, which
    // again read as -2. So one copy serves integer cells of each width.
    default: std::memcpy(bits, &whole, sizeof whole); break;  // little-endian: the low bytes
    }
    // Numbers are passed by address, unlike the BSTR above, which is passed itself. The array
    // copies only as many bytes as its element size.
    SafeArrayPutElement(array(psa), index.data(), bits);
}

JNIEXPORT void JNICALL Java_zq_braxonia_SafeArrayProbe_destroy(JNIEnv*, jclass, jlong psa) {
    SafeArrayDestroy(array(psa));
}

// A VARIANT of v's type whose reference already points to existing, converted from v; the
// array the reference then holds.
JNIEXPORT jlong JNICALL Java_zq_braxonia_SafeArrayProbe_intoReference(JNIEnv* env, jclass, jobject v,
                                                                     jlong existing) {
    SAFEARRAY* held = array(existing);
    VARIANT target;
    VariantInit(&target);
    target.vt = static_cast<VARTYPE>(env->GetIntField(v, env->GetFieldID(env->GetObjectClass(v), "vt", "I")));
    // The reference leads to the local variable, so an array the conversion puts there can be read
    // from held afterwards. The vt taken from v has to be an array by reference for pparray to be
    // the member in use.
    target.pparray = &held;
    nativeinvoke::javaVariantToVariant(env, v, &target);
    return address(held);
}

// "caption|text" of each message box shown since the last call.
JNIEXPORT jobjectArray JNICALL Java_zq_braxonia_SafeArrayProbe_messageBoxes(JNIEnv* env, jclass) {
    // The list is copied before it is cleared, so each box is reported by one call only.
    std::vector<zqplat::ShownMessageBox> shown = zqplat::shownMessageBoxes();
    zqplat::clearShownMessageBoxes();
    zq::jni::LocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(shown.size()), stringClass.get(), nullptr);
    // A failed allocation leaves out null with a Java exception pending; the loop is then skipped
    // and the exception reaches the test.
    for (size_t i = 0; out != nullptr && i < shown.size(); ++i) {
        zq::jni::LocalRef<jstring> line(env, env->NewStringUTF((shown[i].caption + "|" + shown[i].text).c_str()));
        env->SetObjectArrayElement(out, static_cast<jsize>(i), line.get());
    }
    return out;
}

}  // extern "C"
