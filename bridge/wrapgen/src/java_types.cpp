/*
 * Maps Automation variant types to Java types and turns constant values into Java source text. The
 * mapping is a linear search of a fixed table, with one shared fallback row for types it does not
 * list. Constants take a separate path that switches on the variant type itself, reads the value
 * directly or through its pointer, and formats it so that javac accepts the literal. Nothing here
 * keeps state between calls, and the tables are constant, so the order of calls does not matter.
 */
#include "wrapgen/java_types.h"

#include <cmath>
#include <cstdio>

#include "wrapgen/text.h"

namespace wrapgen {

namespace {

// Rows are matched on the exact variant type, so a caller must strip flags such as VT_BYREF first.
// Unsigned types share the signed Java type of the same width, which means large unsigned values
// read as negative in Java. Types that are already Java references have no wrapper class and carry
// nullptr there.
const JavaTypeRow kRows[] = {
    {VT_EMPTY, "void", "null", nullptr, nullptr, nullptr, nullptr},
    {VT_NULL, "void", "null", nullptr, nullptr, nullptr, nullptr},
    {VT_VOID, "void", "null", nullptr, nullptr, nullptr, nullptr},
    {VT_I2, "short", "Short", "I2", nullptr, nullptr, "0"},
    {VT_I4, "int", "Integer", "I4", nullptr, nullptr, "0"},
    {VT_R4, "float", "Float", "R4", nullptr, nullptr, "0.0F"},
    {VT_R8, "double", "Double", "R8", nullptr, nullptr, "0.0"},
    {VT_CY, "long", "Long", "CY", nullptr, "Automation Currency type", "0"},
    {VT_DATE, "java.util.Date", nullptr, "DATE", nullptr, nullptr, "null"},
    {VT_BSTR, "String", nullptr, "BSTR", nullptr, nullptr, "null"},
    {VT_DISPATCH, "Object", nullptr, "DISPATCH", nullptr, "A reference to another Automation Object (IDispatch)", "null"},
    {VT_ERROR, "long", "Long", "ERROR", nullptr, "An error code", "0"},
    {VT_HRESULT, "long", "Long", "ERROR", nullptr, "An error code", "0"},
    {VT_BOOL, "boolean", "Boolean", "BOOL", nullptr, nullptr, "false"},
    {VT_VARIANT, "Object", nullptr, "VARIANT", nullptr, "A Variant", "null"},
    {VT_UNKNOWN, "Object", nullptr, "DISPATCH", nullptr, "A reference to another Object (IUnknown)", "null"},
    {VT_I1, "byte", "Byte", "I1", nullptr, "A signed byte", "0"},
    {VT_UI1, "byte", "Byte", "UI1", nullptr, "An unsigned byte", "0"},
    {VT_UI2, "short", "Short", "UI2", nullptr, nullptr, "0"},
    {VT_UI4, "int", "Integer", "UI4", nullptr, nullptr, "0"},
    {VT_I8, "long", "Long", "I8", nullptr, "Signed 64-bit int", "0"},
    {VT_UI8, "long", "Long", "UI8", nullptr, "Unsigned 64-bit int", "0"},
    {VT_INT, "int", "Integer", "INT", nullptr, nullptr, "0"},
    {VT_UINT, "int", "Integer", "UINT", nullptr, nullptr, "0"},
    {VT_SAFEARRAY, "Object", nullptr, "VARIANT", nullptr,
     "A SAFEARRAY (UNSUPPORTED: arrays are currently only supported in VARIANTs.  Contact Orvik if you would like "
     "to see this type supported)",
     "null"},
    {VT_LPSTR, "String", nullptr, "LPSTR", "LPLPSTR", "A String", "null"},
    {VT_LPWSTR, "String", nullptr, "LPWSTR", "LPLPWSTR", "A String", "null"},
};

// The type number here is 0 and does not tell which type was asked for. The description holds a %d
// for that number, so it has to be formatted before it is shown.
const JavaTypeRow kUnsupported = {0, "Object", nullptr, "VARIANT", nullptr, "An UNSUPPORTED non-automation type: %d",
                                  "null"};

std::string decimal(long long n) { return std::to_string(n); }

// Java has no literal for infinities and NaN; the constants of its wrapper classes are
// constant expressions of the same type.
std::string floating(double value, bool isFloat) {
    const char* wrapper = isFloat ? "Float" : "Double";
    if (std::isnan(value)) return std::string(wrapper) + ".NaN";
    if (std::isinf(value)) return std::string(wrapper) + (value > 0 ? ".POSITIVE_INFINITY" : ".NEGATIVE_INFINITY");
    char text[64];
    // Nine significant digits for a float and seventeen for a double are enough to read back the
    // same value. A float of 1 prints as "1", gains ".0" and ends as "1.0F"; "1e+20" already
    // contains an "e" and only gains the "F".
    std::snprintf(text, sizeof text, isFloat ? "%.9g" : "%.17g", value);
    std::string out = text;
    if (out.find_first_of(".e") == std::string::npos) out += ".0";
    return isFloat ? out + "F" : out;
}

// Unsigned values beyond the signed Java type's range need the narrowing cast to compile.
std::string narrowed(const char* type, long long value, long long max) {
    // With a byte limit of 127, 200 becomes "(byte) 200" while 100 stays "100". The cast keeps the
    // bits, so Java holds -56 for the first.
    return value > max ? "(" + std::string(type) + ") " + decimal(value) : decimal(value);
}

}  // namespace

// The returned reference points into static storage and stays valid for the whole run.
const JavaTypeRow& javaTypeRow(VARTYPE base) {
    for (const JavaTypeRow& row : kRows) {
        if (row.vt == base) return row;
    }
    return kUnsupported;
}

std::string javaStringEscape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;  // an unescaped quote would end the literal
        case '\a': out += "\\007"; break;  // Java has no \a escape; octal is the same character
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\u000b"; break;
        default:
            // The octal escape has exactly three digits, so a digit that follows in the text is
            // not taken into it. Bytes of 0x80 and above, such as those of UTF-8 sequences, are
            // copied unchanged; the unsigned cast keeps them from counting as negative here.
            if (static_cast<unsigned char>(c) < 0x20) {
                char octal[8];
                std::snprintf(octal, sizeof octal, "\\%03o", static_cast<unsigned>(c));
                out += octal;
            } else {
                out += c;
            }
        }
    }
    return out;
}

ConstantText constantText(const VARIANT& value) {
    const VARTYPE vt = value.vt & ~VT_BYREF;
    const bool byRef = (value.vt & VT_BYREF) != 0;
    // The pointer is followed only when VT_BYREF is set. Otherwise the same union storage holds
    // the value itself, and dereferencing it would read a wild address.
    auto get = [&](auto direct, auto indirect) { return byRef ? *indirect : direct; };
    switch (vt) {
    case VT_I2: return {"short", decimal(get(value.iVal, value.piVal)), ""};
    case VT_UI2: return {"short", narrowed("short", get(value.uiVal, value.puiVal), 0x7FFF), ""};
    case VT_I4: return {"int", decimal(get(value.lVal, value.plVal)), ""};
    // Java's int is signed, so the value is reinterpreted instead of cast in the output:
    // 4294967295 is written as -1.
    case VT_UI4: return {"int", decimal(static_cast<LONG>(get(value.ulVal, value.pulVal))), ""};
    case VT_INT: return {"int", decimal(get(value.intVal, value.pintVal)), ""};
    case VT_UINT: return {"int", decimal(static_cast<INT>(get(value.uintVal, value.puintVal))), ""};
    case VT_R4: return {"float", floating(get(value.fltVal, value.pfltVal), true), ""};
    case VT_R8: return {"double", floating(get(value.dblVal, value.pdblVal), false), ""};
    case VT_I1: return {"byte", decimal(get(value.cVal, value.pcVal)), ""};
    case VT_UI1: return {"byte", narrowed("byte", get(value.bVal, value.pbVal), 0x7F), ""};
    case VT_BSTR: return {"String", "\"" + javaStringEscape(toUtf8(get(value.bstrVal, value.pbstrVal))) + "\"", ""};
    // Narrow and wide C strings share the unsupported path. The empty value text marks the
    // constant as having no literal, and the third part carries a Java comment naming the type
    // number.
    case VT_LPSTR:
    case VT_LPWSTR:
    default: {
        char comment[64];
        std::snprintf(comment, sizeof comment, "/* UNSUPPORTED TYPE for module members: %d */ ", vt);
        return {"Object", "", comment};
    }
    }
}

}  // namespace wrapgen
