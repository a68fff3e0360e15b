// Test natives for VtblTest: a C++ COM object whose function table is a table of methods,
// one per argument shape. Each method checks the values it receives (and the stack
// alignment at its entry), records what was wrong, and writes its [out] values.
#include <windows.h>
#include <jni.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <zq/jni/local_ref.h>
#include <zqplat/testing.h>

namespace {

std::string wrong;            // what the last method found wrong, "" when all was right
std::atomic<long> references{0};  // references held on the object, by anyone
int calls = 0;

void expect(bool ok, const char* what) {
    if (!ok) wrong += std::string(what) + ";";
}
// The frame's canonical address is the stack pointer before the call pushed the return address.
#define ZQ_ENTRY()                                                                               \
    do {                                                                                         \
        ++calls;                                                                                 \
        expect(reinterpret_cast<uintptr_t>(__builtin_dwarf_cfa()) % 16 == 0, "stack alignment"); \
    } while (0)

bool sameText(const OLECHAR* got, const char* want) {
    if (got == nullptr) return want == nullptr;
    size_t i = 0;
    for (; want[i] != '\0'; ++i) {
        if (got[i] != static_cast<OLECHAR>(want[i])) return false;
    }
    return got[i] == 0;
}
BSTR makeText(const char* text) {
    OLECHAR wide[64] = {};
    for (size_t i = 0; text[i] != '\0' && i < 63; ++i) wide[i] = static_cast<OLECHAR>(text[i]);
    return SysAllocString(wide);
}

struct Server;
extern Server server;

HRESULT WINAPI queryInterface(IUnknown* self, REFIID, void** out) {
    *out = self;
    ++references;
    return S_OK;
}
ULONG WINAPI addRef(IUnknown*) { return static_cast<ULONG>(++references); }
ULONG WINAPI release(IUnknown*) { return static_cast<ULONG>(--references); }

// slot 3: M(long a, double b, BSTR c, long d, double e)
HRESULT WINAPI mixed(IUnknown*, LONG a, double b, BSTR c, LONG d, double e) {
    ZQ_ENTRY();
    expect(a == 11 && b == 2.5 && sameText(c, "three") && d == -4 && e == 5.25, "mixed values");
    return S_OK;
}
// slot 4: exactly three arguments
HRESULT WINAPI three(IUnknown*, LONG a, float b, LONGLONG c) {
    ZQ_ENTRY();
    expect(a == 1 && b == 2.5f && c == (LONGLONG{1} << 40), "three values");
    return S_OK;
}
// slot 5: [in] long*, [in] short*
HRESULT WINAPI byRefIn(IUnknown*, LONG* p, SHORT* s) {
    ZQ_ENTRY();
    expect(p != nullptr && *p == 42 && s != nullptr && *s == -5, "by-reference values");
    return S_OK;
}
// slot 6: [out] long
HRESULT WINAPI outLong(IUnknown*, LONG* out) {
    ZQ_ENTRY();
    *out = 1234;
    return S_OK;
}
// slot 7: a plain 32-bit result whose bit pattern looks like a failure
LONG WINAPI plainLong(IUnknown*) {
    ZQ_ENTRY();
    return static_cast<LONG>(0x80004005);
}
// slot 8: [out] BSTR left null
HRESULT WINAPI nullText(IUnknown*, BSTR* out) {
    ZQ_ENTRY();
    expect(*out == nullptr, "[out] BSTR comes in null");
    return S_OK;
}
// slot 9: [out] IUnknown*: the object itself
HRESULT WINAPI outUnknown(IUnknown* self, IUnknown** out) {
    ZQ_ENTRY();
    self->AddRef();
    *out = self;
    return S_OK;
}
// slot 10: an [out] value, then a failure
HRESULT WINAPI failsAfterOut(IUnknown*, LONG* out) {
    ZQ_ENTRY();
    *out = 77;
    return E_INVALIDARG;
}
// slot 11: [in, out] of every primitive kind
HRESULT WINAPI primitivesInOut(IUnknown*, signed char* i1, SHORT* i2, LONG* i4, float* r4, double* r8, LONGLONG* i8,
                               SCODE* error, VARIANT_BOOL* yes, DATE* date) {
    ZQ_ENTRY();
    expect(*i1 == -1 && *i2 == -2 && *i4 == -3 && *r4 == 4.5f && *r8 == 5.5 && *i8 == -(LONGLONG{1} << 33) &&
               *error == static_cast<SCODE>(0x80020009) && *yes == VARIANT_TRUE && *date == 25570.0,
           "primitives in");
    *i1 = 10;
    *i2 = 20;
    *i4 = 30;
    *r4 = 40.5f;
    *r8 = 50.5;
    *i8 = LONGLONG{1} << 50;
    *error = static_cast<SCODE>(0x80070057);
    *yes = VARIANT_FALSE;
    *date = 25571.0;
    return S_OK;
}
// slot 12: [in, out] of every kind that owns what it points to
HRESULT WINAPI objectsInOut(IUnknown* self, BSTR* text, IUnknown** object, VARIANT* v, LPSTR* ansi, LPWSTR* wide) {
    ZQ_ENTRY();
    expect(sameText(*text, "in"), "BSTR in");
    expect(*object == nullptr, "interface in");
    expect(v->vt == VT_I4 && v->lVal == 9, "VARIANT in");
    expect(*ansi != nullptr && std::strcmp(*ansi, "ansi in") == 0, "LPSTR in");
    expect(sameText(*wide, "wide in"), "LPWSTR in");
    SysFreeString(*text);
    *text = makeText("out");
    self->AddRef();
    *object = self;
    VariantClear(v);
    v->vt = VT_BSTR;
    v->bstrVal = makeText("variant out");
    CoTaskMemFree(*ansi);
    *ansi = static_cast<LPSTR>(CoTaskMemAlloc(9));
    std::memcpy(*ansi, "ansi out", 9);
    CoTaskMemFree(*wide);
    BSTR w = makeText("wide out");
    *wide = static_cast<LPWSTR>(CoTaskMemAlloc((SysStringLen(w) + 1) * sizeof(OLECHAR)));
    std::memcpy(*wide, w, (SysStringLen(w) + 1) * sizeof(OLECHAR));
    SysFreeString(w);
    return S_OK;
}
// slot 13: nine values of mixed kinds, six of them on the stack
HRESULT WINAPI nine(IUnknown*, LONG a, double b, float c, LONGLONG d, BSTR e, SHORT f, VARIANT* g, VARIANT_BOOL h,
                    SCODE i) {
    ZQ_ENTRY();
    expect(a == 1 && b == 2.0 && c == 3.0f && d == 4 && sameText(e, "five") && f == 6, "nine: first six");
    expect(g->vt == VT_BSTR && sameText(g->bstrVal, "seven") && h == VARIANT_TRUE && i == 9, "nine: last three");
    return S_OK;
}
// slot 14: a C++ exception escapes
HRESULT WINAPI throws(IUnknown*, LONG* out) {
    ZQ_ENTRY();
    *out = 5;
    throw std::runtime_error("escapes the method");
}
// slot 15: declared without a result; its return register holds a failure pattern
LONG WINAPI noResult(IUnknown*, LONG a) {
    ZQ_ENTRY();
    expect(a == 3, "no result: value");
    return static_cast<LONG>(0x8000FFFF);
}
// slot 16: [in] LPSTR and LPWSTR as text pointers
HRESULT WINAPI texts(IUnknown*, LPSTR ansi, LPWSTR wide, LPSTR none) {
    ZQ_ENTRY();
    expect(ansi != nullptr && std::strcmp(ansi, "caf\xc3\xa9") == 0, "LPSTR: modified UTF-8");
    expect(sameText(wide, "wide"), "LPWSTR");
    expect(none == nullptr, "null text");
    return S_OK;
}

// slot 17: an [in] SAFEARRAY of doubles and an [out] one made here
HRESULT WINAPI arrays(IUnknown*, SAFEARRAY* in, SAFEARRAY** out) {
    ZQ_ENTRY();
    double* cells = nullptr;
    expect(in != nullptr && in->cDims == 1 && in->rgsabound[0].cElements == 3 &&
               SUCCEEDED(SafeArrayAccessData(in, reinterpret_cast<void**>(&cells))) && cells[2] == 3.5,
           "SAFEARRAY in");
    if (cells != nullptr) SafeArrayUnaccessData(in);
    expect(*out == nullptr, "[out] SAFEARRAY comes in null");
    *out = SafeArrayCreateVector(VT_R8, 0, 2);
    LONG index = 1;
    double value = 9.25;
    SafeArrayPutElement(*out, &index, &value);
    return S_OK;
}
// slot 18: a record (a string, an SCODE after a byte, a VARIANT and a record inline, a
// double after them), an interface, a BSTR and a VARIANT by copy
struct Named {
    LONG id;
    BSTR name;
    BYTE flag;
    SCODE error;
    VARIANT any;
    struct {
        BYTE a;
        SHORT b;
    } inner;
    DOUBLE after;
};
HRESULT WINAPI named(IUnknown* self, Named* record, IUnknown* object, BSTR text, VARIANT* v) {
    ZQ_ENTRY();
    expect(record != nullptr && record->id == 7 && sameText(record->name, "seven"), "record in");
    expect(record != nullptr && record->flag == 3 && record->error == static_cast<SCODE>(0x80020009u) &&
               record->any.vt == VT_BSTR && sameText(record->any.bstrVal, "inside") && record->inner.a == 5 &&
               record->inner.b == -6 && record->after == 2.5,
           "record fields in");
    expect(object == self, "interface in");
    expect(sameText(text, "text") && v->vt == VT_BSTR && sameText(v->bstrVal, "variant"), "texts in");
    return S_OK;
}

// slot 19: one argument by reference of the VARTYPE the test names (cellType): the method
// shows what it finds and, unless the argument is [in] only, writes its own value of the
// type (releasing what was there). An interface by reference [in] arrives as the pointer
// itself; every other form as the address of the cell.
enum CellForm { cellIn = 0, cellOut = 1, cellInOut = 2 };
int cellType = 0;
int cellForm = cellIn;
std::string cellSeen;

template <typename T>
std::string number(T v) {
    return std::to_string(v);
}
std::string real(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}
std::string hex(unsigned long v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", v);
    return text;
}
std::string wideText(const OLECHAR* w) {
    if (w == nullptr) return "null";
    std::string out;
    for (; *w; ++w) out += static_cast<char>(*w);
    return "'" + out + "'";
}
template <typename T>
T* taskCopy(const T* text, size_t units) {
    auto* copy = static_cast<T*>(CoTaskMemAlloc(units * sizeof(T)));
    std::memcpy(copy, text, units * sizeof(T));
    return copy;
}

// The record of the by-reference rows.
struct Small {
    BYTE a;
    SHORT b;
};

std::string showCell(IUnknown* self, void* p) {
    switch (cellType) {
    case VT_RECORD: {
        // [in] by reference: the address of the cell that holds the record's address;
        // [out] and [in, out]: the record's own address.
        const Small* r = cellForm == cellIn ? *static_cast<Small**>(p) : static_cast<Small*>(p);
        return r == nullptr ? "null" : "{" + number(r->a) + "," + number(r->b) + "}";
    }
    case VT_I1: return number(*static_cast<signed char*>(p));
    case VT_UI1: return number(*static_cast<unsigned char*>(p));
    case VT_I2: return number(*static_cast<SHORT*>(p));
    case VT_UI2: return number(*static_cast<USHORT*>(p));
    case VT_I4: case VT_INT: case VT_VOID: return number(*static_cast<LONG*>(p));
    case VT_UI4: case VT_UINT: return number(*static_cast<ULONG*>(p));
    case VT_I8: case VT_CY: return number(*static_cast<LONGLONG*>(p));
    case VT_UI8: return number(*static_cast<ULONGLONG*>(p));
    case VT_R4: return real(*static_cast<float*>(p));
    case VT_R8: case VT_DATE: return real(*static_cast<double*>(p));
    case VT_BOOL: return hex(*static_cast<USHORT*>(p));
    case VT_ERROR: case VT_HRESULT: return hex(*static_cast<ULONG*>(p));
    case VT_BSTR: return wideText(*static_cast<BSTR*>(p));
    case VT_LPWSTR: return wideText(*static_cast<LPWSTR*>(p));
    case VT_LPSTR: {
        const char* text = *static_cast<LPSTR*>(p);
        return text != nullptr ? "'" + std::string(text) + "'" : "null";
    }
    case VT_UNKNOWN: case VT_DISPATCH: {
        IUnknown* object = cellForm == cellIn ? static_cast<IUnknown*>(p) : *static_cast<IUnknown**>(p);
        return object == nullptr ? "null" : object == self ? "self" : "other";
    }
    case VT_VARIANT: {
        auto* v = static_cast<VARIANT*>(p);
        if (v->vt == VT_EMPTY) return "empty";
        if (v->vt == VT_I4) return "I4:" + number(v->lVal);
        if (v->vt == VT_BSTR) return "BSTR:" + wideText(v->bstrVal);
        return "vt " + number(v->vt);
    }
    default: return "type " + number(cellType);
    }
}

template <typename T>
void putCell(void* p, T value) {
    *static_cast<T*>(p) = value;
}
void writeCell(IUnknown* self, void* p) {
    switch (cellType) {
    case VT_RECORD: {
        auto* r = static_cast<Small*>(p);
        r->a = 9;
        r->b = -9;
        return;
    }
    case VT_I1: return putCell<signed char>(p, -7);
    case VT_UI1: return putCell<unsigned char>(p, 250);
    case VT_I2: return putCell<SHORT>(p, -700);
    case VT_UI2: return putCell<USHORT>(p, 65000);
    case VT_I4: case VT_VOID: return putCell<LONG>(p, -70000);
    case VT_INT: return putCell<LONG>(p, -71);
    case VT_UI4: return putCell<ULONG>(p, 4000000000u);
    case VT_UINT: return putCell<ULONG>(p, 72);
    case VT_I8: return putCell<LONGLONG>(p, -(1LL << 40));
    case VT_CY: return putCell<LONGLONG>(p, 123456);
    case VT_UI8: return putCell<ULONGLONG>(p, (1ULL << 63) + 5);
    case VT_R4: return putCell<float>(p, 0.75f);
    case VT_R8: return putCell<double>(p, -2.25);
    case VT_DATE: return putCell<double>(p, 25571.5);
    case VT_BOOL: return putCell<VARIANT_BOOL>(p, VARIANT_TRUE);
    case VT_ERROR: return putCell<ULONG>(p, 0x80070057u);
    case VT_HRESULT: return putCell<ULONG>(p, 0x80004001u);
    case VT_BSTR:
        SysFreeString(*static_cast<BSTR*>(p));
        return putCell(p, makeText("out"));
    case VT_LPSTR:
        CoTaskMemFree(*static_cast<LPSTR*>(p));
        return putCell(p, taskCopy("out", 4));
    case VT_LPWSTR: {
        CoTaskMemFree(*static_cast<LPWSTR*>(p));
        const OLECHAR text[] = {'o', 'u', 't', 0};
        return putCell(p, taskCopy(text, 4));
    }
    case VT_UNKNOWN: case VT_DISPATCH:
        if (IUnknown* old = *static_cast<IUnknown**>(p)) old->Release();
        self->AddRef();
        return putCell(p, self);
    case VT_VARIANT: {
        auto* v = static_cast<VARIANT*>(p);
        VariantClear(v);
        v->vt = VT_I4;
        v->lVal = 77;
        return;
    }
    default: return;
    }
}

HRESULT WINAPI cell(IUnknown* self, void* p) {
    ZQ_ENTRY();
    cellSeen = showCell(self, p);
    if (cellForm != cellIn) writeCell(self, p);
    return S_OK;
}

const void* const kTable[] = {
    reinterpret_cast<const void*>(&queryInterface), reinterpret_cast<const void*>(&addRef),
    reinterpret_cast<const void*>(&release),        reinterpret_cast<const void*>(&mixed),
    reinterpret_cast<const void*>(&three),          reinterpret_cast<const void*>(&byRefIn),
    reinterpret_cast<const void*>(&outLong),        reinterpret_cast<const void*>(&plainLong),
    reinterpret_cast<const void*>(&nullText),       reinterpret_cast<const void*>(&outUnknown),
    reinterpret_cast<const void*>(&failsAfterOut),  reinterpret_cast<const void*>(&primitivesInOut),
    reinterpret_cast<const void*>(&objectsInOut),   reinterpret_cast<const void*>(&nine),
    reinterpret_cast<const void*>(&throws),         reinterpret_cast<const void*>(&noResult),
    reinterpret_cast<const void*>(&texts),          reinterpret_cast<const void*>(&arrays),
    reinterpret_cast<const void*>(&named),          reinterpret_cast<const void*>(&cell),
};

struct Server {
    const void* const* table = kTable;
};
Server server;

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_zq_braxonia_VtblProbe_server(JNIEnv*, jclass) {
    ++references;
    return static_cast<jlong>(reinterpret_cast<intptr_t>(&server));
}

// What the last calls found wrong ("" when nothing), and how many methods ran; both reset.
JNIEXPORT jstring JNICALL Java_zq_braxonia_VtblProbe_wrong(JNIEnv* env, jclass) {
    std::string text = wrong;
    wrong.clear();
    return env->NewStringUTF(text.c_str());
}
JNIEXPORT jint JNICALL Java_zq_braxonia_VtblProbe_calls(JNIEnv*, jclass) {
    int n = calls;
    calls = 0;
    return n;
}
JNIEXPORT jint JNICALL Java_zq_braxonia_VtblProbe_references(JNIEnv*, jclass) {
    return static_cast<jint>(references.load());
}
// The VARTYPE and form slot 19 takes next, and what it found in its last call.
JNIEXPORT void JNICALL Java_zq_braxonia_VtblProbe_cellOf(JNIEnv*, jclass, jint vt, jint form) {
    cellType = vt;
    cellForm = form;
    cellSeen = "not called";
}
JNIEXPORT jstring JNICALL Java_zq_braxonia_VtblProbe_cellSeen(JNIEnv* env, jclass) {
    return env->NewStringUTF(cellSeen.c_str());
}
JNIEXPORT jlong JNICALL Java_zq_braxonia_VtblProbe_liveTaskMemory(JNIEnv*, jclass) {
    return zqplat::liveTaskMemoryBlocks();
}

}  // extern "C"
