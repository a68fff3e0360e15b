// Test natives for RecordTest: the record conversions called directly, and record buffers
// read and made through C++ structures of the same shapes, so every offset the conversion
// uses is checked against the compiler's own layout.
#include <windows.h>
#include <jni.h>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>

#include <zq/jni/utf_chars.h>

#include "convert/record_conversion.h"
#include <nativeinvoke/safearray_conversion.h>

namespace {

// A jlong of 0 becomes a null pointer. Nothing checks the type: the caller must name the structure
// that really lies at the address.
template <typename T>
T* at(jlong address) {
    return reinterpret_cast<T*>(static_cast<intptr_t>(address));
}
jlong address(const void* p) { return static_cast<jlong>(reinterpret_cast<intptr_t>(p)); }

// The shapes of the Java record classes of RecordTest.
struct Mixed {
    // With 8-byte pointers the offsets are 0, 4, 8 and 16 and the size is 24, two bytes of padding
    // following a.
    SHORT a;
    LONG b;
    DOUBLE c;
    BSTR d;
};
struct Small {
    // One byte of padding puts b at offset 2 and makes the size 4, the step between elements in an
    // array of these.
    BYTE a;
    SHORT b;
};
// Every scalar kind, each behind a single byte so that its alignment shows.
struct Scalars {
    // The numbered bytes p1 to p15 carry no value of their own: a neighbour written at a wrong
    // offset or too wide can spill into them, and shown() prints them as pads.
    signed char i1;
    SHORT i2;
    BYTE ui1;
    USHORT ui2;
    BYTE p1;
    VARIANT_BOOL yes;
    VARIANT_BOOL no;
    BYTE p2;
    LONG i4;
    BYTE p3;
    ULONG ui4;
    BYTE p4;
    INT int_;
    BYTE p5;
    UINT uint_;
    BYTE p6;
    LONG void_;
    BYTE p7;
    HRESULT hr;
    BYTE p8;
    LONG empty;
    BYTE p9;
    FLOAT r4;
    BYTE p10;
    DOUBLE r8;
    BYTE p11;
    LONGLONG cy;
    BYTE p12;
    LONGLONG i8;
    BYTE p13;
    ULONGLONG ui8;
    BYTE p14;
    SCODE error;
    BYTE p15;
    DATE date;
};
// Every kind that owns what it points to, each behind a single byte.
struct Pointers {
    // With 8-byte pointers each pointer starts eight bytes after the byte before it. The byte p8,
    // the 4-byte inner aligned to 2, and p9 together fill exactly eight bytes with their padding,
    // so smalls follows eight bytes after p8.
    BYTE p0;
    BSTR text;
    BYTE p1;
    char* ansi;
    BYTE p2;
    WCHAR* wide;
    BYTE p3;
    IDispatch* disp;
    BYTE p4;
    IUnknown* unk;
    BYTE p5;
    IUnknown* user;
    BYTE p6;
    VARIANT any;
    BYTE p7;
    SAFEARRAY* ints;
    BYTE p8;
    Small inner;
    BYTE p9;
    SAFEARRAY* smalls;
};
// Refused kinds keep their room (an unknown VARTYPE has none); a user-defined type of
// another kind takes 8 NULL bytes.
struct Refused {
    BYTE a;
    DECIMAL dec;
    SHORT b;
    void* ptr;
    void* enumeration;
    BYTE c;
    SAFEARRAY* arr;
};
struct DateText {
    DATE when;
    BSTR text;
};
// An array field that may arrive in a holder.
struct Holder {
    BYTE a;
    SAFEARRAY* values;
};
// A record whose class declares no size: 36 bytes at first, grown for these fields.
struct Grown {
    // Six doubles need 48 bytes. The first 36 would hold four of them and half of the fifth, so
    // the buffer has to grow before d[4] is written.
    DOUBLE d[6];
};

// Ten significant digits without trailing zeros: 2.5 stays "2.5". A FLOAT is widened first, so
// 0.1f would show as 0.1000000015.
std::string number(double d) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", d);
    return text;
}
// Signed values must be cast to an unsigned type of their own width before the call; a negative
// 32-bit HRESULT would otherwise be sign-extended and show eight extra f digits.
std::string hex(unsigned long long v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", v);
    return text;
}
// A NULL BSTR gives null and an empty one gives two quotes, so a test can tell them apart. Units
// outside ASCII become a question mark.
std::string bstr(BSTR s) {
    if (s == nullptr) return "null";
    std::string out = "'";
    for (UINT i = 0; i < SysStringLen(s); ++i) out += s[i] < 0x80 ? static_cast<char>(s[i]) : '?';
    return out + "'";
}
std::string bytes(const char* s) {
    if (s == nullptr) return "null";
    std::string out = "'";
    // Read as unsigned char because plain char may be signed, and then a byte such as 0xE9 would
    // be negative and pass the ASCII test below. Here it is shown as \xe9.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        if (*p < 0x80) {
            out += static_cast<char>(*p);
        } else {
            char text[8];
            std::snprintf(text, sizeof text, "\\x%02x", *p);
            out += text;
        }
    }
    return out + "'";
}
std::string wide(const WCHAR* s) {
    if (s == nullptr) return "null";
    std::string out = "'";
    for (; *s; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
    return out + "'";
}
// Addresses differ from run to run, so only the presence of an object is shown.
std::string object(const void* p) { return p != nullptr ? "obj" : "null"; }
std::string small(const Small* s) {
    if (s == nullptr) return "null";
    return "{" + std::to_string(s->a) + "," + std::to_string(s->b) + "}";
}
// The prefix is the VARTYPE number, so a VT_I4 of 5 reads "3:5". For types other than these three
// the value is left unread and shown as a question mark.
std::string variant(const VARIANT* v) {
    if (v == nullptr) return "null";
    switch (v->vt) {
    case VT_EMPTY: return "empty";
    case VT_I4: return "3:" + std::to_string(v->lVal);
    case VT_BSTR: return "8:" + bstr(v->bstrVal);
    default: return std::to_string(v->vt) + ":?";
    }
}
// For arrays of LONG with one dimension: the count comes from the first bound alone and the
// elements are read straight from the data.
std::string ints(SAFEARRAY* psa) {
    if (psa == nullptr) return "null";
    std::string out = "[";
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
        out += (i ? "," : "") + std::to_string(static_cast<const LONG*>(psa->pvData)[i]);
    }
    return out + "]";
}
std::string smalls(SAFEARRAY* psa) {
    if (psa == nullptr) return "null";
    std::string out = "[";
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
        // Steps by sizeof(Small), so the array's element size must be that of the structure.
        out += (i ? "," : "") + small(static_cast<const Small*>(psa->pvData) + i);
    }
    return out + "]";
}

// The shape name alone decides which structure the buffer is read as, so it must be the one the
// buffer was made for. Apart from small, the known shapes need a buffer that is not null.
std::string shown(const std::string& shape, const BYTE* p) {
    if (shape == "mixed") {
        const auto* r = reinterpret_cast<const Mixed*>(p);
        return "a=" + std::to_string(r->a) + " b=" + std::to_string(r->b) + " c=" + number(r->c) + " d=" + bstr(r->d);
    }
    if (shape == "small") return small(reinterpret_cast<const Small*>(p));
    if (shape == "scalars") {
        const auto* r = reinterpret_cast<const Scalars*>(p);
        // In a buffer from make("scalars") these bytes are never set after the clearing, so pads
        // reads as fifteen zeros; another digit means something wrote beside its field.
        std::string pads;
        for (BYTE pad : {r->p1, r->p2, r->p3, r->p4, r->p5, r->p6, r->p7, r->p8, r->p9, r->p10, r->p11, r->p12,
                         r->p13, r->p14, r->p15}) {
            pads += std::to_string(pad);
        }
        // The flags are printed as raw 16-bit values, not as true or false, so a test sees exactly
        // which bits were stored.
        return "i1=" + std::to_string(r->i1) + " i2=" + std::to_string(r->i2) + " ui1=" + std::to_string(r->ui1) +
               " ui2=" + std::to_string(r->ui2) + " yes=" + hex(static_cast<USHORT>(r->yes)) +
               " no=" + hex(static_cast<USHORT>(r->no)) + " i4=" + std::to_string(r->i4) +
               " ui4=" + std::to_string(r->ui4) + " int=" + std::to_string(r->int_) +
               " uint=" + std::to_string(r->uint_) + " void=" + std::to_string(r->void_) + " hr=" + hex(
               static_cast<ULONG>(r->hr)) + " empty=" + std::to_string(r->empty) + " r4=" + number(r->r4) +
               " r8=" + number(r->r8) + " cy=" + std::to_string(r->cy) + " i8=" + std::to_string(r->i8) +
               " ui8=" + std::to_string(r->ui8) + " error=" + hex(static_cast<ULONG>(r->error)) +
               " date=" + number(r->date) + " pads=" + pads;
    }
    if (shape == "pointers") {
        const auto* r = reinterpret_cast<const Pointers*>(p);
        return "text=" + bstr(r->text) + " ansi=" + bytes(r->ansi) + " wide=" + wide(r->wide) +
               " disp=" + object(r->disp) + " unk=" + object(r->unk) + " user=" + object(r->user) +
               " any=" + variant(&r->any) + " ints=" + ints(r->ints) + " inner=" + small(&r->inner) +
               " smalls=" + smalls(r->smalls);
    }
    if (shape == "refused") {
        const auto* r = reinterpret_cast<const Refused*>(p);
        // Of the DECIMAL only the low 64 bits are shown.
        return "a=" + std::to_string(r->a) + " dec=" + hex(r->dec.Lo64) + " b=" + std::to_string(r->b) +
               " ptr=" + object(r->ptr) + " enumeration=" + object(r->enumeration) + " c=" + std::to_string(r->c) +
               " arr=" + object(r->arr);
    }
    if (shape == "datetext") {
        const auto* r = reinterpret_cast<const DateText*>(p);
        return "when=" + number(r->when) + " text=" + bstr(r->text);
    }
    if (shape == "holder") {
        const auto* r = reinterpret_cast<const Holder*>(p);
        std::string out = "a=" + std::to_string(r->a) + " values=";
        if (r->values == nullptr) return out + "null";
        for (ULONG i = 0; i < r->values->rgsabound[0].cElements; ++i) {
            // The elements are read as VARIANTs whatever the array says of itself, so values must
            // hold VARIANTs. Two integers 5 and 6 read "3:5,3:6".
            out += (i ? "," : "") + variant(static_cast<const VARIANT*>(r->values->pvData) + i);
        }
        return out;
    }
    if (shape == "grown") {
        const auto* r = reinterpret_cast<const Grown*>(p);
        std::string out;
        // number() never returns an empty text, so an empty out marks the first element.
        for (double d : r->d) out += (out.empty() ? "" : ",") + number(d);
        return out;
    }
    return "unknown shape " + shape;
}

// The BSTR is a new allocation that belongs to the record or array it is stored in.
BSTR text(const char16_t* s) { return SysAllocString(reinterpret_cast<const OLECHAR*>(s)); }

// Comes from the task allocator, so RecordProbe_free can release it. Clearing the block also makes
// pointers NULL, VARIANTs VT_EMPTY and filler bytes zero, so make() sets only the fields that
// matter.
template <typename T>
T* newRecord() {
    auto* r = static_cast<T*>(CoTaskMemAlloc(sizeof(T)));
    std::memset(r, 0, sizeof(T));
    return r;
}

}  // namespace

extern "C" {

// The buffer goes to Java as a plain number and nothing here keeps track of it; show, bufferBytes
// and unpack take that number.
JNIEXPORT jlong JNICALL Java_zq_braxonia_RecordProbe_pack(JNIEnv* env, jclass, jobject record, jobject param,
                                                         jint flags) {
    return address(nativeinvoke::javaStructToRecord(env, record, param, flags));
}

JNIEXPORT void JNICALL Java_zq_braxonia_RecordProbe_unpack(JNIEnv* env, jclass, jobject record, jobject param,
                                                          jlong buffer, jint flags) {
    nativeinvoke::recordToJavaStruct(env, record, param, at<void>(buffer), flags);
}

// Frees the block alone, not the strings, interfaces or arrays its fields point to.
JNIEXPORT void JNICALL Java_zq_braxonia_RecordProbe_free(JNIEnv*, jclass, jlong buffer) {
    CoTaskMemFree(at<void>(buffer));
}

// The task allocator is malloc in the Linux build: the block's usable size.
JNIEXPORT jlong JNICALL Java_zq_braxonia_RecordProbe_bufferBytes(JNIEnv*, jclass, jlong buffer) {
    // The usable size may be larger than what was asked for, so it is a lower bound on the room,
    // not the record's exact size.
    return static_cast<jlong>(malloc_usable_size(at<void>(buffer)));
}

JNIEXPORT jstring JNICALL Java_zq_braxonia_RecordProbe_show(JNIEnv* env, jclass, jstring shape, jlong buffer) {
    zq::jni::UtfChars name(env, shape);
    // The renderers replace non-ASCII text, so the bytes given to NewStringUTF are plain ASCII.
    return env->NewStringUTF(shown(name.c_str(), at<BYTE>(buffer)).c_str());
}

// A buffer of a shape made the way a COM callee makes it.
JNIEXPORT jlong JNICALL Java_zq_braxonia_RecordProbe_make(JNIEnv* env, jclass, jstring shape) {
    zq::jni::UtfChars name(env, shape);
    std::string s = name.c_str();
    if (s == "scalars") {
        auto* r = newRecord<Scalars>();
        r->i1 = -1;
        // Above 127, so reading it as a signed byte would give -56; likewise 65535 in ui2 would
        // turn into -1.
        r->ui1 = 200;
        r->i2 = -2;
        r->ui2 = 65535;
        r->yes = static_cast<VARIANT_BOOL>(0x0001);  // the low byte decides
        // Nonzero as a whole but with a zero low byte, so a test of all 16 bits would wrongly call
        // it true.
        r->no = static_cast<VARIANT_BOOL>(0x0100);
        r->i4 = -4;
        r->ui4 = 0xFFFFFFFFu;
        r->hr = static_cast<HRESULT>(0x80004005u);
        r->r8 = 2.5;
        r->error = static_cast<SCODE>(0x9ABCDEF0u);
        r->date = 25570;
        return address(r);
    }
    if (s == "pointers") {
        auto* r = newRecord<Pointers>();  // NULL strings, interfaces and arrays
        r->any.vt = VT_BSTR;
        r->any.bstrVal = text(u"in a VARIANT");
        r->ints = SafeArrayCreateVector(VT_I4, 0, 2);
        // Only the second of the two elements is set, so a reader that mixes up the positions is
        // noticed.
        static_cast<LONG*>(r->ints->pvData)[1] = 7;
        r->inner.a = 9;
        r->inner.b = -9;
        return address(r);
    }
    if (s == "plane") {
        auto* r = newRecord<Pointers>();  // a two-dimensional array where one dimension is declared
        // Both dimensions have two elements from index 0, so the order of the bounds makes no
        // difference.
        SAFEARRAYBOUND bounds[2] = {{2, 0}, {2, 0}};
        r->ints = SafeArrayCreate(VT_I4, 2, bounds);
        // text lies ahead of ints in the structure, so a conversion going in field order has
        // already met this string when it reaches the array.
        r->text = text(u"before");
        return address(r);
    }
    if (s == "mixed") {
        auto* r = newRecord<Mixed>();
        r->a = 1;
        return address(r);  // a NULL BSTR
    }
    // An unknown name gives a null address, which must not be passed on to show.
    return 0;
}

JNIEXPORT jlong JNICALL Java_zq_braxonia_RecordProbe_toSafeArray(JNIEnv* env, jclass, jobject records,
                                                                jobject param, jint vt) {
    return address(nativeinvoke::javaArrayToSafeArray(env, records, param, vt, true, nullptr));
}

JNIEXPORT jobject JNICALL Java_zq_braxonia_RecordProbe_toJavaArray(JNIEnv* env, jclass, jlong psa, jobject param,
                                                                  jint vt) {
    return nativeinvoke::safeArrayToJavaArray(env, nullptr, param, at<SAFEARRAY>(psa), vt, true);
}

// "count@lower size=n" and each element as its shape, or "fFeatures" when asked.
JNIEXPORT jstring JNICALL Java_zq_braxonia_RecordProbe_showArray(JNIEnv* env, jclass, jstring shape, jlong array) {
    // The count and lower bound come from the first stored bound only. For makeArray(2, 1) with
    // 8-byte pointers the text begins "2@3 size=24 dims=1".
    zq::jni::UtfChars name(env, shape);
    SAFEARRAY* psa = at<SAFEARRAY>(array);
    std::string out = std::to_string(psa->rgsabound[0].cElements) + "@" + std::to_string(psa->rgsabound[0].lLbound) +
                      " size=" + std::to_string(SafeArrayGetElemsize(psa)) + " dims=" +
                      std::to_string(SafeArrayGetDim(psa)) + " features=" + hex(psa->fFeatures);
    for (ULONG i = 0; i < psa->rgsabound[0].cElements; ++i) {
        // Steps by the array's own element size, not that of the named shape, so a wrong
        // cbElements shows up as garbled elements.
        out += " " + shown(name.c_str(), static_cast<const BYTE*>(psa->pvData) + i * psa->cbElements);
    }
    return env->NewStringUTF(out.c_str());
}

// A SAFEARRAY of Mixed images made natively, of one or two dimensions, each with a BSTR.
JNIEXPORT jlong JNICALL Java_zq_braxonia_RecordProbe_makeArray(JNIEnv*, jclass, jint count, jint dims) {
    SAFEARRAY* psa = nullptr;
    // The order matters: the descriptor comes first, then the element size and bounds, because
    // SafeArrayAllocData works out the size of the data from them.
    SafeArrayAllocDescriptor(static_cast<UINT>(dims), &psa);
    psa->cbElements = sizeof(Mixed);
    // Every dimension gets count elements from index 3, so a conversion that assumes a lower bound
    // of 0 is noticed.
    for (int d = 0; d < dims; ++d) psa->rgsabound[d] = {static_cast<ULONG>(count), 3};
    SafeArrayAllocData(psa);
    auto* images = static_cast<Mixed*>(psa->pvData);
    // Fills the first count images in memory order. For a count of 2 they hold a = 0, c = 0.5,
    // "even" and a = 1, c = 1.5, "odd"; with two dimensions there are four images and the loop
    // reaches the first two.
    for (int i = 0; i < count; ++i) {
        images[i].a = static_cast<SHORT>(i);
        images[i].c = i + 0.5;
        images[i].d = text(i % 2 == 0 ? u"even" : u"odd");
    }
    return address(psa);
}

// Releases the descriptor together with its data, so the number Java holds is no longer valid
// afterwards.
JNIEXPORT void JNICALL Java_zq_braxonia_RecordProbe_destroy(JNIEnv*, jclass, jlong psa) {
    SafeArrayDestroy(at<SAFEARRAY>(psa));
}

}  // extern "C"
