/*
 * Checks the Java type, literal and comment produced for a constant held in a VARIANT, and the
 * lookup of a VARTYPE's Java row. One table of constants drives two tests: the first compares the
 * texts, and the second, built only when ZQ_JAVAC is defined, writes the supported ones into a
 * class and compiles it. The last test reads rows directly and needs no VARIANT.
 */
#include "wrapgen/java_types.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "zq/variant.h"

namespace {

using namespace wrapgen;

// `fill` is a plain function pointer, so the lambdas in the table cannot capture; the by-reference
// case therefore points at a static LONG, which outlives the call. A non-empty `comment` marks an
// unsupported type, and `value` is empty then.
struct ConstantCase {
    const char* what;
    void (*fill)(VARIANT&);
    const char* javaType;
    const char* value;
    const char* comment;
};

// Narrow unsigned values get a cast only when they exceed the signed range: 7 stays "7", but 65535
// becomes "(short) 65535". The 32-bit ones are reinterpreted instead, so 0xFFFFFFFE gives "-2".
// Floats carry up to 9 significant digits and doubles up to 17, enough to read back the same
// value.
const ConstantCase kConstants[] = {
    {"I2", [](VARIANT& v) { v.vt = VT_I2; v.iVal = -32768; }, "short", "-32768", ""},
    {"UI2 in range", [](VARIANT& v) { v.vt = VT_UI2; v.uiVal = 7; }, "short", "7", ""},
    {"UI2 beyond short", [](VARIANT& v) { v.vt = VT_UI2; v.uiVal = 65535; }, "short", "(short) 65535", ""},
    {"I4", [](VARIANT& v) { v.vt = VT_I4; v.lVal = -2147483647 - 1; }, "int", "-2147483648", ""},
    {"UI4 read as signed", [](VARIANT& v) { v.vt = VT_UI4; v.ulVal = 0xFFFFFFFEu; }, "int", "-2", ""},
    {"INT", [](VARIANT& v) { v.vt = VT_INT; v.intVal = 12; }, "int", "12", ""},
    {"UINT", [](VARIANT& v) { v.vt = VT_UINT; v.uintVal = 0x80000000u; }, "int", "-2147483648", ""},
    {"R4", [](VARIANT& v) { v.vt = VT_R4; v.fltVal = 1.5f; }, "float", "1.5F", ""},
    {"R4 whole", [](VARIANT& v) { v.vt = VT_R4; v.fltVal = 3.0f; }, "float", "3.0F", ""},
    {"R4 large", [](VARIANT& v) { v.vt = VT_R4; v.fltVal = 3.0e38f; }, "float", "3.00000001e+38F", ""},
    {"R8", [](VARIANT& v) { v.vt = VT_R8; v.dblVal = 0.1; }, "double", "0.10000000000000001", ""},
    {"R8 tiny", [](VARIANT& v) { v.vt = VT_R8; v.dblVal = 1e-300; }, "double", "1e-300", ""},
    {"R8 infinite", [](VARIANT& v) { v.vt = VT_R8; v.dblVal = std::numeric_limits<double>::infinity(); }, "double",
     "Double.POSITIVE_INFINITY", ""},
    {"R4 NaN", [](VARIANT& v) { v.vt = VT_R4; v.fltVal = std::numeric_limits<float>::quiet_NaN(); }, "float",
     "Float.NaN", ""},
    {"I1", [](VARIANT& v) { v.vt = VT_I1; v.cVal = -128; }, "byte", "-128", ""},
    {"UI1 beyond byte", [](VARIANT& v) { v.vt = VT_UI1; v.bVal = 255; }, "byte", "(byte) 255", ""},
    {"UI1 in range", [](VARIANT& v) { v.vt = VT_UI1; v.bVal = 127; }, "byte", "127", ""},
    {"BSTR with escapes", [](VARIANT& v) { v.vt = VT_BSTR; v.bstrVal = SysAllocString(OLESTR("a\\b\n\"\a\b\f\r\t\v\x01")); },
     "String", "\"a\\\\b\\n\\\"\\007\\b\\f\\r\\t\\u000b\\001\"", ""},
    {"BSTR beyond ASCII", [](VARIANT& v) { v.vt = VT_BSTR; v.bstrVal = SysAllocString(OLESTR("caf\u00e9")); }, "String",
     "\"caf\xC3\xA9\"", ""},
    {"byref I4", [](VARIANT& v) { static LONG n = 9; v.vt = VT_I4 | VT_BYREF; v.plVal = &n; }, "int", "9", ""},
    {"BOOL unsupported", [](VARIANT& v) { v.vt = VT_BOOL; v.boolVal = VARIANT_TRUE; }, "Object", "",
     "/* UNSUPPORTED TYPE for module members: 11 */ "},
    {"EMPTY unsupported", [](VARIANT& v) { v.vt = VT_EMPTY; }, "Object", "", "/* UNSUPPORTED TYPE for module members: 0 */ "},
};

TEST(ConstantTexts, EachVarTypeGivesAJavaTypeAndLiteral) {
    for (const ConstantCase& c : kConstants) {
        zq::Variant v;
        c.fill(*v.get());
        const ConstantText text = constantText(*v.get());
        EXPECT_EQ(text.javaType, c.javaType) << c.what;
        EXPECT_EQ(text.value, c.value) << c.what;
        EXPECT_EQ(text.comment, c.comment) << c.what;
    }
}

#ifdef ZQ_JAVAC
// javac is the referee: every supported constant, declared as the generated module class
// declares it, compiles.
TEST(ConstantTexts, JavacAcceptsEveryLiteral) {
    std::ofstream java("Constants.java");
    java << "public class Constants {\n";
    // Advances only for constants that are written, so the names run C0, C1, C2 without repeats or
    // gaps.
    int n = 0;
    for (const ConstantCase& c : kConstants) {
        zq::Variant v;
        c.fill(*v.get());
        const ConstantText text = constantText(*v.get());
        // An unsupported constant has no value text, and its declaration would end in "= ;".
        if (!text.comment.empty()) continue;
        java << "    public static final " << text.javaType << " C" << n++ << " = " << text.value << ";\n";
    }
    java << "}\n";
    // The file must be flushed and closed before javac, a separate process, reads it.
    java.close();
    // The encoding is given because the accented string constant is written as UTF-8 bytes, which
    // javac could misread under another platform default.
    const std::string command = std::string(ZQ_JAVAC) + " -encoding UTF-8 -d javac-out Constants.java";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}
#endif

TEST(JavaTypeRows, EveryRowAndTheFallback) {
    EXPECT_STREQ(javaTypeRow(VT_I4).javaType, "int");
    EXPECT_STREQ(javaTypeRow(VT_LPSTR).byRefOrRetvalTag, "LPLPSTR");
    // Kept as a reference because the loop below recognises the fallback by its address, not by
    // its contents.
    const JavaTypeRow& other = javaTypeRow(VT_RECORD);
    EXPECT_STREQ(other.javaType, "Object");
    EXPECT_STREQ(other.description, "An UNSUPPORTED non-automation type: %d");
    // One row per VARTYPE.
    for (VARTYPE vt = 0; vt < 80; ++vt) {
        const JavaTypeRow& row = javaTypeRow(vt);
        // A VARTYPE must yield either the shared fallback or a row bearing its own number, so a
        // row filed under the wrong VARTYPE fails here.
        EXPECT_TRUE(&row == &other || row.vt == vt) << vt;
    }
}

}  // namespace
