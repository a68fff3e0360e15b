/*
 * Reads a type word in two ways: javaTypeCode reduces it to a number, typeText to words. In both,
 * a parameter that is out but not retval counts as by reference even without the by-ref bit, while
 * a retval is treated as a plain result.
 */
#include "type_words.h"

#include <array>
#include <initializer_list>

namespace typeinspector {

namespace {

constexpr std::uint16_t vtVoid = 24;
constexpr std::uint16_t vtVariant = 12;
constexpr std::uint16_t vtByRef = 0x4000;

// The attributes in the order the text lists them.
struct Attribute {
    std::uint16_t flag;
    const char* word;
};
constexpr std::array<Attribute, 5> attributes = {{
    {kIn, "in"}, {kOut, "out"}, {kRetval, "retval"}, {kOptional, "optional"}, {kLcid, "lcid"},
}};

// Type names by VARTYPE; every other VARTYPE is an Object.
struct TypeName {
    const char* name;
    std::initializer_list<std::uint16_t> vartypes;
};
// VARTYPEs that share a Java name share a row, signed and unsigned alike: 2 and 18 are both short.
const TypeName typeNames[] = {
    {"void", {0, 1, 24}},
    {"short", {2, 18}},
    {"integer", {3, 19, 22, 23}},
    {"float", {4}},
    {"double", {5}},
    {"long", {6, 10, 20, 21, 25}},
    {"Date", {7}},
    {"String", {8, 30, 31}},
    {"boolean", {11}},
    {"byte", {16, 17}},
};

// VT_DISPATCH (9) and VT_VARIANT (12) are in no row and give Object.
std::string typeName(std::uint16_t vartype) {
    for (const TypeName& row : typeNames) {
        for (std::uint16_t vt : row.vartypes) {
            if (vt == vartype) return row.name;
        }
    }
    return "Object";
}

}  // namespace

// An out String, 0x00080002, gives 0x4008; with retval added, 0x0008000A, it gives 8. Void by
// reference or out becomes 3, the code of an integer, and a by-ref VARIANT that is not out stays
// 12.
std::int32_t javaTypeCode(std::int32_t word) {
    const std::uint16_t flags = flagsOf(word);
    const std::uint16_t t = vartypeOf(word) & ~vtByRef;
    const bool out = (flags & kOut) != 0;
    const bool retval = (flags & kRetval) != 0;
    const bool byref = (vartypeOf(word) & vtByRef) != 0;
    if (out && !retval) return t == vtVoid ? 3 : (t | vtByRef);
    if (!byref) return t;
    if (t == vtVoid) return 3;
    if (t == vtVariant && !out) return t;
    return t | vtByRef;
}

std::string typeText(std::int32_t word) {
    const std::uint16_t flags = flagsOf(word);
    const std::uint16_t vartype = vartypeOf(word);
    std::string list;
    // The has-default flag has no row in the table, so it never shows in the text.
    for (const Attribute& attribute : attributes) {
        if ((flags & attribute.flag) == 0) continue;
        if (!list.empty()) list += ", ";
        list += attribute.word;
    }
    std::string text = list.empty() ? std::string() : "[" + list + "] ";

    const bool out = (flags & kOut) != 0;
    const bool retval = (flags & kRetval) != 0;
    std::string name = typeName(vartype);
    // Out parameters are shown as arrays: 0x00080002 reads "[out] String[]", and 0x0008000A reads
    // "[out, retval] String". An out void, 0x00180002, reads "[out] int" without brackets.
    if ((out && !retval) || (vartype & vtByRef) != 0) {
        if (vartype == vtVoid) {
            name = "int";
        } else if (out) {
            name += "[]";
        }
    }
    return text + name;
}

}  // namespace typeinspector
