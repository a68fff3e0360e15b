// The VARTYPE mapping of one parameter and its Java type signature, case by case.
#include "model_fixture.h"

namespace {

using namespace wrapgen;

// What MapVarTypeToJava should leave in a parameter for one VARTYPE. The wrapper is filled for
// Java primitives, empty for object types, and the text "null" for the void rows.
struct VarTypeCase {
    long vt;
    const char* javaType;
    const char* wrapper;
    const char* tag;
    const char* description;
    const char* defaultValue;
    bool primitive;
};

// A plain [in] parameter named "p"; an empty description cell keeps "The p".
const VarTypeCase kRows[] = {
    {VT_EMPTY, "void", "null", "", "The p", "", false},
    {VT_NULL, "void", "null", "", "The p", "", false},
    {VT_VOID, "void", "null", "", "The p", "", false},
    {VT_I2, "short", "Short", "I2", "The p", "0", true},
    {VT_I4, "int", "Integer", "I4", "The p", "0", true},
    {VT_R4, "float", "Float", "R4", "The p", "0.0F", true},
    {VT_R8, "double", "Double", "R8", "The p", "0.0", true},
    {VT_CY, "long", "Long", "CY", "Automation Currency type", "0", true},
    {VT_DATE, "java.util.Date", "", "DATE", "The p", "null", false},
    {VT_BSTR, "String", "", "BSTR", "The p", "null", false},
    {VT_DISPATCH, "Object", "", "DISPATCH", "A reference to another Automation Object (IDispatch)", "null", false},
    {VT_ERROR, "long", "Long", "ERROR", "An error code", "0", true},
    {VT_HRESULT, "long", "Long", "ERROR", "An error code", "0", true},
    {VT_BOOL, "boolean", "Boolean", "BOOL", "The p", "false", true},
    {VT_VARIANT, "Object", "", "VARIANT", "A Variant", "null", false},
    {VT_UNKNOWN, "Object", "", "DISPATCH", "A reference to another Object (IUnknown)", "null", false},
    {VT_I1, "byte", "Byte", "I1", "A signed byte", "0", true},
    {VT_UI1, "byte", "Byte", "UI1", "An unsigned byte", "0", true},
    {VT_UI2, "short", "Short", "UI2", "The p", "0", true},
    {VT_UI4, "int", "Integer", "UI4", "The p", "0", true},
    {VT_I8, "long", "Long", "I8", "Signed 64-bit int", "0", true},
    {VT_UI8, "long", "Long", "UI8", "Unsigned 64-bit int", "0", true},
    {VT_INT, "int", "Integer", "INT", "The p", "0", true},
    {VT_UINT, "int", "Integer", "UINT", "The p", "0", true},
    {VT_SAFEARRAY, "Object", "", "VARIANT",
     "A SAFEARRAY (UNSUPPORTED: arrays are currently only supported in VARIANTs.  Contact Orvik if you would like "
     "to see this type supported)",
     "null", false},
    {VT_LPSTR, "String", "", "LPSTR", "A String", "null", false},
    {VT_LPWSTR, "String", "", "LPWSTR", "A String", "null", false},
    {VT_RECORD, "Object", "", "VARIANT", "An UNSUPPORTED non-automation type: 36", "null", false},
    {VT_PTR, "Object", "", "VARIANT", "An UNSUPPORTED non-automation type: 26", "null", false},
};

// The description is set before the mapping because some types overwrite it and others keep it:
// VT_CY ends with "Automation Currency type", VT_I4 with "The p".
CParameter plain(long vt) {
    CParameter p;
    p.name = "p";
    p.in = true;
    p.description = "The p";
    p.vartype = vt;
    p.MapVarTypeToJava(vt);
    return p;
}

class Mapping : public wrapgen::testing::ModelTest {};

TEST_F(Mapping, EveryVarTypeRow) {
    for (const VarTypeCase& c : kRows) {
        const CParameter p = plain(c.vt);
        // The expectations are the same lines for each row, so the trace is what names the failing
        // VARTYPE.
        SCOPED_TRACE(c.vt);
        EXPECT_EQ(p.javaType, c.javaType);
        EXPECT_EQ(p.wrapperClass, c.wrapper);
        EXPECT_EQ(p.vtTag, c.tag);
        EXPECT_EQ(p.description, c.description);
        EXPECT_EQ(p.defaultValue, c.defaultValue);
        EXPECT_EQ(p.primitive, c.primitive);
    }
}

// A holder is a Java array through which a value can be passed back. `vt` goes into the mapping
// and `vartype` is what the parameter must hold afterwards; the two differ for void*, which loses
// its VT_BYREF.
struct HolderCase {
    const char* what;
    long vt;
    bool out, retval, treatInStarAsIn;
    const char* javaType;
    long vartype;  // the parameter's VARTYPE afterwards
    const char* tag;
};

// The rows pair up around one change. An [in] long* is "int[]" but becomes "int" with
// treatInStarAsIn, while an [out] long* stays "int[]" either way. A retval needs no holder, since
// it becomes the Java return value. An [in] VARIANT* stays "Object", and an [out] BSTR gets a
// holder even without VT_BYREF. The tag is LPLPWSTR for a returned LPWSTR, though its VARTYPE has
// no VT_BYREF.
const HolderCase kHolders[] = {
    {"[in] long*", VT_I4 | VT_BYREF, false, false, false, "int[]", VT_I4 | VT_BYREF, "I4"},
    {"[in] long* with treatInStarAsIn", VT_I4 | VT_BYREF, false, false, true, "int", VT_I4 | VT_BYREF, "I4"},
    {"[out] long*", VT_I4 | VT_BYREF, true, false, false, "int[]", VT_I4 | VT_BYREF, "I4"},
    {"[out] long* with treatInStarAsIn", VT_I4 | VT_BYREF, true, false, true, "int[]", VT_I4 | VT_BYREF, "I4"},
    {"[out, retval] long", VT_I4, true, true, false, "int", VT_I4, "I4"},
    {"[in] VARIANT*", VT_VARIANT | VT_BYREF, false, false, false, "Object", VT_VARIANT | VT_BYREF, "VARIANT"},
    {"[out] VARIANT*", VT_VARIANT | VT_BYREF, true, false, false, "Object[]", VT_VARIANT | VT_BYREF, "VARIANT"},
    {"[in] void*", VT_VOID | VT_BYREF, false, false, false, "int", VT_VOID, "I4"},
    {"[in] LPSTR*", VT_LPSTR | VT_BYREF, false, false, false, "String[]", VT_LPSTR | VT_BYREF, "LPLPSTR"},
    {"[out, retval] LPWSTR", VT_LPWSTR, true, true, false, "String", VT_LPWSTR, "LPLPWSTR"},
    {"[out] BSTR without byref", VT_BSTR, true, false, false, "String[]", VT_BSTR, "BSTR"},
};

TEST_F(Mapping, HoldersForPointersAndOutParameters) {
    for (const HolderCase& c : kHolders) {
        SCOPED_TRACE(c.what);
        // Set on each pass, to false as well as true, because the flag would otherwise carry over
        // from the row before; the fixture resets options only between tests. It must precede the
        // mapping, whose result depends on it.
        setOption(kTreatInStarAsIn, c.treatInStarAsIn);
        CParameter p;
        p.name = "p";
        p.out = c.out;
        // Direction is either in or out here, so the table covers no [in, out] parameter.
        p.in = !c.out;
        p.retval = c.retval;
        p.vartype = c.vt;
        p.MapVarTypeToJava(c.vt);
        EXPECT_EQ(p.javaType, c.javaType);
        EXPECT_EQ(p.vartype, c.vartype);
        EXPECT_EQ(p.vtTag, c.tag);
        if (c.vt == (VT_VOID | VT_BYREF)) {
            EXPECT_EQ(p.description, "A COM void*");
        }
        // A holder has no boxing class, even over a primitive: "int" maps with wrapper Integer,
        // "int[]" with none.
        if (p.javaType.find("[]") != std::string::npos) {
            EXPECT_EQ(p.wrapperClass, "");
        }
    }
}

// `primitive` describes the element type, so it is true for "int[]" as well as for "int".
struct SignatureCase {
    const char* javaType;
    bool primitive;
    const char* signature;
};

// Primitives use their one-letter codes, and each array dimension adds a "[". An object type is a
// plain qualified name on its own but is wrapped in L and ; inside an array: "String" gives
// "java.lang.String", and "String[][]" gives "[[Ljava.lang.String;".
const SignatureCase kSignatures[] = {
    {"String", false, "java.lang.String"},  {"Object", false, "java.lang.Object"},
    {"void", false, "java.lang.Void"},      {"int", true, "I"},
    {"int[]", true, "[I"},                  {"String[][]", false, "[[Ljava.lang.String;"},
    {"boolean", true, "Z"},                 {"byte[]", true, "[B"},
    {"short", true, "S"},                   {"long", true, "J"},
    {"char", true, "C"},                    {"float", true, "F"},
    {"double[][]", true, "[[D"},            {"java.util.Date", false, "java.util.Date"},
    {"java.util.Date[]", false, "[Ljava.util.Date;"}, {"Object[]", false, "[Ljava.lang.Object;"},
};

TEST_F(Mapping, JavaTypeSignatures) {
    for (const SignatureCase& c : kSignatures) {
        // The fields are filled by hand and the mapping is not run, so a failure here points to
        // the signature code alone.
        CParameter p;
        p.javaType = c.javaType;
        p.primitive = c.primitive;
        EXPECT_EQ(p.JavaTypeSignature(), c.signature) << c.javaType;
    }
}

// The template is expanded at each call and not stored, so a later change of the target's package
// shows in the next result. `target` is declared before `p`, which only points to it, and so
// outlives it.
TEST_F(Mapping, TheTypeTemplateStandsForTheReferencedTypesQualifiedName) {
    CInterface target;
    target.name = "IShape";
    target.package = "com.example";
    target.guid = "7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e10";
    CParameter p;
    p.javaType = "%T[]";
    p.description = "A reference to a %T array";
    p.referencedType = &target;
    EXPECT_EQ(p.GetJavaType(), "com.example.IShape[]");
    EXPECT_EQ(p.GetTypeDescription(), "A reference to a com.example.IShape array");
    EXPECT_EQ(p.JavaTypeSignature(), "[Lcom.example.IShape;");
    EXPECT_EQ(p.GetAssocGuid(), target.guid);
    // Without a package the name stands alone, with no leading dot.
    target.package.clear();
    EXPECT_EQ(p.GetJavaType(), "IShape[]");
    // With no referenced type the GUID must come back as empty text, not through the null pointer.
    p.referencedType = nullptr;
    EXPECT_EQ(p.GetAssocGuid(), "");
}

}  // namespace
