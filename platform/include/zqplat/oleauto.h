// OLE Automation: BSTR, VARIANT, DECIMAL, CY, SAFEARRAY, IDispatch and error info,
// with the Windows x64 layouts (VARIANT 24 bytes, DECIMAL 16, SAFEARRAY bounds in
// reverse order, BSTR with a 4-byte byte-length prefix).
#pragma once

#include "com.h"

// A BSTR points at its first character and the length lies in the four bytes before it. The
// compiler accepts an ordinary OLECHAR pointer here, but SysStringLen or SysFreeString on one
// would take unrelated memory for the prefix.
typedef OLECHAR* BSTR;
typedef BSTR* LPBSTR;
typedef short VARIANT_BOOL;
typedef unsigned short VARTYPE;
typedef double DATE;
typedef LONG DISPID;
typedef DISPID MEMBERID;
// True has all 16 bits set (-1), so it differs from the BOOL value TRUE, which is 1. Test against
// VARIANT_FALSE rather than comparing with TRUE.
#define VARIANT_TRUE ((VARIANT_BOOL)-1)
#define VARIANT_FALSE ((VARIANT_BOOL)0)

// The low 12 bits hold the base type and the high bits modify it. An array of LONG is VT_ARRAY |
// VT_I4 = 0x2003, and masking with VT_TYPEMASK gives back 3.
enum VARENUM : unsigned short {
    VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
    VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13,
    VT_DECIMAL = 14, VT_I1 = 16, VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21,
    VT_INT = 22, VT_UINT = 23, VT_VOID = 24, VT_HRESULT = 25, VT_PTR = 26, VT_SAFEARRAY = 27,
    VT_CARRAY = 28, VT_USERDEFINED = 29, VT_LPSTR = 30, VT_LPWSTR = 31, VT_RECORD = 36,
    VT_INT_PTR = 37, VT_UINT_PTR = 38, VT_FILETIME = 64, VT_BLOB = 65, VT_CLSID = 72,
    VT_VECTOR = 0x1000, VT_ARRAY = 0x2000, VT_BYREF = 0x4000, VT_RESERVED = 0x8000,
    VT_ILLEGAL = 0xffff, VT_ILLEGALMASKED = 0x0fff, VT_TYPEMASK = 0x0fff
};

// A currency amount is an integer count of ten-thousandths, so 1.5 is stored as int64 15000. Hi is
// signed because it carries the sign of the whole number.
union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    };
    LONGLONG int64;
};
// Guards against LONG being mapped to the 8-byte long of 64-bit Linux, which would push int64 and
// the Lo/Hi pair out of step.
static_assert(sizeof(CY) == 8);

// The value is the 96-bit integer Hi32:Mid32:Lo32 divided by ten to the power of scale, with the
// sign kept apart. For 12.34, Lo32 is 1234 and scale is 2; scale runs from 0 to 28.
struct DECIMAL {
    USHORT wReserved;
    union {
        struct {
            BYTE scale;
            BYTE sign;
        };
        // Sets or tests scale and sign in one access. On a little-endian machine sign is the upper
        // byte, so 0x8002 means negative with two decimals.
        USHORT signscale;
    };
    // The most significant part stands before the lower 64 bits. That puts Lo64 at offset 8,
    // aligned without padding.
    ULONG Hi32;
    union {
        struct {
            ULONG Lo32;
            ULONG Mid32;
        };
        ULONGLONG Lo64;
    };
};
static_assert(sizeof(DECIMAL) == 16);
#define DECIMAL_NEG ((BYTE)0x80)

struct SAFEARRAYBOUND {
    // The upper bound is lLbound + cElements - 1: five elements from 1 end at 5. With no elements
    // it falls one below the lower bound.
    ULONG cElements;
    LONG lLbound;
};
typedef SAFEARRAYBOUND* LPSAFEARRAYBOUND;

// rgsabound holds the bounds right-most dimension first, as Windows stores them.
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    // Counts locks still held, so each lock needs its matching unlock before the array can be
    // resized or destroyed.
    ULONG cLocks;
    PVOID pvData;
    // Declared with one entry but used with cDims of them. The structure's 32 bytes cover one
    // dimension; each further one needs 8 more, so a two-dimensional descriptor takes 40 bytes.
    SAFEARRAYBOUND rgsabound[1];
};
typedef SAFEARRAY* LPSAFEARRAY;
static_assert(sizeof(SAFEARRAY) == 32);

// The first three flags tell that the array lives on the stack, in static memory or inside another
// structure, so its memory must not be freed as if it came from the heap.
#define FADF_AUTO 0x0001
#define FADF_STATIC 0x0002
#define FADF_EMBEDDED 0x0004
#define FADF_FIXEDSIZE 0x0010
#define FADF_RECORD 0x0020
#define FADF_HAVEIID 0x0040
#define FADF_HAVEVARTYPE 0x0080
// This flag and the next three mark elements that own something (strings, references, variants),
// which has to be released before the data memory goes.
#define FADF_BSTR 0x0100
#define FADF_UNKNOWN 0x0200
#define FADF_DISPATCH 0x0400
#define FADF_VARIANT 0x0800
// Exactly the bits that no flag above uses: together those make 0x0FF7, and this is the 16-bit
// complement.
#define FADF_RESERVED 0xF008

struct IDispatch;
struct IRecordInfo;
struct ITypeInfo;
struct ITypeLib;

struct VARIANT {
    union {
        struct {
            // Selects which union member is valid. Reading another one reinterprets the same
            // bytes, so set vt and the value together.
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                // The untyped view of the pointer members, for use when vt carries VT_BYREF. The
                // memory pointed to belongs to someone else, so clearing the variant does not free
                // it.
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                // Two pointers side by side make this the widest member: 16 bytes after the 8-byte
                // header give the 24 bytes asserted below.
                struct {
                    PVOID pvRecord;
                    IRecordInfo* pRecInfo;
                };
            };
        };
        // Overlays the variant from offset 0, so wReserved shares its bytes with vt. Assigning
        // decVal overwrites the type; set vt to VT_DECIMAL afterwards, not before.
        DECIMAL decVal;
    };
};
typedef VARIANT VARIANTARG;
typedef VARIANT* LPVARIANT;
typedef VARIANT* LPVARIANTARG;
static_assert(sizeof(VARIANT) == 24);

#define V_VT(X) ((X)->vt)
// Yields 0x4000 rather than 1 when set, so use it as a condition and do not compare it with TRUE.
#define V_ISBYREF(X) (V_VT(X) & VT_BYREF)
#define V_ISARRAY(X) (V_VT(X) & VT_ARRAY)
#define V_UNION(X, Y) ((X)->Y)
#define V_I1(X) V_UNION(X, cVal)
#define V_UI1(X) V_UNION(X, bVal)
#define V_I2(X) V_UNION(X, iVal)
#define V_UI2(X) V_UNION(X, uiVal)
#define V_I4(X) V_UNION(X, lVal)
#define V_UI4(X) V_UNION(X, ulVal)
#define V_I8(X) V_UNION(X, llVal)
#define V_UI8(X) V_UNION(X, ullVal)
#define V_INT(X) V_UNION(X, intVal)
#define V_UINT(X) V_UNION(X, uintVal)
#define V_R4(X) V_UNION(X, fltVal)
#define V_R8(X) V_UNION(X, dblVal)
#define V_CY(X) V_UNION(X, cyVal)
#define V_DATE(X) V_UNION(X, date)
#define V_BSTR(X) V_UNION(X, bstrVal)
#define V_BOOL(X) V_UNION(X, boolVal)
#define V_ERROR(X) V_UNION(X, scode)
#define V_UNKNOWN(X) V_UNION(X, punkVal)
#define V_DISPATCH(X) V_UNION(X, pdispVal)
// Valid for an array held by value. With VT_BYREF | VT_ARRAY the variant holds a SAFEARRAY**, to
// be read through pparray.
#define V_ARRAY(X) V_UNION(X, parray)
#define V_BYREF(X) V_UNION(X, byref)
#define V_VARIANTREF(X) V_UNION(X, pvarVal)
#define V_DECIMAL(X) ((X)->decVal)
#define V_RECORD(X) V_UNION(X, pvRecord)
#define V_RECORDINFO(X) V_UNION(X, pRecInfo)

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    // When this is not null, the receiver calls it before reading the other fields, because the
    // callee has put off filling them in. The receiver then frees the three strings.
    HRESULT(STDMETHODCALLTYPE* pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};
typedef EXCEPINFO* LPEXCEPINFO;

struct DISPPARAMS {
    // Arguments are stored last first: for f(1, 2, 3), rgvarg[0] is 3 and rgvarg[2] is 1. Named
    // arguments occupy the front, matched by position with rgdispidNamedArgs.
    VARIANTARG* rgvarg;
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
// A property put passes the new value as a named argument with this id.
#define DISPID_PROPERTYPUT (-3)
#define DISPID_NEWENUM (-4)
#define DISPID_EVALUATE (-5)
#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

EXTERN_C const IID IID_IDispatch;
EXTERN_C const IID IID_IErrorInfo;
EXTERN_C const IID IID_ICreateErrorInfo;
EXTERN_C const IID IID_ISupportErrorInfo;
EXTERN_C const IID IID_IRecordInfo;
EXTERN_C const IID IID_ITypeInfo;
EXTERN_C const IID IID_ITypeLib;
EXTERN_C const IID IID_IEnumVARIANT;

struct IDispatch : IUnknown {
    STDMETHOD(GetTypeInfoCount)(UINT* count) PURE;
    STDMETHOD(GetTypeInfo)(UINT index, LCID lcid, ITypeInfo** info) PURE;
    // names[0] is the member and any further names are its parameters, so ids must have room for
    // count entries. The ids found here are then passed to Invoke.
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) PURE;
    STDMETHOD(Invoke)(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO* excepInfo, UINT* argErr) PURE;
};
typedef IDispatch* LPDISPATCH;

struct IErrorInfo : IUnknown {
    STDMETHOD(GetGUID)(GUID* guid) PURE;
    STDMETHOD(GetSource)(BSTR* source) PURE;
    STDMETHOD(GetDescription)(BSTR* description) PURE;
    STDMETHOD(GetHelpFile)(BSTR* helpFile) PURE;
    STDMETHOD(GetHelpContext)(DWORD* helpContext) PURE;
};

// The writing side of an error object. Fill it in, query it for IErrorInfo and hand that to
// SetErrorInfo; the reader gets it from GetErrorInfo on the same thread.
struct ICreateErrorInfo : IUnknown {
    STDMETHOD(SetGUID)(REFGUID guid) PURE;
    STDMETHOD(SetSource)(LPOLESTR source) PURE;
    STDMETHOD(SetDescription)(LPOLESTR description) PURE;
    STDMETHOD(SetHelpFile)(LPOLESTR helpFile) PURE;
    STDMETHOD(SetHelpContext)(DWORD helpContext) PURE;
};

struct ISupportErrorInfo : IUnknown {
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) PURE;
};

struct IRecordInfo : IUnknown {
    STDMETHOD(RecordInit)(PVOID record) PURE;
    STDMETHOD(RecordClear)(PVOID record) PURE;
    STDMETHOD(RecordCopy)(PVOID existing, PVOID newRecord) PURE;
    STDMETHOD(GetGuid)(GUID* guid) PURE;
    STDMETHOD(GetName)(BSTR* name) PURE;
    STDMETHOD(GetSize)(ULONG* size) PURE;
    STDMETHOD(GetTypeInfo)(ITypeInfo** info) PURE;
    STDMETHOD(GetField)(PVOID data, LPCOLESTR name, VARIANT* field) PURE;
    STDMETHOD(GetFieldNoCopy)(PVOID data, LPCOLESTR name, VARIANT* field, PVOID* dataCArray) PURE;
    STDMETHOD(PutField)(ULONG flags, PVOID data, LPCOLESTR name, VARIANT* field) PURE;
    STDMETHOD(PutFieldNoCopy)(ULONG flags, PVOID data, LPCOLESTR name, VARIANT* field) PURE;
    STDMETHOD(GetFieldNames)(ULONG* count, BSTR* names) PURE;
    // This method and RecordCreate return plain values, not an HRESULT, so SUCCEEDED and FAILED do
    // not apply to them.
    STDMETHOD_(BOOL, IsMatchingType)(IRecordInfo* other) PURE;
    STDMETHOD_(PVOID, RecordCreate)() PURE;
    STDMETHOD(RecordCreateCopy)(PVOID source, PVOID* dest) PURE;
    STDMETHOD(RecordDestroy)(PVOID record) PURE;
};

// BSTR
EXTERN_C BSTR WINAPI SysAllocString(const OLECHAR* text);
EXTERN_C BSTR WINAPI SysAllocStringLen(const OLECHAR* text, UINT length);
// length counts bytes here but characters in SysAllocStringLen; SysStringByteLen and SysStringLen
// differ in the same way.
EXTERN_C BSTR WINAPI SysAllocStringByteLen(LPCSTR bytes, UINT length);
// Both reallocating functions return nonzero for success, the reverse of an HRESULT, and replace
// the pointer in *bstr, so older copies of it must no longer be used.
EXTERN_C INT WINAPI SysReAllocString(BSTR* bstr, const OLECHAR* text);
EXTERN_C INT WINAPI SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT length);
EXTERN_C void WINAPI SysFreeString(BSTR bstr);
EXTERN_C UINT WINAPI SysStringLen(BSTR bstr);
EXTERN_C UINT WINAPI SysStringByteLen(BSTR bstr);

// VARIANT
EXTERN_C void WINAPI VariantInit(VARIANTARG* v);
// Acts on vt, so the variant must have been initialised. VariantInit releases nothing, and using
// it on a variant that owns a value leaks that value.
EXTERN_C HRESULT WINAPI VariantClear(VARIANTARG* v);
EXTERN_C HRESULT WINAPI VariantCopy(VARIANTARG* dest, const VARIANTARG* source);

// SAFEARRAY
EXTERN_C SAFEARRAY* WINAPI SafeArrayCreate(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds);
EXTERN_C SAFEARRAY* WINAPI SafeArrayCreateEx(VARTYPE vt, UINT dims, SAFEARRAYBOUND* bounds, PVOID extra);
EXTERN_C SAFEARRAY* WINAPI SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
EXTERN_C HRESULT WINAPI SafeArrayAllocDescriptor(UINT dims, SAFEARRAY** out);
EXTERN_C HRESULT WINAPI SafeArrayAllocDescriptorEx(VARTYPE vt, UINT dims, SAFEARRAY** out);
// Second step after SafeArrayAllocDescriptor: the element size and bounds must be filled in first,
// as they determine how much memory is needed.
EXTERN_C HRESULT WINAPI SafeArrayAllocData(SAFEARRAY* psa);
EXTERN_C HRESULT WINAPI SafeArrayDestroy(SAFEARRAY* psa);
EXTERN_C HRESULT WINAPI SafeArrayDestroyDescriptor(SAFEARRAY* psa);
EXTERN_C HRESULT WINAPI SafeArrayDestroyData(SAFEARRAY* psa);
EXTERN_C UINT WINAPI SafeArrayGetDim(SAFEARRAY* psa);
EXTERN_C UINT WINAPI SafeArrayGetElemsize(SAFEARRAY* psa);
// dim counts from 1 at the left-most dimension, while rgsabound is reversed. The entry is
// rgsabound[cDims - dim], so dimension 1 of 2 is at index 1.
EXTERN_C HRESULT WINAPI SafeArrayGetLBound(SAFEARRAY* psa, UINT dim, LONG* bound);
EXTERN_C HRESULT WINAPI SafeArrayGetUBound(SAFEARRAY* psa, UINT dim, LONG* bound);
EXTERN_C HRESULT WINAPI SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* vt);
EXTERN_C HRESULT WINAPI SafeArrayLock(SAFEARRAY* psa);
EXTERN_C HRESULT WINAPI SafeArrayUnlock(SAFEARRAY* psa);
// Locks the array as well as giving the data pointer. Pair it with SafeArrayUnaccessData and do
// not use the pointer after that.
EXTERN_C HRESULT WINAPI SafeArrayAccessData(SAFEARRAY* psa, void** data);
EXTERN_C HRESULT WINAPI SafeArrayUnaccessData(SAFEARRAY* psa);
EXTERN_C HRESULT WINAPI SafeArrayPtrOfIndex(SAFEARRAY* psa, LONG* indices, void** element);
EXTERN_C HRESULT WINAPI SafeArrayGetElement(SAFEARRAY* psa, LONG* indices, void* value);
// For strings and interface pointers, value is the BSTR or pointer itself, whereas
// SafeArrayGetElement takes the address of a variable to receive it. The array stores its own copy
// or reference.
EXTERN_C HRESULT WINAPI SafeArrayPutElement(SAFEARRAY* psa, LONG* indices, void* value);
EXTERN_C HRESULT WINAPI SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** out);
EXTERN_C HRESULT WINAPI SafeArrayCopyData(SAFEARRAY* source, SAFEARRAY* dest);
EXTERN_C HRESULT WINAPI SafeArraySetIID(SAFEARRAY* psa, REFGUID iid);
EXTERN_C HRESULT WINAPI SafeArrayGetIID(SAFEARRAY* psa, GUID* iid);
EXTERN_C HRESULT WINAPI SafeArraySetRecordInfo(SAFEARRAY* psa, IRecordInfo* info);
EXTERN_C HRESULT WINAPI SafeArrayGetRecordInfo(SAFEARRAY* psa, IRecordInfo** info);

// Per-thread error information.
EXTERN_C HRESULT WINAPI CreateErrorInfo(ICreateErrorInfo** out);
EXTERN_C HRESULT WINAPI SetErrorInfo(ULONG reserved, IErrorInfo* info);
// Fetching also clears the thread's error object, so a second call finds none. S_FALSE reports
// that there was none, and it passes SUCCEEDED.
EXTERN_C HRESULT WINAPI GetErrorInfo(ULONG reserved, IErrorInfo** info);
