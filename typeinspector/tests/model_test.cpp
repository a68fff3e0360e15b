// The model read from real type information: the fixture library's dual interface (in its
// interface form, with HRESULTs and [out, retval] parameters) and its dispinterface.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <zq/com_ptr.h>
#include <zq_test/test_paths.h>

#include <string>

#include "../model/build_model.h"
#include "../model/model_text.h"
#include "../model/type_words.h"
#include <initguid.h>

#include "inspector_fixture.h"

namespace {

using namespace typeinspector;

// Loads the fixture library's type information, builds interface descriptions from it and compares
// them with expected text, type words and default values. The helpers run in a chain: the library
// gives a dispatch form, the interface form is taken from that, and the resulting description is
// searched by method name. The dispinterface test leaves out the middle step and builds straight
// from the dispatch form. The last test needs no library, because it chains type descriptions by
// hand and checks which type they lead to.
constexpr char classId[] = "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e10";

// Returns an empty pointer both when the library does not load and when it has no type with this
// identifier, so callers test the result before using it.
zq::ComPtr<ITypeInfo> fixtureTypeInfo(REFIID id) {
    std::string path = zqtest::testProgramFolder() + "typeinspector_fixture.dll";
    // Each char is widened on its own, which gives the right path as long as the folder name is
    // plain ASCII.
    std::wstring wide(path.begin(), path.end());
    zq::ComPtr<ITypeLib> library;
    zq::ComPtr<ITypeInfo> info;
    // REGKIND_NONE loads the library without registering it, so these tests leave the registry as
    // it was.
    if (FAILED(LoadTypeLibEx(wide.c_str(), REGKIND_NONE, library.put()))) return info;
    library->GetTypeInfoOfGuid(id, info.put());
    return info;
}

// The interface form of a dual interface (its dispatch form is what GetTypeInfoOfGuid gives).
zq::ComPtr<ITypeInfo> interfaceForm(ITypeInfo* dispatchForm) {
    zq::ComPtr<ITypeInfo> info;
    HREFTYPE reference = 0;
    // Index -1 is the special value that asks a dual interface for its other form. A type that is
    // not dual makes the call fail, and the result then stays empty.
    if (SUCCEEDED(dispatchForm->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference))) {
        dispatchForm->GetRefTypeInfo(reference, info.put());
    }
    return info;
}

// The model of the dual interface's interface form (null when it cannot be read).
std::unique_ptr<CInterface> everyKindDescription(const std::string& progId) {
    zq::ComPtr<ITypeInfo> dispatchForm = fixtureTypeInfo(IID_IEveryKind);
    if (!dispatchForm) return nullptr;
    zq::ComPtr<ITypeInfo> info = interfaceForm(dispatchForm.get());
    return info ? buildInterfaceInfo(info.get(), progId, classId) : nullptr;
}

// Gives the first method with this name. A property's getter and setter share one name, so "Name"
// finds the getter at index 0 and not the setter at index 1. The pointer belongs to the
// description and is valid only while that lives.
const CMethod* methodNamed(const CInterface& description, const std::string& name) {
    for (const auto& method : description.methods) {
        if (method->name == name) return method.get();
    }
    return nullptr;
}

TEST(ModelFromTypeInfo, DualInterfaceEveryParameterKind) {
    auto description = everyKindDescription("InspectorFixture.EveryKind.1");
    ASSERT_TRUE(description);
    // widl records CY as the alias it is declared as (a user-defined type): Object.
    EXPECT_EQ(interfaceText(*description),
              "CLSID: 6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e10\r\n"
              "ProgId: InspectorFixture.EveryKind.1\r\n"
              "Methods\r\n"
              "long Name([out, retval] String) Get Property\r\n"
              "long Name([in] String) Put Property\r\n"
              "long Target([in] Object)\r\n"
              "long Scalars([in] short, [in] integer, [in] float, [in] double, [in] Object, [in] Date, [in] String, "
              "[in] boolean, [in] byte, [in] byte, [in] short, [in] integer, [in] long, [in] integer, [in] integer, "
              "[in] long)\r\n"
              "long Objects([in] Object, [in] Object, [in] Object, [in] Object, [in] String, [in] String)\r\n"
              "long Outs([out] integer[], [out] String[], [in, out] Object[], [out, retval] Object)\r\n"
              "long Arrays([in] String, [in, out] integer[], [out, retval] Object)\r\n"
              "long Defaults([in, optional] integer, [in, optional] String, [in, optional] boolean, "
              "[in, optional] short, [in, optional] byte, [in, optional] Object, [in, optional] Object)\r\n"
              "long TwoOptional([in, optional] Object, [in, optional] integer)\r\n"
              "long WithLocale([in] integer, [in, lcid] integer, [out, retval] integer)\r\n"
              "long Nothing()\r\n");

    const CMethod* outs = methodNamed(*description, "Outs");
    ASSERT_NE(outs, nullptr);
    EXPECT_EQ(outs->parameterCount, 4);
    // The type words keep the bare type and the direction flags: the pointer in an [out] long*
    // shows up only as kOut on VT_I4.
    EXPECT_EQ(outs->parameterTypeWords,
              (std::vector<std::int32_t>{typeWord(VT_I4, kOut), typeWord(VT_BSTR, kOut), typeWord(VT_VARIANT, kIn | kOut),
                                         typeWord(VT_VARIANT, kOut | kRetval)}));
    // An out parameter that is not the return value has 0x4000 added to its code: VT_I4 is 3 and
    // becomes 0x4003, VT_VARIANT is 12 and becomes 0x400C. The fourth parameter is the retval, so
    // it keeps plain VT_VARIANT.
    EXPECT_EQ(outs->parameterJavaTypeCodes, (std::vector<std::int32_t>{0x4003, 0x4008, 0x400C, VT_VARIANT}));
    // In the interface form the function itself returns an HRESULT, and the value the caller wants
    // stays in the parameter list as [out, retval]. This is why the lines above begin with "long".
    EXPECT_EQ(outs->returnTypeWord, typeWord(VT_HRESULT, 0));
    EXPECT_EQ(outs->returnJavaTypeCode, VT_HRESULT);
    EXPECT_EQ(outs->invokeWord, typeWord(INVOKE_FUNC, 0));
    EXPECT_TRUE(outs->defaultValues.empty());

    const CMethod* name = methodNamed(*description, "Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->invokeWord, typeWord(INVOKE_PROPERTYGET, 0));
    // Reached by index: 0 and 1 are the two "Name" accessors, 2 is Target. Its putref kind shows
    // only here, since its text line has no property suffix.
    EXPECT_EQ(description->methods[2]->invokeWord, typeWord(INVOKE_PROPERTYPUTREF, 0));
    EXPECT_EQ(methodNamed(*description, "Nothing")->parameterTypeWords.size(), 0u);
}

TEST(ModelFromTypeInfo, DefaultValuesInParameterOrder) {
    auto description = everyKindDescription("");
    ASSERT_TRUE(description);

    const CMethod* defaults = methodNamed(*description, "Defaults");
    ASSERT_NE(defaults, nullptr);
    // Stops the test on a wrong count, because the loop below indexes the list by the six expected
    // entries.
    ASSERT_EQ(defaults->defaultValueCount(), 6);  // the last parameter is optional without a default
    struct Expected {
        VARTYPE type;
        LONG value;
    };
    // The 0 beside VT_BSTR is not compared, as the string has its own check. -1 is VARIANT_TRUE.
    // The sixth default comes as VT_I4 16 although its parameter is listed as Object: the value
    // keeps its own type and not the parameter's.
    const Expected integers[] = {{VT_I4, 5}, {VT_BSTR, 0}, {VT_BOOL, -1}, {VT_I2, 3}, {VT_UI1, 200}, {VT_I4, 16}};
    for (size_t i = 0; i < std::size(integers); ++i) {
        const VARIANT* value = defaults->defaultValues[i]->value.get();
        // The type must match before the value is read, since the V_ macros read members of one
        // union and the wrong one would give meaningless data.
        ASSERT_EQ(V_VT(value), integers[i].type) << i;
        switch (V_VT(value)) {
            case VT_BSTR: EXPECT_EQ(std::wstring(V_BSTR(value)), L"abc"); break;
            case VT_I4: EXPECT_EQ(V_I4(value), integers[i].value); break;
            case VT_BOOL: EXPECT_EQ(V_BOOL(value), integers[i].value); break;
            case VT_I2: EXPECT_EQ(V_I2(value), integers[i].value); break;
            case VT_UI1: EXPECT_EQ(V_UI1(value), integers[i].value); break;
        }
    }
    // kHasDefault is what tells parameter 0 from parameter 6: both are optional, and their text
    // shows the same "[in, optional]".
    EXPECT_EQ(defaults->parameterTypeWords[0], typeWord(VT_I4, kIn | kOptional | kHasDefault));
    EXPECT_EQ(defaults->parameterTypeWords[6], typeWord(VT_VARIANT, kIn | kOptional));

    // Two optional parameters, only the second with a default: one entry, the second's.
    const CMethod* two = methodNamed(*description, "TwoOptional");
    ASSERT_NE(two, nullptr);
    // The list holds entries only for parameters with a default, so its index is not the parameter
    // index: entry 0 here belongs to parameter 1.
    ASSERT_EQ(two->defaultValueCount(), 1);
    EXPECT_EQ(V_VT(two->defaultValues[0]->value.get()), VT_I4);
    EXPECT_EQ(V_I4(two->defaultValues[0]->value.get()), 7);
}

TEST(ModelFromTypeInfo, DispinterfaceVariablesAreProperties) {
    zq::ComPtr<ITypeInfo> info = fixtureTypeInfo(DIID_DRecordLike);
    ASSERT_TRUE(info);
    // The dispatch form is used as it is, so methods show their declared results, such as String
    // for Echo, in place of an HRESULT. The empty ProgID leaves out the ProgId line.
    auto description = buildInterfaceInfo(info.get(), "", "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e11");
    ASSERT_TRUE(description);
    EXPECT_EQ(interfaceText(*description),
              "CLSID: 6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e11\r\n"
              "Properties\r\n"
              "Count integer\r\n"
              "Title String\r\n"
              "Tag Object\r\n"
              "Owner Object\r\n"
              "Methods\r\n"
              "void Ping()\r\n"
              "String Echo([in] String)\r\n"
              "integer Size() Get Property\r\n"
              "void Size([in] integer) Put Property\r\n");
    ASSERT_EQ(description->properties.size(), 4u);
    EXPECT_EQ(description->properties[1]->typeWord, typeWord(VT_BSTR, 0));
    EXPECT_EQ(description->properties[1]->javaTypeCode, VT_BSTR);
}

// A type description that leads to another: a pointer or a safe array of it.
TYPEDESC leadingTo(VARTYPE kind, TYPEDESC* target) {
    // Only the address of the target is stored, so the target must outlive the description
    // returned here.
    TYPEDESC type{};
    type.vt = kind;
    type.lptdesc = target;
    return type;
}

TEST(Unwrap, FollowsPointersAndArraysToTheCarriedType) {
    TYPEDESC bstr{};
    bstr.vt = VT_BSTR;
    TYPEDESC pointerToBstr = leadingTo(VT_PTR, &bstr);
    TYPEDESC pointerToPointer = leadingTo(VT_PTR, &pointerToBstr);
    TYPEDESC threePointers = leadingTo(VT_PTR, &pointerToPointer);
    TYPEDESC arrayOfBstr = leadingTo(VT_SAFEARRAY, &bstr);
    TYPEDESC arrayOfPointers = leadingTo(VT_SAFEARRAY, &pointerToBstr);
    TYPEDESC pointerToArray = leadingTo(VT_PTR, &arrayOfBstr);
    ARRAYDESC fixed{};
    fixed.tdescElem.vt = VT_I2;
    fixed.cDims = 1;
    TYPEDESC fixedArray{};
    fixedArray.vt = VT_CARRAY;
    // A fixed array leads to its element type through lpadesc, which shares a union with the
    // lptdesc used for pointers and safe arrays.
    fixedArray.lpadesc = &fixed;

    struct Case {
        const TYPEDESC* type;
        VARTYPE carried;
    };
    // Two levels are followed at most. Array to pointer to BSTR ends at VT_BSTR, while three
    // pointers still have one left after two steps and give VT_PTR.
    const Case cases[] = {
        {&bstr, VT_BSTR},          {&pointerToBstr, VT_BSTR},   {&pointerToPointer, VT_BSTR},
        {&threePointers, VT_PTR},  {&arrayOfBstr, VT_BSTR},     {&arrayOfPointers, VT_BSTR},
        {&pointerToArray, VT_BSTR}, {&fixedArray, VT_I2},
    };
    // The loop variable must be a reference, because the failure message works out the case's
    // index from its address in the array.
    for (const Case& c : cases) EXPECT_EQ(unwrap(*c.type), c.carried) << (&c - cases);
}

}  // namespace
