// typeinspector's self-registration as the system runs it: regsvr32 under Wine. The keys
// left under HKEY_CLASSES_ROOT are compared by reg export and by our own dump.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <zq/com_ptr.h>
#include <zq_test/expected_keys.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>
#include <zq_test/windows_process.h>

#include <string>
#include <vector>

#include <initguid.h>

#include "typeinspector.h"

namespace {

// Registers and unregisters the built library with regsvr32, compares the registry with the
// expected keys, and checks the resources, type library and class factory inside the same file.
// The class table drives most of this: key paths and expected trees are derived from its rows, and
// the later tests pick rows by index. The registry is shared by all tests and outlives each of
// them. The first test therefore removes what it registered, and the last one unregisters again
// before it relies on the classes being absent.
std::string dll() { return zqtest::deliverablePath("typeinspector.dll"); }

// Used both as a key name under TypeLib and as the value each class stores, so the braces and the
// letter case must match what registration writes.
const char typeLibraryId[] = "{068C8094-4502-40A5-BE4F-D22493AC5765}";

struct RegisteredClass {
    const char* name;  // as registered
    const char* clsid;
    const char* iid;
};
// The order matters: row 0 is the class given a stale key, row 1 is checked as missing in the last
// test, and the vtable test pairs rows 0 to 3 with its method lists.
const RegisteredClass registeredClasses[] = {
    {"KorbaViewer", "{F74F7C81-E3B7-4974-95C6-E487390CCE48}", "{11B370AB-C6AA-43B4-A840-CC3036C484CC}"},
    {"InterfaceInfoCOM", "{9993258B-70E7-41B1-A104-A627451B3E6F}", "{359381E6-26A2-4E00-81DF-431FDB0DD549}"},
    {"MethodInfoCOM", "{CE04602F-2C7C-4167-8C45-A1B8D55218BC}", "{3EE114E3-939D-4FC8-940C-59F4EA867DE5}"},
    {"PropInfoCOM", "{7F1484E6-0340-4EE8-A00D-B7A6E1D93213}", "{21E4EF1A-A780-4FAD-829C-758A394081F7}"},
};

// The path is relative to HKEY_CLASSES_ROOT, as are the ProgID keys.
std::string classKey(const RegisteredClass& c) { return std::string("CLSID\\") + c.clsid; }
// The form without a version; callers append ".1" for the versioned key.
std::string progId(const RegisteredClass& c) { return std::string("typeinspector.") + c.name; }

// The three trees one class leaves: its class key, its versioned and its plain ProgID.
std::vector<zqtest::ExpectedTree> expectedTrees(const RegisteredClass& c) {
    // Each tree lists its root key first, since the test takes the path to export from the first
    // entry. An empty value name stands for a key's default value, and an empty list, as for
    // Programmable, means the key exists without values.
    const std::string key = classKey(c);
    const std::string description = std::string(c.name) + " Class";
    const std::string versioned = progId(c) + ".1";
    return {
        {{key, {{"", description}}},
         {key + "\\InprocServer32", {{"", dll()}, {"ThreadingModel", "Apartment"}}},
         {key + "\\ProgID", {{"", versioned}}},
         {key + "\\Programmable", {}},
         {key + "\\TypeLib", {{"", typeLibraryId}}},
         {key + "\\VersionIndependentProgID", {{"", progId(c)}}}},
        {{versioned, {{"", description}}}, {versioned + "\\CLSID", {{"", c.clsid}}}},
        {{progId(c), {{"", description}}},
         {progId(c) + "\\CLSID", {{"", c.clsid}}},
         {progId(c) + "\\CurVer", {{"", versioned}}}},
    };
}

TEST(TypeinspectorRegistration, LeavesExactlyItsKeysAndRemovesThem) {
    // A stale class key is replaced whole.
    std::string stale = classKey(registeredClasses[0]) + "\\Stale";
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, stale.c_str(), REG_SZ, "old", 0), ERROR_SUCCESS);
    ASSERT_TRUE(zqtest::regsvr32(dll()));

    for (const RegisteredClass& c : registeredClasses) {
        for (const zqtest::ExpectedTree& tree : expectedTrees(c)) {
            EXPECT_EQ(zqtest::regExport("HKCR\\" + tree.front().path), zqtest::asRegExport(tree));
            EXPECT_EQ(zqtest::dumpKey(HKEY_CLASSES_ROOT, tree.front().path), zqtest::asDump(tree));
        }
    }

    // The type library, registered by the system's oleaut32 from resource 1.
    const std::string typeLib = std::string("TypeLib\\") + typeLibraryId;
    std::string libraryKeys = zqtest::dumpKey(HKEY_CLASSES_ROOT, typeLib);
    EXPECT_NE(libraryKeys.find("[" + typeLib + "\\1.0]\n@=typeinspector 1.0 Type Library\n"), std::string::npos)
        << libraryKeys;
    EXPECT_NE(libraryKeys.find("[" + typeLib + "\\1.0\\0\\win64]\n@=" + dll() + "\n"), std::string::npos)
        << libraryKeys;
    for (const RegisteredClass& c : registeredClasses) {
        EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, std::string("Interface\\") + c.iid)) << c.iid;
    }

    ASSERT_TRUE(zqtest::regsvr32(dll(), true));
    for (const RegisteredClass& c : registeredClasses) {
        EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, classKey(c))) << c.name;
        EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, progId(c))) << c.name;
        EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, progId(c) + ".1")) << c.name;
    }
    EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, "CLSID"));
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, typeLib));
}

TEST(TypeinspectorRegistration, ProjectNameIsStringResource100) {
    // Loading as a data file gives access to the resources without running the library's entry
    // point.
    HMODULE module = LoadLibraryExA(dll().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    char text[64] = {};
    // LoadStringA returns the number of characters copied without the terminator, and
    // "typeinspector" has 13.
    EXPECT_EQ(LoadStringA(module, 100, text, sizeof text), 13);
    EXPECT_STREQ(text, "typeinspector");
    FreeLibrary(module);
}

TEST(TypeinspectorRegistration, TypeLibraryDescribesTheDualInterfaces) {
    const std::string file = dll();
    std::wstring path(file.begin(), file.end());
    zq::ComPtr<ITypeLib> library;
    ASSERT_EQ(LoadTypeLibEx(path.c_str(), REGKIND_NONE, library.put()), S_OK);
    BSTR name = nullptr;
    BSTR help = nullptr;
    // Index -1 asks for the documentation of the library itself and not of one of its types.
    ASSERT_EQ(library->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name), L"TYPEINSPECTORLib");
    EXPECT_EQ(std::wstring(help), L"typeinspector 1.0 Type Library");
    // The strings come back owned by the caller, so they are freed here.
    SysFreeString(name);
    SysFreeString(help);

    // Every interface dual, its methods from slot 7 on, in order, with their dispatch ids.
    struct Slot {
        const char* iid;
        std::vector<std::pair<const wchar_t*, MEMBERID>> methods;
    };
    // List position gives the vtable slot and the number gives the dispatch id, and the two need
    // not agree. getProgIdGivenClsid is fifth, so it sits in slot 7 + 4 = 11, while its id is 7.
    const Slot slots[] = {
        {registeredClasses[0].iid,
         {{L"getInfoGivenCLSID", 1}, {L"getInfoGivenProgID", 2}, {L"getInfoGivenProdIdAndCLSID", 3},
          {L"getInfoGivenIDispatch", 4}, {L"getProgIdGivenClsid", 7}, {L"getClsidAsStringGivenProgId", 8}}},
        {registeredClasses[1].iid,
         {{L"asString", 1}, {L"getProgId", 2}, {L"getCLSID", 3}, {L"getProperties", 4}, {L"getMethods", 5}}},
        {registeredClasses[2].iid,
         {{L"getName", 1}, {L"getFlag", 2}, {L"getParams", 3}, {L"asString", 4}, {L"getReturnType", 5},
          {L"getJParams", 6}, {L"getJReturnType", 7}, {L"getDefaultValues", 8}}},
        {registeredClasses[3].iid, {{L"getName", 1}, {L"getFlag", 2}, {L"asString", 3}, {L"getJFlag", 4}}},
    };
    for (const Slot& slot : slots) {
        std::wstring text(slot.iid, slot.iid + strlen(slot.iid));
        IID iid;
        ASSERT_EQ(IIDFromString(text.c_str(), &iid), S_OK);
        zq::ComPtr<ITypeInfo> dispatchForm;
        ASSERT_EQ(library->GetTypeInfoOfGuid(iid, dispatchForm.put()), S_OK) << slot.iid;
        HREFTYPE reference = 0;
        // The lookup by identifier gives the dispatch form of a dual interface; index -1 leads to
        // the interface form.
        ASSERT_EQ(dispatchForm->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference), S_OK) << slot.iid;
        zq::ComPtr<ITypeInfo> info;
        ASSERT_EQ(dispatchForm->GetRefTypeInfo(reference, info.put()), S_OK);
        TYPEATTR* attributes = nullptr;
        ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
        EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL) << slot.iid;
        // The interface form counts only the functions it declares itself, so the seven inherited
        // ones are not part of this number.
        EXPECT_EQ(attributes->cFuncs, slot.methods.size()) << slot.iid;
        info->ReleaseTypeAttr(attributes);
        for (size_t i = 0; i < slot.methods.size(); ++i) {
            FUNCDESC* function = nullptr;
            ASSERT_EQ(info->GetFuncDesc(static_cast<UINT>(i), &function), S_OK);
            // oVft is a byte offset. IUnknown's three and IDispatch's four methods take slots 0 to
            // 6, so the first own method is at 7 * 8 = 56 with 8-byte pointers.
            EXPECT_EQ(function->oVft, static_cast<SHORT>((7 + i) * sizeof(void*))) << slot.iid << " " << i;
            EXPECT_EQ(function->memid, slot.methods[i].second) << slot.iid << " " << i;
            BSTR member = nullptr;
            info->GetDocumentation(function->memid, &member, nullptr, nullptr, nullptr);
            EXPECT_EQ(std::wstring(member), slot.methods[i].first);
            SysFreeString(member);
            // Each description obtained from the type information has to be handed back to it,
            // once per round of the loop.
            info->ReleaseFuncDesc(function);
        }
    }
}

// The result objects are made through COM by their class identifiers: without the
// registration a description cannot be handed out, and the call fails with the reason.
TEST(TypeinspectorRegistration, UnregisteredResultClassesFailTheCall) {
    // The result is not checked, since there may be nothing left to unregister; the next line
    // checks the state that matters.
    zqtest::regsvr32(dll(), true);  // not registered any more when the first case ran
    ASSERT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, classKey(registeredClasses[1])));
    // S_OK and not S_FALSE means that COM was not yet initialized on this thread.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    {
        HMODULE module = LoadLibraryA(dll().c_str());
        ASSERT_NE(module, nullptr);
        // With the class keys gone COM cannot find the library, so its class factory is fetched
        // directly from the export. The cast passes through void* because GetProcAddress returns a
        // pointer of a different function type.
        auto getClassObject = reinterpret_cast<HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**)>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllGetClassObject")));
        ASSERT_NE(getClassObject, nullptr);
        zq::ComPtr<IClassFactory> factory;
        ASSERT_EQ(getClassObject(CLSID_KorbaViewer, IID_IClassFactory, factory.putVoid()), S_OK);
        zq::ComPtr<IKorbaViewer> viewer;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IKorbaViewer, viewer.putVoid()), S_OK);
        // A class that can be found and described, so the call gets as far as making a result
        // object, which is the step that fails here.
        BSTR progId = SysAllocString(L"Scripting.Dictionary");
        VARIANT result;
        // Starting from a type other than VT_EMPTY shows that the failing call itself resets the
        // result.
        V_VT(&result) = VT_I4;  // an out-parameter: what it held is not read
        EXPECT_EQ(viewer->getInfoGivenProgID(progId, &result), REGDB_E_CLASSNOTREG);
        EXPECT_EQ(V_VT(&result), VT_EMPTY);
        SysFreeString(progId);
        // Unknown classes still give VT_EMPTY with S_OK: nothing needs to be made.
        progId = SysAllocString(L"No.Such.Class");
        EXPECT_EQ(viewer->getInfoGivenProgID(progId, &result), S_OK);
        EXPECT_EQ(V_VT(&result), VT_EMPTY);
        SysFreeString(progId);
        EXPECT_EQ(viewer->getInfoGivenProgID(progId, nullptr), E_POINTER);
    }
    // Runs after the block has ended, so the factory and viewer pointers are released while COM is
    // still initialized.
    CoUninitialize();
}

}  // namespace
