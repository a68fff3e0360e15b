// The record layout against a compiler's: for C structures with every field kind a record
// takes, each behind a one-byte field, the offset of every field and the size equal the
// compiler's offsetof and sizeof. In the Windows build the same structures come from a
// widl type library as well, read through the real oleaut32: each field's kind, offset
// (oInst) and the size (cbSizeInstance) must equal the C structure's.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "convert/record_layout.h"

#ifdef _WIN32
#include <zq/com_ptr.h>
#endif

namespace nativeinvoke {
namespace {

struct Shape;

// A field as the record conversion sees it: its VARTYPE, array flag, the type kind of a
// user-defined type, and the shape of a nested record.
struct FieldKind {
    int vt = VT_EMPTY;
    bool isArray = false;
    int assocKind = -1;
    const Shape* nested = nullptr;
};

struct Shape {
    const char* name;
    std::vector<std::string> names;
    std::vector<FieldKind> kinds;
    std::vector<size_t> offsets;  // offsetof of the C structure
    size_t size;                  // its sizeof
};

FieldKind plain(int vt) { return {vt}; }
FieldKind array(int vt) { return {vt, true}; }
FieldKind userDefined(int kind) { return {VT_USERDEFINED, false, kind}; }
FieldKind nested(const Shape& shape) { return {VT_RECORD, false, -1, &shape}; }

constexpr int kEnumKind = 0, kInterfaceKind = 3, kDispatchKind = 4;

#ifdef _WIN32
using Currency = CY;
#else
using Currency = LONGLONG;  // a 64-bit integer, as CY is
#endif
enum Colour { red, green };

// Each structure once, as (C type, name, kind) rows: declared from them, described by them.
#define ZQ_SCALARS(X)                                                                                      \
    X(BYTE, p0, plain(VT_UI1)) X(CHAR, i1, plain(VT_I1)) X(BYTE, p1, plain(VT_UI1)) X(SHORT, i2, plain(VT_I2)) \
    X(BYTE, p2, plain(VT_UI1)) X(USHORT, ui2, plain(VT_UI2)) X(BYTE, p3, plain(VT_UI1))                      \
    X(LONG, i4, plain(VT_I4)) X(BYTE, p4, plain(VT_UI1)) X(ULONG, ui4, plain(VT_UI4))                        \
    X(BYTE, p5, plain(VT_UI1)) X(INT, int_, plain(VT_INT)) X(BYTE, p6, plain(VT_UI1))                        \
    X(UINT, uint_, plain(VT_UINT)) X(BYTE, p7, plain(VT_UI1)) X(LONGLONG, i8, plain(VT_I8))                  \
    X(BYTE, p8, plain(VT_UI1)) X(ULONGLONG, ui8, plain(VT_UI8)) X(BYTE, p9, plain(VT_UI1))                   \
    X(FLOAT, r4, plain(VT_R4)) X(BYTE, p10, plain(VT_UI1)) X(DOUBLE, r8, plain(VT_R8))                       \
    X(BYTE, p11, plain(VT_UI1)) X(Currency, cy, plain(VT_CY)) X(BYTE, p12, plain(VT_UI1))                    \
    X(DATE, date, plain(VT_DATE)) X(BYTE, p13, plain(VT_UI1)) X(VARIANT_BOOL, yes, plain(VT_BOOL))           \
    X(BYTE, p14, plain(VT_UI1)) X(SCODE, error, plain(VT_ERROR)) X(BYTE, p15, plain(VT_UI1))                 \
    X(HRESULT, hr, plain(VT_HRESULT)) X(BYTE, p16, plain(VT_UI1)) X(Colour, hue, userDefined(kEnumKind))  \
    X(BYTE, p17, plain(VT_UI1))
#define ZQ_POINTERS(X)                                                                                     \
    X(BYTE, p0, plain(VT_UI1)) X(BSTR, text, plain(VT_BSTR)) X(BYTE, p1, plain(VT_UI1))                      \
    X(LPSTR, ansi, plain(VT_LPSTR)) X(BYTE, p2, plain(VT_UI1)) X(LPWSTR, wtext, plain(VT_LPWSTR))             \
    X(BYTE, p3, plain(VT_UI1)) X(IUnknown*, unk, plain(VT_UNKNOWN)) X(BYTE, p4, plain(VT_UI1))               \
    X(IDispatch*, disp, plain(VT_DISPATCH)) X(BYTE, p5, plain(VT_UI1))                                       \
    X(IUnknown*, probe, userDefined(kInterfaceKind)) X(BYTE, p6, plain(VT_UI1))                              \
    X(IDispatch*, dual, userDefined(kDispatchKind)) X(BYTE, p7, plain(VT_UI1))                               \
    X(SAFEARRAY*, ints, array(VT_I4)) X(BYTE, p8, plain(VT_UI1)) X(SAFEARRAY*, texts, array(VT_BSTR))        \
    X(BYTE, p9, plain(VT_UI1))
#define ZQ_SMALL(X) X(BYTE, a, plain(VT_UI1)) X(SHORT, b, plain(VT_I2))
#define ZQ_WIDE(X) X(BYTE, a, plain(VT_UI1)) X(DOUBLE, d, plain(VT_R8))
#define ZQ_INLINE(X)                                                                                       \
    X(BYTE, p0, plain(VT_UI1)) X(VARIANT, any, plain(VT_VARIANT)) X(BYTE, p1, plain(VT_UI1))                 \
    X(DECIMAL, dec, plain(VT_DECIMAL)) X(BYTE, p2, plain(VT_UI1)) X(Small, little, nested(kSmall))           \
    X(BYTE, p3, plain(VT_UI1)) X(Wide, spread, nested(kWide)) X(BYTE, p4, plain(VT_UI1))                     \
    X(SAFEARRAY*, smalls, array(VT_RECORD)) X(BYTE, p5, plain(VT_UI1))
#define ZQ_DEEP(X) X(Inline, inner, nested(kInline)) X(SCODE, error, plain(VT_ERROR)) X(BYTE, last, plain(VT_UI1))
#define ZQ_TAIL(X) X(DOUBLE, d, plain(VT_R8)) X(BYTE, b, plain(VT_UI1))

#define ZQ_DECLARE(type, name, kind) type name;
#define ZQ_NAME(type, name, kind) #name,
#define ZQ_KIND(type, name, kind) kind,
#define ZQ_OFFSET(type, name, kind) offsetof(S, name),
#define ZQ_SHAPE(Name, LIST)                                                                            \
    struct Name {                                                                                       \
        LIST(ZQ_DECLARE)                                                                                \
    };                                                                                                  \
    const Shape k##Name = {#Name, {LIST(ZQ_NAME)}, {LIST(ZQ_KIND)},                                     \
                           [] {                                                                         \
                               using S = Name;                                                          \
                               return std::vector<size_t>{LIST(ZQ_OFFSET)};                             \
                           }(),                                                                         \
                           sizeof(Name)};

ZQ_SHAPE(Scalars, ZQ_SCALARS)
ZQ_SHAPE(Pointers, ZQ_POINTERS)
ZQ_SHAPE(Small, ZQ_SMALL)
ZQ_SHAPE(Wide, ZQ_WIDE)
ZQ_SHAPE(Inline, ZQ_INLINE)
ZQ_SHAPE(Deep, ZQ_DEEP)
ZQ_SHAPE(Tail, ZQ_TAIL)

const Shape* const kShapes[] = {&kScalars, &kPointers, &kSmall, &kWide, &kInline, &kDeep, &kTail};

// The conversion's layout of a shape: the offset of each field, and its room as a field.
struct Laid {
    std::vector<size_t> offsets;
    FieldPlace place;
};

Laid layOut(const Shape& shape) {
    RecordLayout layout;
    Laid laid;
    for (const FieldKind& kind : shape.kinds) {
        FieldPlace inner = kind.nested != nullptr ? layOut(*kind.nested).place : FieldPlace{};
        laid.offsets.push_back(layout.add(recordFieldPlace(kind.vt, kind.isArray, kind.assocKind, inner)));
    }
    laid.place = layout.place();
    return laid;
}

TEST(RecordLayout, EveryFieldWhereTheCompilerPutsIt) {
    for (const Shape* shape : kShapes) {
        SCOPED_TRACE(shape->name);
        Laid laid = layOut(*shape);
        ASSERT_EQ(laid.offsets.size(), shape->offsets.size());
        for (size_t i = 0; i < laid.offsets.size(); ++i) {
            EXPECT_EQ(laid.offsets[i], shape->offsets[i]) << shape->names[i];
        }
        EXPECT_EQ(laid.place.size, shape->size) << "with its tail padding";
    }
}

// Kinds the conversion refuses keep the room a compiler gives them, so that the fields
// after them stay in place; a type without a fixed size takes none.
TEST(RecordLayout, RefusedKindsKeepTheirRoom) {
    struct Row {
        int vt;
        FieldPlace place;
    } rows[] = {
        {VT_DECIMAL, {sizeof(DECIMAL), alignof(DECIMAL)}},
        {VT_PTR, {sizeof(void*), alignof(void*)}},
        {VT_SAFEARRAY, {sizeof(void*), alignof(void*)}},
        {VT_ARRAY | VT_I4, {sizeof(void*), alignof(void*)}},  // without the array flag
        {VT_CARRAY, {0, 1}},
        {15, {0, 1}},  // no such VARTYPE
    };
    for (const Row& row : rows) {
        FieldPlace place = recordFieldPlace(row.vt, false, -1);
        EXPECT_EQ(place.size, row.place.size) << row.vt;
        EXPECT_EQ(place.alignment, row.place.alignment) << row.vt;
    }
}

#ifdef _WIN32

std::wstring hostPath(std::string path) {
    if (!path.empty() && path[0] == '/') path = "Z:" + path;  // Unix paths are on drive Z: under Wine
    std::wstring wide(path.begin(), path.end());
    for (wchar_t& c : wide) c = c == L'/' ? L'\\' : c;
    return wide;
}

std::string nameOf(ITypeInfo* info, MEMBERID id) {
    BSTR name = nullptr;
    if (FAILED(info->GetDocumentation(id, &name, nullptr, nullptr, nullptr))) return "?";
    std::string out(name, name + SysStringLen(name));
    SysFreeString(name);
    return out;
}

// The kind of a field of owner's type as the record conversion would take it; nested
// records are named by their type's name.
FieldKind kindOf(ITypeInfo* owner, const TYPEDESC& type, std::string* nestedName) {
    if (type.vt == VT_SAFEARRAY) {
        FieldKind element = kindOf(owner, *type.lptdesc, nestedName);
        element.isArray = true;
        return element;
    }
    if (type.vt == VT_PTR && type.lptdesc->vt == VT_USERDEFINED) return kindOf(owner, *type.lptdesc, nestedName);
    if (type.vt != VT_USERDEFINED) return plain(type.vt);
    zq::ComPtr<ITypeInfo> referred;
    if (FAILED(owner->GetRefTypeInfo(type.hreftype, referred.put()))) return plain(VT_EMPTY);
    TYPEATTR* attr = nullptr;
    if (FAILED(referred->GetTypeAttr(&attr))) return plain(VT_EMPTY);
    TYPEKIND kind = attr->typekind;
    referred->ReleaseTypeAttr(attr);
    if (kind != TKIND_RECORD) return userDefined(kind);
    *nestedName = nameOf(referred.get(), MEMBERID_NIL);
    return {VT_RECORD};
}

// The fixture library's records through the real oleaut32.
TEST(RecordLayout, TheTypeLibraryAgrees) {
    zq::ComPtr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLibEx(hostPath(ZQ_RECORD_LAYOUTS_TLB).c_str(), REGKIND_NONE, library.put()), S_OK);
    for (const Shape* shape : kShapes) {
        SCOPED_TRACE(shape->name);
        zq::ComPtr<ITypeInfo> info;
        for (UINT i = 0, n = library->GetTypeInfoCount(); i < n && !info; ++i) {
            zq::ComPtr<ITypeInfo> candidate;
            if (SUCCEEDED(library->GetTypeInfo(i, candidate.put())) &&
                nameOf(candidate.get(), MEMBERID_NIL) == shape->name) {
                info = std::move(candidate);
            }
        }
        ASSERT_TRUE(info);
        TYPEATTR* attr = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->typekind, TKIND_RECORD);
        EXPECT_EQ(attr->cbSizeInstance, shape->size);
        ASSERT_EQ(attr->cVars, shape->kinds.size());
        for (UINT i = 0; i < attr->cVars; ++i) {
            VARDESC* var = nullptr;
            ASSERT_EQ(info->GetVarDesc(i, &var), S_OK);
            std::string nestedName;
            FieldKind kind = kindOf(info.get(), var->elemdescVar.tdesc, &nestedName);
            const FieldKind& expected = shape->kinds[i];
            SCOPED_TRACE(shape->names[i]);
            EXPECT_EQ(nameOf(info.get(), var->memid), shape->names[i]);
            EXPECT_EQ(var->oInst, shape->offsets[i]);
            EXPECT_EQ(kind.vt, expected.vt);
            EXPECT_EQ(kind.isArray, expected.isArray);
            if (expected.vt == VT_USERDEFINED) {
                EXPECT_EQ(kind.assocKind, expected.assocKind);
            }
            if (expected.nested != nullptr) {
                EXPECT_EQ(nestedName, expected.nested->name);
            }
            info->ReleaseVarDesc(var);
        }
        info->ReleaseTypeAttr(attr);
    }
}

#endif

}  // namespace
}  // namespace nativeinvoke
