// The VARTYPE rows. A column left out has its default (no such form); see vartype_table.h.
#include "convert/vartype_table.h"

#include <array>

namespace nativeinvoke {
namespace {

// Gives a pointer to a JniCache member, not the member's value. Such a pointer is a compile-time
// constant, so the rows can be constexpr although field IDs and class references exist only once a
// JVM is running. A reader of the table has to apply the pointer to a JniCache object to get the
// real ID or class.
#define M(member) &JniCache::member

// Used in the size column for values that are themselves a pointer (BSTR, interface and string
// pointers), so that column follows the build's pointer width. The record columns don't use it:
// they state their own width of 8.
constexpr size_t kPointer = sizeof(void*);
constexpr const char* kObject = "Ljava/lang/Object;";
constexpr const char* kString = "Ljava/lang/String;";

// Integers of one width share their Java form; signed and unsigned alike.
constexpr VartypeRow bytes(VARTYPE vt) {
    return {.vt = vt, .kind = Kind::byte, .size = 1, .plain = true, .field = M(variantbValFieldID),
            .holder = M(variantpbValFieldID), .line = M(byteArrayClass), .plane = M(byteArray2Class),
            .primitive = &kBytes, .towardsCom = true, .dimensionsText = 10001, .recordAs = Kind::byte,
            .recordSize = 1, .recordAlignment = 1, .signature = "B", .call = CallArgKind::int32, .callAs = Kind::byte};
}
constexpr VartypeRow shorts(VARTYPE vt, bool inVariant) {
    return {.vt = vt, .kind = Kind::shortInt, .size = 2, .plain = inVariant,
            .field = inVariant ? M(variantiValFieldID) : nullptr, .holder = inVariant ? M(variantpiValFieldID) : nullptr,
            .line = M(shortArrayClass), .plane = M(shortArray2Class), .primitive = &kShorts, .towardsCom = true,
            .dimensionsText = 10001, .recordAs = Kind::shortInt, .recordSize = 2, .recordAlignment = 2,
            .signature = "S", .call = CallArgKind::int32, .callAs = Kind::shortInt};
}
// VT_INT and VT_UINT are read from intVal and written to lVal.
constexpr VartypeRow ints(VARTYPE vt, jfieldID JniCache::*field) {
    return {.vt = vt, .kind = Kind::integer, .size = 4, .plain = true, .field = field,
            .fieldToJava = M(variantlValFieldID), .holder = M(variantplValFieldID), .line = M(intArrayClass),
            .plane = M(intArray2Class), .primitive = &kInts, .towardsCom = true, .dimensionsText = 10001,
            .recordAs = Kind::integer, .recordSize = 4, .recordAlignment = 4, .signature = "I",
            .call = CallArgKind::int32, .callAs = Kind::integer};
}
constexpr VartypeRow longs(VARTYPE vt) {
    return {.vt = vt, .kind = Kind::longInt, .size = 8, .plain = true, .field = M(variantcyValFieldID),
            .holder = M(variantpcyValFieldID), .line = M(longArrayClass), .plane = M(longArray2Class),
            .primitive = &kLongs, .towardsCom = true, .dimensionsText = 10001, .recordAs = Kind::longInt,
            .recordSize = 8, .recordAlignment = 8, .signature = "J", .call = CallArgKind::int64, .callAs = Kind::longInt};
}
// Kinds a record field cannot hold.
// Kinds a record field cannot hold; those of a known size keep their room, so the fields
// after them stay where a compiler puts them.
constexpr VartypeRow refused(VARTYPE vt, size_t room, const char* towardsRecord, const char* towardsJava,
                             const char* signature) {
    return {.vt = vt, .recordSize = room, .recordAlignment = room != 0 ? room : 1,
            .refusedTowardsRecord = towardsRecord, .refusedTowardsJava = towardsJava, .signature = signature,
            .call = CallArgKind::int64};
}

constexpr VartypeRow kRows[] = {
    // VT_EMPTY keeps its four bytes in a record both ways, so the fields after it stay in place.
    {.vt = VT_EMPTY, .plain = true, .recordAs = Kind::integer, .recordSize = 4, .recordAlignment = 4,
     .recordSignature = "I"},
    {.vt = VT_NULL, .plain = true},
    shorts(VT_I2, true),
    ints(VT_I4, M(variantlValFieldID)),
    {.vt = VT_R4, .kind = Kind::real4, .size = 4, .plain = true, .field = M(variantfltValFieldID),
     .holder = M(variantpfltValFieldID), .line = M(floatArrayClass), .plane = M(floatArray2Class),
     .primitive = &kFloats, .towardsCom = true, .dimensionsText = 10001, .recordAs = Kind::real4, .recordSize = 4,
     .recordAlignment = 4, .signature = "F", .call = CallArgKind::float32, .callAs = Kind::real4},
    {.vt = VT_R8, .kind = Kind::real8, .size = 8, .plain = true, .field = M(variantdblValFieldID),
     .holder = M(variantpdblValFieldID), .line = M(doubleArrayClass), .plane = M(doubleArray2Class),
     .primitive = &kDoubles, .towardsCom = true, .dimensionsText = 10001, .recordAs = Kind::real8, .recordSize = 8,
     .recordAlignment = 8, .signature = "D", .call = CallArgKind::float64, .callAs = Kind::real8},
    longs(VT_CY),
    // Generated record classes declare a date as java.util.Date.
    {.vt = VT_DATE, .kind = Kind::date, .size = sizeof(DATE), .plain = true, .field = M(variantdateValFieldID),
     .holder = M(variantpdateValFieldID), .line = M(dateArrayClass), .plane = M(dateArray2Class),
     .element = M(dateClass), .towardsCom = true, .dimensionsText = 10002, .recordAs = Kind::date, .recordSize = 8,
     .recordAlignment = 8, .recordSignature = "Ljava/util/Date;", .signature = "D",
     .call = CallArgKind::float64, .callAs = Kind::date},
    {.vt = VT_BSTR, .kind = Kind::bstr, .size = kPointer, .plain = true, .field = M(variantbstrValFieldID),
     .holder = M(variantpbstrValFieldID), .line = M(stringArrayClass), .plane = M(stringArray2Class),
     .element = M(stringClass), .towardsCom = true, .dimensionsText = 10002, .recordAs = Kind::bstr,
     .recordSize = kPointer, .recordAlignment = kPointer, .signature = kString, .call = CallArgKind::int64,
     .callAs = Kind::bstr},
    {.vt = VT_DISPATCH, .kind = Kind::dispatch, .size = kPointer, .plain = true, .field = M(variantpdispValFieldID),
     .holder = M(variantppdispValFieldID), .line = M(objectArrayClass), .element = M(objectClazz), .towardsCom = true,
     .recordAs = Kind::dispatch, .recordSize = kPointer, .recordAlignment = kPointer, .signature = kObject,
     .call = CallArgKind::int64, .callAs = Kind::dispatch},
    // An SCODE: four bytes natively (also in a record), a long in Java.
    {.vt = VT_ERROR, .kind = Kind::error, .size = 4, .plain = true, .field = M(variantreturnValueFieldID),
     .holder = M(variantpreturnValueFieldID), .line = M(longArrayClass), .primitive = &kLongs, .toCom = scodeToCom,
     .toJava = scodeToJava, .towardsCom = true, .recordAs = Kind::error, .recordSize = 4, .recordAlignment = 4,
     .recordSignature = "J", .signature = kObject, .call = CallArgKind::int32, .callAs = Kind::error},
    {.vt = VT_BOOL, .kind = Kind::boolean, .size = 2, .plain = true, .field = M(variantboolValFieldID),
     .holder = M(variantpboolValFieldID), .line = M(booleanArrayClass), .plane = M(booleanArray2Class),
     .primitive = &kBooleans, .toCom = booleanToCom, .toJava = booleanToJava, .towardsCom = true,
     .dimensionsText = 10001, .recordAs = Kind::boolean, .recordSize = 2, .recordAlignment = 2, .signature = "Z",
     .call = CallArgKind::int32, .callAs = Kind::boolean},
    // A VARIANT is held by reference only; a record holds it inline.
    {.vt = VT_VARIANT, .kind = Kind::variant, .size = sizeof(VARIANT), .holder = M(variantpvarValFieldID),
     .line = M(objectArrayClass), .plane = M(objectArray2Class), .element = M(objectClazz), .towardsCom = true,
     .dimensionsText = 10002, .recordAs = Kind::variant, .recordSize = sizeof(VARIANT),
     .recordAlignment = alignof(VARIANT), .signature = kObject,
     .call = CallArgKind::variantCopy, .callAs = Kind::variant},
    {.vt = VT_UNKNOWN, .kind = Kind::unknown, .size = kPointer, .plain = true, .field = M(variantpdispValFieldID),
     .holder = M(variantppdispValFieldID), .line = M(objectArrayClass), .element = M(objectClazz), .towardsCom = true,
     .recordAs = Kind::unknown, .recordSize = kPointer, .recordAlignment = kPointer, .signature = kObject,
     .call = CallArgKind::int64, .callAs = Kind::unknown},
    // A DECIMAL overlays the whole VARIANT.
    {.vt = VT_DECIMAL, .kind = Kind::decimal, .size = sizeof(DECIMAL), .plain = true, .field = M(variantdecValFieldID),
     .holder = M(variantpdecValFieldID), .recordSize = sizeof(DECIMAL), .recordAlignment = alignof(DECIMAL),
     .refusedTowardsRecord = "No support for VT_DECIMAL",
     .refusedTowardsJava = "No Support for VT_DECIMAL", .signature = kObject, .call = CallArgKind::decimalCopy},
    bytes(VT_I1),
    bytes(VT_UI1),
    shorts(VT_UI2, false),
    ints(VT_UI4, M(variantlValFieldID)),
    longs(VT_I8),
    longs(VT_UI8),
    ints(VT_INT, M(variantintValFieldID)),
    ints(VT_UINT, M(variantintValFieldID)),
    // VT_VOID ends the arguments of a call; as an [out] parameter it is a VT_I4.
    {.vt = VT_VOID, .line = M(intArrayClass), .recordAs = Kind::integer, .recordSize = 4,
     .recordAlignment = 4, .signature = "I", .call = CallArgKind::end, .callAs = Kind::integer},
    {.vt = VT_HRESULT, .size = 4, .line = M(longArrayClass), .primitive = &kLongs, .toCom = scodeToCom,
     .toJava = scodeToJava, .recordAs = Kind::integer, .recordSize = 4, .recordAlignment = 4, .signature = "I",
     .call = CallArgKind::int32, .callAs = Kind::error},
    refused(VT_PTR, kPointer, "No support for VT_PTR", "No Support for VT_PTR", "I"),
    refused(VT_SAFEARRAY, kPointer, "No support for VT_SAFEARRAY", "No Support for VT_SAFEARRAY", kObject),
    refused(VT_CARRAY, 0, "No support for VT_CARRAY", "No Support for VT_CARRAY", kObject),
    // A record field of a user-defined type depends on its type kind (see the record conversion).
    {.vt = VT_USERDEFINED, .line = M(objectArrayClass), .signature = kObject, .call = CallArgKind::int64},
    {.vt = VT_LPSTR, .size = kPointer, .line = M(stringArrayClass), .recordAs = Kind::ansi,
     .recordSize = kPointer, .recordAlignment = kPointer, .signature = kString, .call = CallArgKind::int64,
     .callAs = Kind::ansi},
    {.vt = VT_LPWSTR, .size = kPointer, .line = M(stringArrayClass), .recordAs = Kind::wide,
     .recordSize = kPointer, .recordAlignment = kPointer, .signature = kString, .call = CallArgKind::int64,
     .callAs = Kind::wide},
    // A nested record lies inline, in the room of its own fields.
    {.vt = VT_RECORD, .recordAs = Kind::record, .signature = kObject,
     .call = CallArgKind::int64, .callAs = Kind::record},
    refused(VT_ARRAY, kPointer, "No support for VT_ARRAY", "No Support for VT_ARRAY", kObject),
};

#undef M

// Rows by VARTYPE for the small ones, so a lookup is one index; VT_ARRAY is the one above.
constexpr int kDirect = 64;
// Built at compile time, so there is no start-up order to respect. Position and VARTYPE part ways
// after the first gap: nothing has the value 15, so VT_I1, which is 16, sits in row 15 and
// kIndex[16] is 15.
constexpr auto kIndex = [] {
    std::array<signed char, kDirect> index{};
    // Zero is a real position, that of VT_EMPTY, so gaps need a different mark. Without this fill
    // an unlisted value such as 15 would be answered with the VT_EMPTY row.
    index.fill(-1);
    for (size_t i = 0; i < sizeof kRows / sizeof kRows[0]; ++i) {
        // Skips VT_ARRAY (0x2000), which lies far beyond the 64 slots. A signed char holds
        // positions up to 127, which bounds how many rows the table can have.
        if (kRows[i].vt < kDirect) index[kRows[i].vt] = static_cast<signed char>(i);
    }
    return index;
}();
constexpr const VartypeRow& kArrayRow = kRows[sizeof kRows / sizeof kRows[0] - 1];
// Stops the build if a row is added after VT_ARRAY, since kArrayRow would then silently describe
// another type.
static_assert(kArrayRow.vt == VT_ARRAY);

}  // namespace

// Returns a row of the static table, which the caller must not free, or nullptr for a value
// without one. The match is exact and no flag bits are stripped: VT_ARRAY alone finds its row, but
// VT_ARRAY | VT_I4 (0x2003) and VT_BYREF | VT_I4 (0x4003) give nullptr. To get the element type's
// row, remove the flags first.
const VartypeRow* vartypeRow(int vt) {
    // The lower bound matters because vt is a signed int and a negative one would index before the
    // array.
    if (vt >= 0 && vt < kDirect) return kIndex[vt] >= 0 ? &kRows[kIndex[vt]] : nullptr;
    return vt == VT_ARRAY ? &kArrayRow : nullptr;
}

}  // namespace nativeinvoke
