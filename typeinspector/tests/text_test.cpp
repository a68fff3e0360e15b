// Type words, their Java type codes and texts, and the lines of a description.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../model/model_text.h"
#include "../model/type_words.h"

namespace {

using namespace typeinspector;

// Checks the text layer without any type library: type words are put together from a VARTYPE and
// flags, then turned into a readable name and a Java type code. Tables cover single words first,
// and later tests build methods, properties and whole descriptions by hand from such words and
// compare the printed lines. The type name, the flag list and the array brackets are decided
// separately, so the cases mix them on purpose.
constexpr std::uint16_t vtByRef = 0x4000;
constexpr std::uint16_t inOut = kIn | kOut;
// Marks a parameter that carries the method's result, which is shown as a plain value and not as
// an array.
constexpr std::uint16_t outRetval = kOut | kRetval;

// One input word and both of its outputs, kept together because the name and the code treat the
// by-reference bit differently.
struct WordCase {
    std::uint16_t vartype;
    std::uint16_t flags;
    const char* text;
    std::int32_t javaCode;
};

// Out without retval adds "[]" to the name and 0x4000 to the code, as for VT_I4: "integer[]" and
// 0x4003. With retval both are left off, unless the VARTYPE itself has the by-reference bit.
// VT_VOID is the exception and gives "int" and 3. Flags print in the fixed order in, out, retval,
// optional, lcid, and kHasDefault is never printed.
const WordCase wordCases[] = {
    {VT_BSTR, 0, "String", VT_BSTR},
    {VT_BSTR, kIn, "[in] String", VT_BSTR},
    {VT_I4, kOut, "[out] integer[]", 0x4003},               // [out] long*
    {VT_BSTR, kOut, "[out] String[]", 0x4008},              // [out] BSTR*
    {VT_BSTR, inOut, "[in, out] String[]", 0x4008},
    {VT_VARIANT, outRetval, "[out, retval] Object", VT_VARIANT},
    {VT_I4, outRetval, "[out, retval] integer", VT_I4},
    {VT_VOID, kOut, "[out] int", 3},                        // [out] void*
    {VT_VOID, 0, "void", VT_VOID},
    {VT_VOID, outRetval, "[out, retval] void", VT_VOID},
    {VT_I4, kIn | kOptional | kHasDefault, "[in, optional] integer", VT_I4},
    {VT_I4, kIn | kLcid, "[in, lcid] integer", VT_I4},
    {VT_I2, kIn | kOut | kLcid | kRetval | kOptional | kHasDefault, "[in, out, retval, optional, lcid] short", VT_I2},
    // The by-reference bit: the name goes by the whole VARTYPE, the code by the bare one.
    {VT_I4 | vtByRef, 0, "Object", 0x4003},
    {VT_VOID | vtByRef, 0, "Object", 3},  // "int" only for a VARTYPE of exactly VT_VOID
    {VT_VARIANT | vtByRef, 0, "Object", VT_VARIANT},
    {VT_VARIANT | vtByRef, kIn, "[in] Object", VT_VARIANT},
    {VT_VARIANT | vtByRef, outRetval, "[out, retval] Object[]", 0x400C},
    {VT_BSTR | vtByRef, outRetval, "[out, retval] Object[]", 0x4008},
    {VT_DISPATCH, kOut, "[out] Object[]", 0x4009},
    {VT_RECORD, 0, "Object", VT_RECORD},
};

TEST(TypeWords, TextAndJavaTypeCode) {
    for (const WordCase& c : wordCases) {
        std::int32_t word = typeWord(c.vartype, c.flags);
        // On failure the word is printed in hexadecimal, which keeps its type and flag bits
        // readable.
        EXPECT_EQ(typeText(word), c.text) << std::hex << word;
        EXPECT_EQ(javaTypeCode(word), c.javaCode) << std::hex << word;
    }
}

TEST(TypeWords, NameOfEveryVartype) {
    // The position in the table is the VARTYPE number, so an entry inserted or dropped shifts all
    // those after it. Numbers without a name of their own, such as 15, give "Object".
    const char* const names[] = {
        "void", "void", "short", "integer", "float", "double", "long", "Date",           // 0-7
        "String", "Object", "long", "boolean", "Object", "Object", "Object", "Object",   // 8-15
        "byte", "byte", "short", "integer", "long", "long", "integer", "integer",        // 16-23
        "void", "long", "Object", "Object", "Object", "Object", "String", "String",      // 24-31
        "Object", "Object", "Object", "Object", "Object", "Object", "Object", "Object",  // 32-39
    };
    for (std::uint16_t vt = 0; vt < std::size(names); ++vt) {
        EXPECT_EQ(typeText(typeWord(vt, 0)), names[vt]) << vt;
    }
    // 0x2008 is VT_ARRAY combined with VT_BSTR. The name is looked up by the whole number, so the
    // element type does not show and the result is not "String".
    EXPECT_EQ(typeText(typeWord(0x2008, 0)), "Object");  // an array VARTYPE
}

// Fills in only the fields that these text tests need; Java type codes and default values stay as
// constructed. The parameter count is taken from the list, so the two agree.
CMethod method(const char* name, std::int32_t returnWord, std::uint16_t invokeKind,
               std::initializer_list<std::int32_t> parameters) {
    CMethod m;
    m.name = name;
    m.returnTypeWord = returnWord;
    m.invokeWord = typeWord(invokeKind, 0);
    m.parameterTypeWords = parameters;
    m.parameterCount = static_cast<std::int32_t>(parameters.size());
    return m;
}

TEST(MethodText, ReturnNameParametersAndPropertyKind) {
    struct Case {
        CMethod method;
        const char* text;
    };
    const std::int32_t inLong = typeWord(VT_I4, kIn);
    // The kind of call shows only as a suffix for property get and put. A putref prints like an
    // ordinary method, and an HRESULT result prints as "long".
    const Case cases[] = {
        {method("Name", typeWord(VT_BSTR, 0), kInvokePropertyGet, {}), "String Name() Get Property\r\n"},
        {method("Name", typeWord(VT_VOID, 0), kInvokePropertyPut, {typeWord(VT_BSTR, kIn)}),
         "void Name([in] String) Put Property\r\n"},
        {method("Target", typeWord(VT_VOID, 0), kInvokePropertyPutRef, {typeWord(VT_DISPATCH, kIn)}),
         "void Target([in] Object)\r\n"},
        {method("Ping", typeWord(VT_HRESULT, 0), kInvokeMethod, {}), "long Ping()\r\n"},
        {method("Add", typeWord(VT_I4, 0), kInvokeMethod, {inLong, inLong}),
         "integer Add([in] integer, [in] integer)\r\n"},
        {method("Outs", typeWord(VT_HRESULT, 0), kInvokeMethod,
                {typeWord(VT_I4, kOut), typeWord(VT_VARIANT, outRetval)}),
         "long Outs([out] integer[], [out, retval] Object)\r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(methodText(c.method), c.text);
}

TEST(PropertyText, NameThenType) {
    // One object is reused with new values, so the second text also shows that nothing is kept
    // from the first.
    CProperty property;
    property.name = "Count";
    property.typeWord = typeWord(VT_I4, 0);
    EXPECT_EQ(propertyText(property), "Count integer\r\n");
    property.name = "Title";
    property.typeWord = typeWord(VT_BSTR, 0);
    EXPECT_EQ(propertyText(property), "Title String\r\n");
}

TEST(InterfaceText, HeadingsOnlyForWhatIsThere) {
    // The description grows in three steps: the class identifier alone, then a ProgID and a
    // method, then a property with the ProgID taken away. Each step shows that a line or heading
    // appears only when there is something to put under it.
    CInterface description;
    description.classIdText = "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e10";
    EXPECT_EQ(interfaceText(description), "CLSID: 6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e10\r\n");

    description.progId = "InspectorFixture.EveryKind.1";
    description.methods.push_back(
        std::make_unique<CMethod>(method("Name", typeWord(VT_BSTR, 0), kInvokePropertyGet, {})));
    EXPECT_EQ(interfaceText(description),
              "CLSID: 6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e10\r\n"
              "ProgId: InspectorFixture.EveryKind.1\r\n"
              "Methods\r\n"
              "String Name() Get Property\r\n");

    auto count = std::make_unique<CProperty>();
    count->name = "Count";
    count->typeWord = typeWord(VT_I4, 0);
    // The description takes over ownership, so count is empty from here on. The property is added
    // after the method, yet its section is printed first: the order of sections is fixed.
    description.properties.push_back(std::move(count));
    // An empty ProgID counts as none, so its line disappears from the text.
    description.progId.clear();
    EXPECT_EQ(interfaceText(description),
              "CLSID: 6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e10\r\n"
              "Properties\r\n"
              "Count integer\r\n"
              "Methods\r\n"
              "String Name() Get Property\r\n");
}

}  // namespace
