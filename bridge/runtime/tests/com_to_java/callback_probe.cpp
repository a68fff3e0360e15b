// Test natives for ComToJavaTest: a C++ COM client that holds a Java object as a native
// object and calls it through a custom interface, the built-in IDispatch and the
// connection-point interfaces, from the calling thread or from several native threads.
// Each call reports what the client sees as text.
#include <windows.h>
#include <olectl.h>
#include <jni.h>

#include <atomic>
#include <memory>
#include <cstdio>
#include <cstring>
#include <string>
#include <sstream>
#include <thread>
#include <vector>

#include <zq/jni/utf_chars.h>
#include <zqplat/testing.h>

#include "dispatch_text.h"
#include "counted_unknown.h"

namespace {

// Java holds native pointers as jlong. The cast takes no reference, so the result is only borrowed
// and is valid as long as the Java side keeps its own reference.
IUnknown* object(jlong address) { return reinterpret_cast<IUnknown*>(static_cast<intptr_t>(address)); }

// Calls entry `slot` of the object's table with the arguments as the Windows x64
// convention passes them.
template <typename... A>
HRESULT callSlot(jlong address, int slot, A... args) {
    IUnknown* target = object(address);
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, A...);
    // A COM object starts with a pointer to its method table, so the object's address is read as a
    // pointer to a table of entry addresses. Slots 0 to 2 are those of IUnknown, so an interface's
    // own methods start at slot 3.
    auto table = *reinterpret_cast<void* const* const*>(target);
    // The function type is built from the deduced argument types, so the casts at each call site
    // decide width and register class. It is not variadic, so a float stays a float instead of
    // being widened to double. The object itself goes first, as the hidden this argument.
    return reinterpret_cast<Fn>(table[slot])(target, args...);
}

using zq::calltext::describe;
using zq::calltext::hex;
using zq::calltext::narrow;
using zq::calltext::number;

jstring text(JNIEnv* env, const std::string& s) { return env->NewStringUTF(s.c_str()); }

// The literals are char16_t, so each character is one 16-bit unit whatever the width of wchar_t on
// the platform. The caller owns the result and either frees it or hands it over through an [in,
// out] argument.
BSTR taskBstr(const char16_t* s) { return SysAllocString(reinterpret_cast<const OLECHAR*>(s)); }

// The count is in elements and has to include the terminator: "olda" is copied with 5, four
// letters and the NUL. The block comes from the task allocator because a callee that replaces an
// [in, out] text frees the old one with CoTaskMemFree.
template <typename T>
T* taskCopy(const T* s, size_t count) {
    auto* out = static_cast<T*>(CoTaskMemAlloc(count * sizeof(T)));
    std::memcpy(out, s, count * sizeof(T));
    return out;
}

// These objects have static storage, so their addresses stay fixed and the natives can tell by
// pointer comparison which object came back from Java. Their counts carry over from one call to
// the next, which is what the references native reads.
CountedUnknown dispatchObject{IID_IDispatch};
CountedUnknown unknownObject;
CountedUnknown inOutObject;
const IID kIidCustom = {0x6d1b2c3d, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
CountedUnknown customObject{kIidCustom};

// Records every event a Java source fires: IUnknown, then Changed(LONG, BSTR) at slot 3.
class Sink final : public IUnknown {
public:
    // The pointer and the reference are given out first and taken back in the comma expression
    // when the identifier is not supported. The count is then unchanged and the out pointer null,
    // as E_NOINTERFACE requires.
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        *out = this;
        AddRef();
        return riid == IID_IUnknown || riid == kEvents ? S_OK : (*out = nullptr, Release(), E_NOINTERFACE);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Nothing is deleted at zero, since the sinks are static. The count starts at 1 for the object
    // itself, so any value above 1 is a reference held by someone else.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // As the first virtual method after the three of IUnknown this lands in slot 3, and a virtual
    // method declared before it would move it. The BSTR stays the caller's. Changed(5, "x")
    // appends "5:x;" to the record.
    virtual HRESULT STDMETHODCALLTYPE Changed(LONG value, BSTR what) {
        events += std::to_string(value) + ":" + narrow(what) + ";";
        return S_OK;
    }
    static const IID kEvents;
    std::atomic<ULONG> refs{1};
    std::string events;
};
const IID Sink::kEvents = {0x7e1b2c3d, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
Sink sinks[2];

// A C++ event source with one connection point for Sink::kEvents; Java listens to it.
class Source final : public IConnectionPointContainer, public IConnectionPoint {
public:
    // The class has two bases, each with an IUnknown part at its own address. IUnknown is answered
    // through the container base each time, so that two queries for it give the same pointer; COM
    // compares objects by that pointer.
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IConnectionPointContainer) {
            *out = static_cast<IConnectionPointContainer*>(this);
        } else if (riid == IID_IConnectionPoint) {
            *out = static_cast<IConnectionPoint*>(this);
        } else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    // This one override serves both bases, so references taken through the container and through
    // the connection point add up in a single count.
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHODIMP FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        *point = nullptr;
        if (riid != Sink::kEvents) return CONNECT_E_NOCONNECTION;
        *point = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP GetConnectionInterface(IID* iid) override {
        *iid = Sink::kEvents;
        return S_OK;
    }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** c) override {
        *c = this;
        AddRef();
        return S_OK;
    }
    // The reference from QueryInterface goes into the list and stays there until Unadvise. The
    // cookie is the list size after the insertion plus 100, so the first listener gets 101 and the
    // second 102.
    STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override {
        IUnknown* events = nullptr;
        if (FAILED(sink->QueryInterface(Sink::kEvents, reinterpret_cast<void**>(&events)))) return CONNECT_E_CANNOTCONNECT;
        listeners.push_back(events);
        *cookie = static_cast<DWORD>(listeners.size() + 100);
        return S_OK;
    }
    STDMETHODIMP Unadvise(DWORD cookie) override {
        // This undoes the numbering of Advise: cookie 102 gives index 1. A cookie below 101 wraps
        // around to a huge unsigned number, so the next line checks the cookie itself as well as
        // the index before the list is touched.
        size_t i = cookie - 101;
        if (cookie < 101 || i >= listeners.size() || listeners[i] == nullptr) return CONNECT_E_NOCONNECTION;
        listeners[i]->Release();
        // The entry is cleared, not erased, because erasing would shift the later listeners and
        // make their cookies point at the wrong entry. A second Unadvise with the same cookie
        // finds null and gets CONNECT_E_NOCONNECTION.
        listeners[i] = nullptr;
        return S_OK;
    }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return E_NOTIMPL; }

    std::atomic<ULONG> refs{1};
    std::vector<IUnknown*> listeners;
};
Source source;

}  // namespace

extern "C" {

// Slot 7: every integer kind by value, an [out, retval] LONG.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_integers(JNIEnv* env, jclass, jlong t) {
    // The preset value shows up in the report when the callee never writes its result.
    LONG r = 7777;
    // Several values lie beyond the signed range of their width, so a wrong sign extension becomes
    // visible: 60000 read as a signed 16-bit number would be -5536, and 1 << 63 read as signed
    // would be negative.
    HRESULT hr = callSlot(t, 7, static_cast<CHAR>(-15), static_cast<BYTE>(200), static_cast<SHORT>(-2),
                          static_cast<USHORT>(60000), static_cast<LONG>(-3), static_cast<ULONG>(4000000000u),
                          static_cast<INT>(-5), static_cast<UINT>(6), static_cast<LONGLONG>(-(1LL << 40)),
                          static_cast<ULONGLONG>(1ULL << 63), static_cast<LONGLONG>(123456),
                          static_cast<VARIANT_BOOL>(VARIANT_TRUE), static_cast<SCODE>(0x80070005),
                          static_cast<HRESULT>(0x8000FFFF), reinterpret_cast<void*>(0x123456789), &r);
    return text(env, hex(static_cast<uint32_t>(hr)) + " r=" + std::to_string(r));
}

// Slot 8: floating-point arguments in registers (the first three) and on the stack.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_reals(JNIEnv* env, jclass, jlong t) {
    double r = 0;
    // The object pointer takes the first of the four register positions, which leaves three for
    // 1.5f, 2.25 and the date. -3.5f and 1e300 then go on the stack. 1e300 does not fit a float,
    // so reading it at the wrong width cannot give the right value.
    HRESULT hr = callSlot(t, 8, 1.5f, 2.25, static_cast<DATE>(36526.5), -3.5f, 1e300, &r);
    return text(env, hex(static_cast<uint32_t>(hr)) + " r=" + number(r));
}

// Slot 9: texts by value and a BSTR result; the caller's texts must stay as they were.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_strings(JNIEnv* env, jclass, jlong t) {
    // The count of live blocks is taken before the first allocation and compared after the last
    // free. A "leaked" of 0 means the call left as many blocks as it found, a positive number that
    // some remained, a negative one that too many were freed.
    long live = zqplat::liveTaskMemoryBlocks();
    BSTR b = taskBstr(u"b\u00e9");
    char ansi[] = "ansi";
    char16_t wide[] = u"wide";
    BSTR r = reinterpret_cast<BSTR>(0x10);  // not read: set to NULL before the call
    HRESULT hr = callSlot(t, 9, b, ansi, reinterpret_cast<LPWSTR>(wide), static_cast<BSTR>(nullptr), &r);
    std::string out = hex(static_cast<uint32_t>(hr)) + " r=" + narrow(r);
    // The text has two units, and 0xE9 is the second one. Checking the length and that unit shows
    // whether the callee changed a text it was only lent.
    out += std::string(" kept=") + (SysStringLen(b) == 2 && b[1] == 0xE9 ? "yes" : "no");
    SysFreeString(r);
    SysFreeString(b);
    return text(env, out + " leaked=" + std::to_string(zqplat::liveTaskMemoryBlocks() - live));
}

// Slot 10: primitives by reference ([in, out], [out], [in] only, VT_VOID as [out]).
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_byRef(JNIEnv* env, jclass, jlong t) {
    BYTE b = 5;
    SHORT s = -6;
    LONG l = 7;
    LONGLONG ll = 8;
    float f = 1.5f;
    double d = 2.5;
    VARIANT_BOOL vb = VARIANT_FALSE;
    SCODE e = static_cast<SCODE>(0x80004005);
    DATE dt = 36526;
    // The three starting values differ, so the report tells a slot that was written from one that
    // was left alone. inOnly should still read 11 afterwards if the callee treats it as input
    // only.
    LONG outOnly = -1, inOnly = 11, voidOut = 0;
    HRESULT hr = callSlot(t, 10, &b, &s, &l, &ll, &f, &d, &vb, &e, &dt, &outOnly, &inOnly, &voidOut);
    return text(env, hex(static_cast<uint32_t>(hr)) + " " + std::to_string(b) + " " + std::to_string(s) + " " +
                         std::to_string(l) + " " + std::to_string(ll) + " " + number(f) + " " + number(d) + " " +
                         std::to_string(vb) + " " + hex(static_cast<uint32_t>(e)) + " " + number(dt) + " " +
                         std::to_string(outOnly) + " " + std::to_string(inOnly) + " " + std::to_string(voidOut));
}

// Slot 11: texts by reference. [in, out] ones are handed over and replaced, the [out] one
// is never read, the [in] one stays the caller's.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_byRefStrings(JNIEnv* env, jclass, jlong t) {
    long live = zqplat::liveTaskMemoryBlocks();
    BSTR io = taskBstr(u"old");
    char* ansi = taskCopy("olda", 5);
    auto* wide = reinterpret_cast<LPWSTR>(taskCopy(u"oldw", 5));
    BSTR out = reinterpret_cast<BSTR>(0x10);
    BSTR in = taskBstr(u"keep");
    // Each argument is the address of the caller's pointer, so the callee can put a different
    // block there. The code below therefore reads and frees through the variables and keeps no
    // copy of the old pointers, which may be gone after the call.
    HRESULT hr = callSlot(t, 11, &io, &ansi, &wide, &out, &in);
    std::string seen = hex(static_cast<uint32_t>(hr)) + " " + narrow(io) + " " + (ansi ? ansi : "null") + " " +
                       narrow(wide) + " " + narrow(out) + " " + narrow(in);
    SysFreeString(io);
    CoTaskMemFree(ansi);
    CoTaskMemFree(wide);
    SysFreeString(out);
    SysFreeString(in);
    return text(env, seen + " leaked=" + std::to_string(zqplat::liveTaskMemoryBlocks() - live));
}

// Slot 12: VARIANTs by value, [in, out], [out], [in] by reference, and as the result.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_variants(JNIEnv* env, jclass, jlong t) {
    long live = zqplat::liveTaskMemoryBlocks();
    VARIANT v, io, out, in, r;
    V_VT(&v) = VT_I4;
    V_I4(&v) = 7;
    V_VT(&io) = VT_BSTR;
    V_BSTR(&io) = taskBstr(u"io");
    V_VT(&out) = 0x7777;  // not read: an [out] VARIANT holds nothing yet
    V_VT(&in) = VT_BSTR;
    V_BSTR(&in) = taskBstr(u"in");
    V_VT(&r) = 0x7777;
    // A VARIANT is larger than 8 bytes, and the Windows x64 convention passes such a structure by
    // value as a pointer to the caller's storage. So &v is the by-value argument, though it looks
    // like the by-reference ones after it.
    HRESULT hr = callSlot(t, 12, &v, &io, &out, &in, &r);
    std::string seen = hex(static_cast<uint32_t>(hr)) + " " + describe(v) + " " + describe(io) + " " + describe(out) +
                       " " + describe(in) + " " + describe(r);
    // VariantClear goes by the type each VARIANT has now, so it frees what the callee stored in
    // io, out and r as well as the untouched input text. It has to come after the report has read
    // them.
    for (VARIANT* each : {&v, &io, &out, &in, &r}) VariantClear(each);
    return text(env, seen + " leaked=" + std::to_string(zqplat::liveTaskMemoryBlocks() - live));
}

// Slot 13: interfaces by value, [in, out], [out] and as the result.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_interfaces(JNIEnv* env, jclass, jlong t) {
    IUnknown* io = &inOutObject;
    // The count rises here because an [in, out] interface belongs to the callee, which releases
    // the old one when it stores another. Without this reference that release would take the
    // object's own, and the references native would show a count of -1 for it.
    inOutObject.AddRef();  // the caller's reference, handed over
    IUnknown* out = reinterpret_cast<IUnknown*>(0x10);
    IUnknown* r = reinterpret_cast<IUnknown*>(0x10);
    HRESULT hr = callSlot(t, 13, static_cast<IUnknown*>(&dispatchObject), static_cast<IUnknown*>(&unknownObject), &io,
                          &out, &r);
    std::string seen = hex(static_cast<uint32_t>(hr)) + std::string(" io=") +
                       (io == nullptr ? "null" : io == &unknownObject ? "unknown" : "?") +
                       " out=" + (out == &unknownObject ? "unknown" : "?") + " r=" + (r == &dispatchObject ? "dispatch" : "?");
    if (io != nullptr) io->Release();
    // The preset 0x10 is not an object. It is still there if the call failed before writing its
    // results, so only a pointer that was really stored may be released.
    if (out != nullptr && out != reinterpret_cast<IUnknown*>(0x10)) out->Release();
    if (r != nullptr && r != reinterpret_cast<IUnknown*>(0x10)) r->Release();
    return text(env, seen);
}

// The references the objects of slot 13 and 14 hold beyond their own.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_references(JNIEnv* env, jclass) {
    // One is taken off each count for the object's own starting reference, so 0 means that no
    // reference is left over from the calls.
    return text(env, std::to_string(dispatchObject.refs - 1) + " " + std::to_string(unknownObject.refs - 1) + " " +
                         std::to_string(inOutObject.refs - 1) + " " + std::to_string(customObject.refs - 1));
}

// Slot 14: a user-defined interface by value and as the result, and a user-defined type
// that is no interface.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_userDefined(JNIEnv* env, jclass, jlong t) {
    IUnknown* r = reinterpret_cast<IUnknown*>(0x10);
    // The 8-byte zero fills the position of the argument that is no interface. Every argument
    // takes one 8-byte position, so the result pointer stays in the third place after the object.
    HRESULT hr = callSlot(t, 14, static_cast<IUnknown*>(&customObject), int64_t{0}, &r);
    std::string seen = hex(static_cast<uint32_t>(hr)) + " r=" + (r == &customObject ? "custom" : r == nullptr ? "null" : "?");
    if (r == &customObject) r->Release();
    return text(env, seen);
}

static SAFEARRAY* longs(std::initializer_list<LONG> values) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(values.size()));
    LONG i = 0;
    for (LONG v : values) {
        // The array copies the value, so the address of a loop variable is enough. For a BSTR or
        // an interface the pointer itself is passed instead of its address, as the arrays and
        // referenceArrays natives do.
        SafeArrayPutElement(psa, &i, &v);
        ++i;
    }
    return psa;
}

static std::string describeArray(SAFEARRAY* psa) {
    if (psa == nullptr) return "null";
    VARTYPE vt = 0;
    SafeArrayGetVartype(psa, &vt);
    // These starting bounds describe an empty range, so an array without elements gives "[]". The
    // values 1, 2, 3 of type VT_I4 give "[1,2,3]". Elements of a type not handled below leave only
    // their commas.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(psa, 1, &lower);
    SafeArrayGetUBound(psa, 1, &upper);
    std::string out = "[";
    for (LONG i = lower; i <= upper; ++i) {
        if (i > lower) out += ",";
        if (vt == VT_I4) {
            LONG v = 0;
            SafeArrayGetElement(psa, &i, &v);
            out += std::to_string(v);
        } else if (vt == VT_R8) {
            double v = 0;
            SafeArrayGetElement(psa, &i, &v);
            out += number(v);
        } else if (vt == VT_BSTR) {
            BSTR v = nullptr;
            SafeArrayGetElement(psa, &i, &v);
            out += narrow(v);
            // SafeArrayGetElement hands out a copy of the string, which the reader has to free.
            // The array keeps its own.
            SysFreeString(v);
        }
    }
    return out + "]";
}

// Slot 15: SAFEARRAYs by value, [in, out], [out] and as the result.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_arrays(JNIEnv* env, jclass, jlong t) {
    long live = zqplat::liveTaskMemoryBlocks();
    SAFEARRAY* in = longs({1, 2, 3});
    SAFEARRAY* io = SafeArrayCreateVector(VT_BSTR, 0, 2);
    for (LONG i = 0; i < 2; ++i) {
        BSTR each = taskBstr(i == 0 ? u"a" : u"b");
        // The array stores a copy of the string, so the local one is freed right after and is not
        // part of what SafeArrayDestroy frees later.
        SafeArrayPutElement(io, &i, each);
        SysFreeString(each);
    }
    SAFEARRAY* out = reinterpret_cast<SAFEARRAY*>(0x10);
    SAFEARRAY* r = reinterpret_cast<SAFEARRAY*>(0x10);
    HRESULT hr = callSlot(t, 15, in, &io, &out, &r);
    std::string seen = hex(static_cast<uint32_t>(hr)) + " " + describeArray(in) + " " + describeArray(io) + " " + describeArray(out) +
                       " " + describeArray(r);
    // The array passed by value is still the caller's and is destroyed with the others. io, out
    // and r are destroyed as they stand after the call, and a preset pointer that was never
    // replaced is left out.
    for (SAFEARRAY* each : {in, io, out, r}) {
        if (each != nullptr && each != reinterpret_cast<SAFEARRAY*>(0x10)) SafeArrayDestroy(each);
    }
    return text(env, seen + " leaked=" + std::to_string(zqplat::liveTaskMemoryBlocks() - live));
}

// Slot 22: [in] arrays of interfaces and of VARIANTs, by value and by reference: the caller's
// arrays keep every element (the conversion takes over the elements of the copy it reads).
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_referenceArrays(JNIEnv* env, jclass, jlong t) {
    SAFEARRAY* objects = SafeArrayCreateVector(VT_UNKNOWN, 0, 2);
    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    IUnknown* object = &unknownObject;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // The VARIANT borrows this pointer without AddRef, so it must not be cleared. The array takes
    // a reference of its own when the VARIANT is put into it.
    v.punkVal = &unknownObject;
    for (LONG i = 0; i < 2; ++i) SafeArrayPutElement(objects, &i, object);
    LONG first = 0;
    SafeArrayPutElement(variants, &first, &v);
    HRESULT hr = callSlot(t, 22, objects, &variants);
    // The full count is 3: two elements of the interface array and one of the VARIANT array. Less
    // means that the callee took an element out of an array that was only lent to it.
    int kept = 0;
    for (LONG i = 0; i < 2; ++i) {
        IUnknown* e = nullptr;
        SafeArrayGetElement(objects, &i, &e);
        if (e == &unknownObject) ++kept;
        // Reading an element adds a reference, which is given back here. For the VARIANT element
        // VariantClear does the same, so reading leaves the object's count as it was.
        if (e != nullptr) e->Release();
    }
    VARIANT got;
    VariantInit(&got);
    SafeArrayGetElement(variants, &first, &got);
    if (got.vt == VT_UNKNOWN && got.punkVal == &unknownObject) ++kept;
    VariantClear(&got);
    SafeArrayDestroy(objects);
    SafeArrayDestroy(variants);
    return text(env, hex(static_cast<uint32_t>(hr)) + " kept=" + std::to_string(kept));
}

// With natural alignment on x64 the fields lie at offsets 0, 4, 8 and 16 and the size is 24. The
// Java side has to describe the same layout, so reordering or retyping a field here changes what
// it reads.
struct Mixed {
    SHORT a;
    LONG b;
    double c;
    BSTR d;
};

static std::string describeRecord(const Mixed& m) {
    return "{" + std::to_string(m.a) + "," + std::to_string(m.b) + "," + number(m.c) + "," + narrow(m.d) + "}";
}

// Slot 21: a record by value (the caller keeps it) and one [in, out] by reference.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_records(JNIEnv* env, jclass, jlong t) {
    long live = zqplat::liveTaskMemoryBlocks();
    Mixed in{1, 2, 3.5, taskBstr(u"rec")};
    auto* io = static_cast<Mixed*>(CoTaskMemAlloc(sizeof(Mixed)));
    *io = Mixed{4, 5, 6.5, taskBstr(u"old")};
    // The block's address is kept to tell whether the callee wrote into the caller's block
    // ("same") or put another one in its place ("moved"). It is only compared after the call and
    // never followed.
    Mixed* held = io;
    // The record is larger than 8 bytes, so its address stands for the by-value argument. The [in,
    // out] one is the address of a pointer, which lets the callee replace the block.
    HRESULT hr = callSlot(t, 21, &in, &io);
    std::string seen = hex(static_cast<uint32_t>(hr)) + " " + describeRecord(in) + " " + (io != nullptr ? describeRecord(*io) : "null") +
                       (io == held ? " same" : " moved");
    SysFreeString(in.d);
    if (io != nullptr) SysFreeString(io->d);
    CoTaskMemFree(io);
    return text(env, seen + " leaked=" + std::to_string(zqplat::liveTaskMemoryBlocks() - live));
}

// Slot 16: a DECIMAL (refused), a VT_EMPTY (no slot), a VT_NULL (refused), then a LONG.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_refused(JNIEnv* env, jclass, jlong t) {
    DECIMAL d{};
    LONG r = 0;
    HRESULT hr = callSlot(t, 16, &d, int64_t{0}, static_cast<LONG>(41), &r);
    return text(env, hex(static_cast<uint32_t>(hr)) + " r=" + std::to_string(r));
}

// Slot `slot` without arguments.
JNIEXPORT jint JNICALL Java_zq_braxonia_CallbackProbe_nothing(JNIEnv*, jclass, jlong t, jint slot) {
    return callSlot(t, slot);
}

// Slot `slot` with (LONG a, [out, retval] LONG* r): "hr r".
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_oneLong(JNIEnv* env, jclass, jlong t, jint slot, jint a) {
    LONG r = -1;
    HRESULT hr = callSlot(t, slot, static_cast<LONG>(a), &r);
    return text(env, hex(static_cast<uint32_t>(hr)) + " r=" + std::to_string(r));
}

// Slot `slot` with (LONG a, [out, retval] BSTR* r) and the error information: "hr r source|description".
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_failing(JNIEnv* env, jclass, jlong t, jint slot, jint a) {
    // The preset tells a result that was never written ("untouched") from one set to null. It is
    // no BSTR, so it must be neither read as text nor freed.
    BSTR r = reinterpret_cast<BSTR>(0x10);
    HRESULT hr = callSlot(t, slot, static_cast<LONG>(a), &r);
    std::string seen = hex(static_cast<uint32_t>(hr)) + " r=" + (r == reinterpret_cast<BSTR>(0x10) ? "untouched" : narrow(r));
    if (r != reinterpret_cast<BSTR>(0x10)) SysFreeString(r);
    IErrorInfo* info = nullptr;
    // The error object belongs to the calling thread and GetErrorInfo removes it while reading. It
    // has to be fetched on the same thread, before another COM call there can replace it, and a
    // second read would find none.
    if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
        BSTR src = nullptr, desc = nullptr;
        info->GetSource(&src);
        info->GetDescription(&desc);
        seen += " " + narrow(src) + "|" + narrow(desc);
        SysFreeString(src);
        SysFreeString(desc);
        info->Release();
    } else {
        seen += " noinfo";
    }
    return text(env, seen);
}

// `threads` native threads call slot (LONG a, [out, retval] LONG* r) at once, a = thread
// index; "id:r" per thread, in thread order.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_race(JNIEnv* env, jclass, jlong t, jint slot, jint threads) {
    std::vector<std::thread> running;
    // The list has its full size before any thread starts, and each thread writes only the element
    // of its own index. So no lock is needed, and the report keeps thread order however the calls
    // interleave.
    std::vector<std::string> seen(static_cast<size_t>(threads));
    std::atomic<int> ready{0};
    for (int i = 0; i < threads; ++i) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run. Everything else is captured by reference and has to outlive them, which the joins
        // below ensure.
        running.emplace_back([&, i] {
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            // Each thread counts itself in once COM is ready and then waits for the rest, so that
            // thread start-up and CoInitializeEx do not spread the calls out. With 4 threads none
            // passes before the count is 4.
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            LONG r = -1;
            HRESULT hr = callSlot(t, slot, static_cast<LONG>(i), &r);
            seen[static_cast<size_t>(i)] = std::to_string(GetCurrentThreadId()) + ":" +
                                           (hr == S_OK ? std::to_string(r) : "hr=" + hex(static_cast<uint32_t>(hr)));
            CoUninitialize();
        });
    }
    for (std::thread& each : running) each.join();
    std::string out;
    for (const std::string& each : seen) out += each + " ";
    return text(env, out);
}

// --- IDispatch ---

// GetIDsOfNames for the names (one call with all of them): "hr id id ...".
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_idsOfNames(JNIEnv* env, jclass, jlong t, jobjectArray names) {
    jsize n = env->GetArrayLength(names);
    std::vector<std::u16string> texts;
    for (jsize i = 0; i < n; ++i) {
        auto s = static_cast<jstring>(env->GetObjectArrayElement(names, i));
        const jchar* chars = env->GetStringChars(s, nullptr);
        // The length is given explicitly because GetStringChars does not promise a terminating
        // NUL. The copy lets the JVM's characters be released at once.
        texts.emplace_back(reinterpret_cast<const char16_t*>(chars), env->GetStringLength(s));
        env->ReleaseStringChars(s, chars);
        // The reference is dropped in each round, so a long array of names does not fill up the
        // native's local reference table.
        env->DeleteLocalRef(s);
    }
    std::vector<LPOLESTR> pointers;
    // The pointers are taken only when the list of texts is complete. A growing vector moves its
    // strings, and a short string keeps its characters inside the object, so an earlier pointer
    // would dangle.
    for (auto& s : texts) pointers.push_back(reinterpret_cast<LPOLESTR>(s.data()));
    // The preset 12345 marks identifiers that the callee did not write. In GetIDsOfNames the first
    // name is the member and the others are names of its parameters.
    std::vector<DISPID> ids(static_cast<size_t>(n), 12345);
    auto* dispatch = reinterpret_cast<IDispatch*>(object(t));
    HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, pointers.data(), static_cast<UINT>(n), 0, ids.data());
    std::string out = hex(static_cast<uint32_t>(hr));
    for (DISPID id : ids) out += " " + std::to_string(id);
    return text(env, out);
}

// GetTypeInfoCount and GetTypeInfo: "hr count hr info".
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_typeInfo(JNIEnv* env, jclass, jlong t) {
    auto* dispatch = reinterpret_cast<IDispatch*>(object(t));
    UINT count = 99;
    HRESULT a = dispatch->GetTypeInfoCount(&count);
    // GetTypeInfo gets a non-null preset, so that "null" in the report can only come from the
    // callee clearing the pointer.
    ITypeInfo* info = reinterpret_cast<ITypeInfo*>(0x10);
    HRESULT b = dispatch->GetTypeInfo(0, 0, &info);
    return text(env, hex(static_cast<uint32_t>(a)) + " " + std::to_string(count) + " " + hex(static_cast<uint32_t>(b)) +
                         " " + (info == nullptr ? "null" : "?"));
}

// Replays IDispatch calls written as text, the form the script recorder writes:
//   invoke <name> flags=<wFlags> named=<dispid,...|->   then one line per rgvarg entry:
//   arg <vt in hex> <value>   (a VT_BYREF|VT_VARIANT entry is followed by "ref <vt> <value>")
// Each call goes through GetIDsOfNames and Invoke; per call one line comes back:
//   <name>: <hr> result=<vt:value> args=<vt:value,...> exc=<scode source|description>
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_replay(JNIEnv* env, jclass, jlong t, jstring recording) {
    zq::jni::UtfChars chars(env, recording);
    std::istringstream in(chars ? chars.c_str() : "");
    auto* dispatch = reinterpret_cast<IDispatch*>(object(t));
    std::string report, line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line.rfind("=> ", 0) != 0) lines.push_back(line);  // answers are the caller's
    }
    // By-reference VARIANTs point into this block until the call has been reported. Each block is
    // allocated separately, so its address stays the same when the list of blocks grows. It starts
    // zeroed, which makes the later SysFreeString of an unused bstr harmless.
    struct Storage {
        VARIANT pointed;  // what a by-reference entry points at
        LONG i4;
        BSTR bstr;
    };
    // A type without a case here is passed as VT_EMPTY. Numbers have to be well formed, since
    // std::stol and its relatives throw otherwise, and each byte of a text becomes one UTF-16
    // unit, which suits ASCII texts.
    auto parseValue = [](VARTYPE vt, const std::string& value, VARIANT* v) {
        V_VT(v) = vt;
        switch (vt) {
        case VT_I4: V_I4(v) = std::stol(value); break;
        case VT_I2: V_I2(v) = static_cast<SHORT>(std::stol(value)); break;
        case VT_R8: V_R8(v) = std::stod(value); break;
        case VT_BOOL: V_BOOL(v) = value == "true" ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_ERROR: V_ERROR(v) = static_cast<SCODE>(std::stoul(value, nullptr, 16)); break;
        case VT_BSTR: {
            std::u16string wide(value.begin(), value.end());
            V_BSTR(v) = taskBstr(wide.c_str());
            break;
        }
        default: V_VT(v) = VT_EMPTY; break;
        }
    };
    for (size_t at = 0; at < lines.size();) {
        std::istringstream head(lines[at++]);
        std::string word, name, flagsText, namedText;
        head >> word >> name >> flagsText >> namedText;
        // Both prefixes, "flags=" and "named=", are six characters long, so "flags=1" leaves "1".
        // The flags are read as a decimal number, while the types in the arg lines are
        // hexadecimal.
        WORD flags = static_cast<WORD>(std::stoul(flagsText.substr(6)));
        std::vector<DISPID> named;
        std::string namedList = namedText.substr(6);
        if (namedList != "-") {
            std::istringstream list(namedList);
            for (std::string id; std::getline(list, id, ',');) named.push_back(std::stol(id));
        }
        std::vector<VARIANT> args;
        std::vector<std::unique_ptr<Storage>> storage;
        while (at < lines.size() && lines[at].rfind("arg ", 0) == 0) {
            std::string rest = lines[at++].substr(4);
            size_t space = rest.find(' ');
            // For "arg 4008 abc" the type is VT_BYREF | VT_BSTR and the value "abc". Only the
            // first space separates, so a text may contain spaces itself. A line without a value
            // gives the empty text.
            auto vt = static_cast<VARTYPE>(std::stoul(rest.substr(0, space), nullptr, 16));
            std::string value = space == std::string::npos ? "" : rest.substr(space + 1);
            VARIANT v;
            VariantInit(&v);
            if ((vt & VT_BYREF) == 0) {
                parseValue(vt, value, &v);
            } else {
                storage.push_back(std::make_unique<Storage>());
                Storage& s = *storage.back();
                VariantInit(&s.pointed);
                V_VT(&v) = vt;
                if (vt == (VT_BYREF | VT_VARIANT)) {
                    // The ref line is consumed here together with its arg line, so the loop does
                    // not take it for the start of the next call. The value on the arg line itself
                    // is not used for this type.
                    std::string ref = lines[at++].substr(4);
                    size_t gap = ref.find(' ');
                    parseValue(static_cast<VARTYPE>(std::stoul(ref.substr(0, gap), nullptr, 16)),
                               gap == std::string::npos ? "" : ref.substr(gap + 1), &s.pointed);
                    V_VARIANTREF(&v) = &s.pointed;
                } else if (vt == (VT_BYREF | VT_I4)) {
                    s.i4 = std::stol(value);
                    V_BYREF(&v) = &s.i4;
                } else if (vt == (VT_BYREF | VT_BSTR)) {
                    std::u16string wide(value.begin(), value.end());
                    s.bstr = taskBstr(wide.c_str());
                    V_BYREF(&v) = &s.bstr;
                }
            }
            args.push_back(v);
        }
        std::u16string wideName(name.begin(), name.end());
        LPOLESTR names[] = {reinterpret_cast<LPOLESTR>(wideName.data())};
        DISPID id = 0;
        HRESULT hr = dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
        if (SUCCEEDED(hr)) {
            // The structure only points at the vectors, so they must not change until the answer
            // is written. The entries stay in recorded order; rgvarg holds the arguments last to
            // first, with the named ones at the front.
            DISPPARAMS params{args.data(), named.data(), static_cast<UINT>(args.size()), static_cast<UINT>(named.size())};
            VARIANT result;
            VariantInit(&result);
            EXCEPINFO exc{};
            UINT argErr = 0;
            hr = dispatch->Invoke(id, IID_NULL, 0, flags, &params, &result, &exc, &argErr);
            // The answer is written before anything is freed, because it also reads the arguments,
            // including the values the callee stored through by-reference entries.
            report += zq::calltext::answer(name, hr, result, params, exc) + "\n";
            SysFreeString(exc.bstrSource);
            SysFreeString(exc.bstrDescription);
            VariantClear(&result);
        } else {
            report += name + ": names " + hex(static_cast<uint32_t>(hr)) + "\n";
        }
        for (VARIANT& v : args) {
            // A by-reference entry owns nothing: what it points at lies in the storage blocks,
            // which are emptied in the next loop. That loop frees the current contents, so a text
            // the callee put in place of the old one is covered.
            if ((V_VT(&v) & VT_BYREF) == 0) VariantClear(&v);
        }
        for (auto& s : storage) {
            VariantClear(&s->pointed);
            SysFreeString(s->bstr);
        }
    }
    return text(env, report);
}

// --- Events ---

// A native object with IUnknown only, with one reference for the caller.
JNIEXPORT jlong JNICALL Java_zq_braxonia_CallbackProbe_plainObject(JNIEnv*, jclass) {
    unknownObject.AddRef();
    return static_cast<jlong>(reinterpret_cast<intptr_t>(static_cast<IUnknown*>(&unknownObject)));
}

// The C++ event source, with one reference for the caller.
JNIEXPORT jlong JNICALL Java_zq_braxonia_CallbackProbe_source(JNIEnv*, jclass) {
    source.AddRef();
    // The cast picks the same base that QueryInterface answers for IUnknown, so the address Java
    // gets is the object's identity and its first three slots are IUnknown's. The point base has
    // another address.
    return static_cast<jlong>(reinterpret_cast<intptr_t>(static_cast<IConnectionPointContainer*>(&source)));
}

// The source fires Changed(value, text) at every listener: how many it reached.
JNIEXPORT jint JNICALL Java_zq_braxonia_CallbackProbe_fire(JNIEnv* env, jclass, jint value, jstring what) {
    const jchar* chars = env->GetStringChars(what, nullptr);
    // The length is passed explicitly, so a NUL inside the Java text is kept and no terminator is
    // expected from GetStringChars.
    BSTR b = SysAllocStringLen(reinterpret_cast<const OLECHAR*>(chars), static_cast<UINT>(env->GetStringLength(what)));
    env->ReleaseStringChars(what, chars);
    jint reached = 0;
    for (IUnknown* listener : source.listeners) {
        // Null entries belong to listeners that have disconnected. A listener may call Unadvise
        // during the event, which only clears an entry, but must not call Advise, since the
        // growing list could move under this loop.
        if (listener == nullptr) continue;
        // Slot 3 is Changed. The BSTR is only lent to the listeners and is used again for the next
        // one, so it is freed once, after the loop.
        if (callSlot(static_cast<jlong>(reinterpret_cast<intptr_t>(listener)), 3, static_cast<LONG>(value), b) == S_OK) ++reached;
    }
    SysFreeString(b);
    return reached;
}

// References on the source beyond its own, and listeners still connected.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_sourceState(JNIEnv* env, jclass) {
    int connected = 0;
    for (IUnknown* listener : source.listeners) connected += listener != nullptr;
    return text(env, std::to_string(source.refs - 1) + " " + std::to_string(connected));
}

// The connection point of the Java object, with one reference owned here. connect sets it;
// unadvise and enumerate use it without a null check, so they must run between connect and
// disconnect.
IConnectionPoint* clientPoint = nullptr;

// A C++ client connects both sinks to a Java object's events:
// "EnumConnectionPoints FindConnectionPoint(unknown) FindConnectionPoint GetConnectionInterface
//  GetConnectionPointContainer Advise Advise cookie cookie".
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_connect(JNIEnv* env, jclass, jlong t) {
    IConnectionPointContainer* container = nullptr;
    HRESULT hr = object(t)->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return text(env, "QueryInterface " + hex(static_cast<uint32_t>(hr)));
    std::string out;
    auto add = [&](HRESULT each) { out += hex(static_cast<uint32_t>(each)) + " "; };
    IEnumConnectionPoints* points = nullptr;
    add(container->EnumConnectionPoints(&points));
    if (points != nullptr) points->Release();
    // The interface asked for next is one the events do not use. The preset shows whether the
    // callee clears the out pointer when it refuses.
    IConnectionPoint* other = reinterpret_cast<IConnectionPoint*>(0x10);
    add(container->FindConnectionPoint(kIidCustom, &other));
    out += other == nullptr ? "null " : "? ";
    add(container->FindConnectionPoint(Sink::kEvents, &clientPoint));
    IID iid{};
    add(clientPoint->GetConnectionInterface(&iid));
    out += iid == Sink::kEvents ? "events " : "? ";
    IConnectionPointContainer* back = nullptr;
    add(clientPoint->GetConnectionPointContainer(&back));
    if (back != nullptr) back->Release();
    DWORD cookies[2] = {};
    for (int i = 0; i < 2; ++i) add(clientPoint->Advise(&sinks[i], &cookies[i]));
    // Only the container is let go. The reference in clientPoint stays for the later natives, so
    // the point must go on working without a reference to the container from this client.
    container->Release();
    return text(env, out + std::to_string(cookies[0]) + " " + std::to_string(cookies[1]));
}

// What sink i received since the last read.
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_sinkEvents(JNIEnv* env, jclass, jint i) {
    std::string seen = sinks[i].events;
    // Reading empties the record, so each report holds only the events since the previous one and
    // a test can check one step at a time.
    sinks[i].events.clear();
    return text(env, seen);
}

JNIEXPORT jint JNICALL Java_zq_braxonia_CallbackProbe_sinkReferences(JNIEnv*, jclass, jint i) {
    return static_cast<jint>(sinks[i].refs - 1);
}

JNIEXPORT jint JNICALL Java_zq_braxonia_CallbackProbe_unadvise(JNIEnv*, jclass, jint cookie) {
    return clientPoint->Unadvise(static_cast<DWORD>(cookie));
}

JNIEXPORT void JNICALL Java_zq_braxonia_CallbackProbe_disconnect(JNIEnv*, jclass) {
    // The pointer is cleared after the release, so a second call does nothing. Connections that
    // are still advised are not undone here; that is what unadvise is for.
    if (clientPoint != nullptr) clientPoint->Release();
    clientPoint = nullptr;
}

// Each filled entry carries a reference for the caller, which is released while the entry is
// written out. An array can therefore be described only once. An entry with cookie 1 and the first
// sink reads "1s0", one the enumerator left alone "untouched".
std::string connections(const CONNECTDATA* data, int count) {
    std::string out = "[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) out += ",";
        if (data[i].pUnk == reinterpret_cast<IUnknown*>(0x10)) {
            out += "untouched";
        } else {
            out += std::to_string(data[i].dwCookie) + (data[i].pUnk == &sinks[0] ? "s0" : data[i].pUnk == &sinks[1] ? "s1" : "?");
            if (data[i].pUnk != nullptr) data[i].pUnk->Release();
        }
    }
    return out + "]";
}

// Calls on a new enumerator of the client's connection point, written as
// "next <count> [nofetched]", "skip <count>", "reset", "clone"; per call "hr fetched [connections]".
JNIEXPORT jstring JNICALL Java_zq_braxonia_CallbackProbe_enumerate(JNIEnv* env, jclass, jstring script) {
    IEnumConnections* e = nullptr;
    HRESULT hr = clientPoint->EnumConnections(&e);
    if (FAILED(hr)) return text(env, "EnumConnections " + hex(static_cast<uint32_t>(hr)));
    zq::jni::UtfChars chars(env, script);
    std::istringstream in(chars.c_str());
    std::string out, line;
    while (std::getline(in, line, ';')) {
        std::istringstream words(line);
        std::string verb, option;
        ULONG count = 0;
        // For a verb without a number, such as "reset", count stays 0 and option stays empty.
        // "next 2 nofetched" gives all three.
        words >> verb >> count >> option;
        if (verb == "next") {
            // There is room for four entries, so a script must not ask for more in one step. All
            // four are preset and printed, which also shows whether Next wrote beyond the number
            // it reports.
            CONNECTDATA data[4];
            for (CONNECTDATA& d : data) d = {reinterpret_cast<IUnknown*>(0x10), 0};
            // The preset 77 stays in the report when the call was made with a null pointer for the
            // number fetched, as "nofetched" asks.
            ULONG fetched = 77;
            hr = e->Next(count, data, option == "nofetched" ? nullptr : &fetched);
            out += hex(static_cast<uint32_t>(hr)) + " " + std::to_string(fetched) + " " + connections(data, 4) + ";";
        } else if (verb == "skip") {
            out += hex(static_cast<uint32_t>(e->Skip(count))) + ";";
        } else if (verb == "reset") {
            out += hex(static_cast<uint32_t>(e->Reset())) + ";";
        } else if (verb == "clone") {
            IEnumConnections* copy = reinterpret_cast<IEnumConnections*>(0x10);
            hr = e->Clone(&copy);
            out += hex(static_cast<uint32_t>(hr)) + (copy == nullptr ? " null;" : " ?;");
        }
    }
    e->Release();
    return text(env, out);
}

// A slot of an interface of the Java object (asked for by identifier) with one pointer
// argument: the HRESULT.
JNIEXPORT jint JNICALL Java_zq_braxonia_CallbackProbe_callInterface(JNIEnv* env, jclass, jlong t, jstring iidText,
                                                                    jint slot) {
    zq::jni::UtfChars chars(env, iidText);
    IID iid{};
    UuidFromStringA(reinterpret_cast<RPC_CSTR>(const_cast<char*>(chars.c_str())), &iid);
    IUnknown* p = nullptr;
    HRESULT hr = object(t)->QueryInterface(iid, reinterpret_cast<void**>(&p));
    if (FAILED(hr)) return hr;
    void* out = nullptr;
    // The slot is counted in the interface just queried. Two pointers are passed, an identifier
    // that can be read as a REFIID and a place for a result. A method that takes fewer ignores the
    // rest, since in the x64 convention the caller cleans up the arguments.
    hr = callSlot(static_cast<jlong>(reinterpret_cast<intptr_t>(p)), slot, static_cast<const IID*>(&kIidCustom), &out);
    p->Release();
    return hr;
}

}  // extern "C"
