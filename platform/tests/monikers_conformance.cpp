// Running object table, active objects, bind contexts, ProgIDs, display names and the
// in-process servers found through HKEY_CLASSES_ROOT.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "counted_unknown.h"
#include "wine_detect.h"

namespace {

using OleString = std::basic_string<OLECHAR>;

constexpr CLSID kClsidActive = {0x1F2E3D4C, 0x5B6A, 0x4798, {0x86, 0x75, 0x64, 0x53, 0x42, 0x31, 0x20, 0x10}};
constexpr CLSID kProbeClass = {0x2E7B3C10, 0x55AA, 0x4F61, {0x9C, 0x1D, 0x7A, 0x8B, 0x9C, 0x0D, 0x1E, 0x2F}};
constexpr char kProbeClassKey[] = "CLSID\\{2E7B3C10-55AA-4F61-9C1D-7A8B9C0D1E2F}";
constexpr char kProbeProgId[] = "ZqConformance.Probe";
// A class whose class object only creates objects; the objects parse display names.
constexpr char kParsingClassKey[] = "CLSID\\{2E7B3C11-55AA-4F61-9C1D-7A8B9C0D1E2F}";
constexpr char kParsingProgId[] = "ZqConformance.ParsingObject";

// The callee allocates the name with the COM task allocator, so it is copied and then freed here.
// A failed call or a null name gives an empty string.
OleString displayNameOf(IMoniker* moniker) {
    LPOLESTR name = nullptr;
    if (FAILED(moniker->GetDisplayName(nullptr, nullptr, &name)) || name == nullptr) return OleString();
    OleString copy(name);
    CoTaskMemFree(name);
    return copy;
}

// On Windows the module is expected beside the test executable: the path is kept up to and
// including its last slash or backslash. With no separator, npos + 1 wraps to 0 and the bare
// module name remains. Other builds use the macro's value as it stands.
std::string probeModulePath() {
#ifdef _WIN32
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self);
    return path.substr(0, path.find_last_of("\\/") + 1) + ZQ_PROBE_MODULE;
#else
    return ZQ_PROBE_MODULE;
#endif
}

// Creates or opens a key under HKEY_CLASSES_ROOT and writes one string value. A null name writes
// the key's default value, while a name such as ThreadingModel writes that value instead. The
// first failing status is returned.
LONG setDefault(const char* keyPath, const std::string& value, const char* name = nullptr) {
    HKEY key = nullptr;
    LONG status = RegCreateKeyExA(HKEY_CLASSES_ROOT, keyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    // The size of a REG_SZ value includes the terminator, so "Both" is written as 5 bytes.
    status = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
    return status;
}

// Each test runs in the multithreaded apartment. Interface pointers have to be released in the
// test body, before TearDown leaves COM.
class Monikers : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(Monikers, ActiveObjectIsFoundByClassUntilRevoked) {
    CountedUnknown object;
    DWORD cookie = 0;
    ASSERT_EQ(RegisterActiveObject(&object, kClsidActive, ACTIVEOBJECT_STRONG, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);

    IUnknown* found = nullptr;
    ASSERT_EQ(GetActiveObject(kClsidActive, nullptr, &found), S_OK);
    EXPECT_EQ(found, &object);
    found->Release();

    ASSERT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    // The object is a local of this test, so a reference still held by the table would outlive it;
    // a count of 1 shows that the table let go.
    EXPECT_EQ(object.refs, 1u);
    IUnknown* gone = nullptr;
    EXPECT_EQ(GetActiveObject(kClsidActive, nullptr, &gone), MK_E_UNAVAILABLE);
    EXPECT_EQ(gone, nullptr);
    // A cookie is good for one revoke; the second try is reported as an invalid argument.
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), E_INVALIDARG);
}

TEST_F(Monikers, RunningObjectTableByItemMoniker) {
    IRunningObjectTable* table = nullptr;
    ASSERT_EQ(GetRunningObjectTable(0, &table), S_OK);
    IMoniker* name = nullptr;
    ASSERT_EQ(CreateItemMoniker(OLESTR("!"), OLESTR("ZqConformanceItem"), &name), S_OK);
    // An item moniker's display name is its delimiter followed by its item.
    EXPECT_EQ(displayNameOf(name), OleString(OLESTR("!ZqConformanceItem")));
    EXPECT_EQ(table->IsRunning(name), S_FALSE);

    CountedUnknown object;
    DWORD cookie = 0;
    // This flag makes the table hold a strong reference until Revoke, after which the count must
    // be back at 1.
    ASSERT_EQ(table->Register(ROTFLAGS_REGISTRATIONKEEPSALIVE, &object, name, &cookie), S_OK);
    EXPECT_EQ(table->IsRunning(name), S_OK);
    IUnknown* found = nullptr;
    ASSERT_EQ(table->GetObject(name, &found), S_OK);
    EXPECT_EQ(found, &object);
    found->Release();

    // Another moniker of the same name finds the same entry.
    IMoniker* again = nullptr;
    ASSERT_EQ(CreateItemMoniker(OLESTR("!"), OLESTR("ZqConformanceItem"), &again), S_OK);
    EXPECT_EQ(name->IsEqual(again), S_OK);
    EXPECT_EQ(table->IsRunning(again), S_OK);

    ASSERT_EQ(table->Revoke(cookie), S_OK);
    EXPECT_EQ(table->IsRunning(again), S_FALSE);
    EXPECT_EQ(object.refs, 1u);
    EXPECT_EQ(table->Revoke(cookie), E_INVALIDARG);
    again->Release();
    name->Release();
    table->Release();
}

TEST_F(Monikers, BindContextKeepsBoundObjectsAndParameters) {
    IBindCtx* bc = nullptr;
    ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
    CountedUnknown bound;
    CountedUnknown param;
    ASSERT_EQ(bc->RegisterObjectBound(&bound), S_OK);
    ASSERT_EQ(bc->RegisterObjectParam(const_cast<LPOLESTR>(OLESTR("ZqKey")), &param), S_OK);
    // One reference is the test's own and one is the context's; releasing the context must bring
    // both counts back to 1.
    EXPECT_EQ(bound.refs, 2u);
    EXPECT_EQ(param.refs, 2u);

    IUnknown* got = nullptr;
    ASSERT_EQ(bc->GetObjectParam(const_cast<LPOLESTR>(OLESTR("ZqKey")), &got), S_OK);
    EXPECT_EQ(got, &param);
    got->Release();
    EXPECT_EQ(bc->GetObjectParam(const_cast<LPOLESTR>(OLESTR("NoSuchKey")), &got), E_FAIL);
    // got still held the pointer released above, so null shows that a failed lookup clears its
    // output.
    EXPECT_EQ(got, nullptr);

    IRunningObjectTable* viaContext = nullptr;
    IRunningObjectTable* direct = nullptr;
    ASSERT_EQ(bc->GetRunningObjectTable(&viaContext), S_OK);
    ASSERT_EQ(GetRunningObjectTable(0, &direct), S_OK);
    // With two different tables, an object registered through one would not be found through the
    // other.
    EXPECT_EQ(viaContext, direct);
    viaContext->Release();
    direct->Release();

    bc->Release();
    EXPECT_EQ(bound.refs, 1u);
    EXPECT_EQ(param.refs, 1u);
}

class RegisteredProbe : public Monikers {
protected:
    void SetUp() override {
        Monikers::SetUp();
        std::string classKey = std::string(kProbeClassKey) + "\\InprocServer32";
        ASSERT_EQ(setDefault(classKey.c_str(), probeModulePath()), ERROR_SUCCESS);
        ASSERT_EQ(setDefault(classKey.c_str(), "Both", "ThreadingModel"), ERROR_SUCCESS);
        ASSERT_EQ(setDefault((std::string(kProbeProgId) + "\\CLSID").c_str(),
                             "{2E7B3C10-55AA-4F61-9C1D-7A8B9C0D1E2F}"),
                  ERROR_SUCCESS);
        std::string parsingKey = std::string(kParsingClassKey) + "\\InprocServer32";
        ASSERT_EQ(setDefault(parsingKey.c_str(), probeModulePath()), ERROR_SUCCESS);
        ASSERT_EQ(setDefault(parsingKey.c_str(), "Both", "ThreadingModel"), ERROR_SUCCESS);
        ASSERT_EQ(setDefault((std::string(kParsingProgId) + "\\CLSID").c_str(),
                             "{2E7B3C11-55AA-4F61-9C1D-7A8B9C0D1E2F}"),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kParsingClassKey);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kParsingProgId);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kProbeClassKey);
        RegDeleteTreeA(HKEY_CLASSES_ROOT, kProbeProgId);
        Monikers::TearDown();
    }
};

TEST_F(RegisteredProbe, ProgIdNamesItsClass) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(OLESTR("ZqConformance.Probe"), &clsid), S_OK);
    EXPECT_EQ(clsid, kProbeClass);
    EXPECT_EQ(CLSIDFromProgID(OLESTR("ZqConformance.NoSuchProgId"), &clsid), CO_E_CLASSSTRING);
}

TEST_F(RegisteredProbe, InprocServerCreatesThroughItsClassObject) {
    IUnknown* object = nullptr;
    // COM reads the module path from InprocServer32, loads the module and asks its class object
    // for the instance, so this depends on the entries made in SetUp.
    ASSERT_EQ(CoCreateInstance(kProbeClass, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    ASSERT_NE(object, nullptr);
    object->Release();
}

// The class object parses; or, when it does not, a new object of the class is asked, so
// an in-process server's standard class object is enough for its objects to parse names.
TEST_F(RegisteredProbe, ProgIdDisplayNameIsParsedByTheClassObjectOrAnObjectOfTheClass) {
    IBindCtx* bc = nullptr;
    ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
    struct Case {
        const OLECHAR* name;
        const OLECHAR* parsedAs;
    };
    const Case cases[] = {
        {OLESTR("ZqConformance.Probe:SomeJavaClass"), OLESTR("!SomeJavaClass")},
        {OLESTR("ZqConformance.ParsingObject:a:b"), OLESTR("!a:b")},
    };
    ULONG eaten = 0;
    IMoniker* moniker = nullptr;
    for (const Case& c : cases) {
        const OleString name = c.name;
        ASSERT_EQ(MkParseDisplayName(bc, name.c_str(), &eaten, &moniker), S_OK);
        EXPECT_EQ(eaten, name.size());
        EXPECT_EQ(displayNameOf(moniker), OleString(c.parsedAs));
        moniker->Release();
    }

    // Not a ProgID: taken for a file name, which does not open.
    EXPECT_EQ(MkParseDisplayName(bc, OLESTR("ZqConformance.NoSuchProgId:x"), &eaten, &moniker), MK_E_CANTOPENFILE);
    EXPECT_EQ(moniker, nullptr);
    bc->Release();
}

// CoGetObject parses with a bind context of its own and fails as the parse does.
TEST_F(RegisteredProbe, GetObjectFailsAsTheParseDoes) {
    IUnknown* object = reinterpret_cast<IUnknown*>(&object);
    EXPECT_EQ(CoGetObject(OLESTR("ZqConformance.NoSuchProgId:x"), nullptr, IID_IUnknown,
                          reinterpret_cast<void**>(&object)),
              MK_E_CANTOPENFILE);
    EXPECT_EQ(object, nullptr);
}

// Wine has no objref moniker (CreateObjrefMoniker fails and "objref:" does not parse);
// the layer follows Windows.
TEST_F(Monikers, ObjrefDisplayNameBindsBackToTheObject) {
    if (runningUnderWine()) GTEST_SKIP() << "Wine implements no objref moniker";
    CountedUnknown object;
    IMoniker* moniker = nullptr;
    ASSERT_EQ(CreateObjrefMoniker(&object, &moniker), S_OK);
    OleString name = displayNameOf(moniker);
    moniker->Release();
    // Guards the calls below: back needs a non-empty string, and substr(7, 8) throws if the length
    // is under 7.
    ASSERT_GT(name.size(), 8u);
    EXPECT_EQ(name.substr(0, 7), OleString(OLESTR("objref:")));
    EXPECT_EQ(name.back(), u':');
    // Skips the 7 characters of the prefix. Eight base64 characters carry six bytes: the four of
    // the signature and the first two of the flags.
    EXPECT_EQ(name.substr(7, 8), OleString(OLESTR("TUVPVwEA")));  // "MEOW", standard flag

    IBindCtx* bc = nullptr;
    ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
    ULONG eaten = 0;
    IMoniker* parsed = nullptr;
    ASSERT_EQ(MkParseDisplayName(bc, name.c_str(), &eaten, &parsed), S_OK);
    EXPECT_EQ(eaten, name.size());
    IUnknown* bound = nullptr;
    ASSERT_EQ(parsed->BindToObject(bc, nullptr, IID_IUnknown, reinterpret_cast<void**>(&bound)), S_OK);
    // The reference is resolved in the process that owns the object, so it gives the original
    // pointer and not a proxy.
    EXPECT_EQ(bound, &object);
    bound->Release();
    parsed->Release();

    // The space and the exclamation mark are outside the base64 alphabet, so the text fails as
    // syntax and is not tried as a file name.
    EXPECT_EQ(MkParseDisplayName(bc, OLESTR("objref:not base64!:"), &eaten, &parsed), MK_E_SYNTAX);
    bc->Release();
}

}  // namespace
