// A C++ client of the registered typeinspector: KorbaViewer made by its ProgID, called
// through its virtual table and through IDispatch, describing the fixture classes, classes
// shipped with Wine, and names that lead nowhere.
#include "client_fixture.h"

#include <initguid.h>

#include <fstream>
#include <iterator>

#include "inspector_fixture.h"
#include "typeinspector.h"

namespace {

using namespace inspectortest;

// The initializer runs before main, so both servers are registered before the first test starts.
// GoogleTest owns the environment and deletes it; the variable exists only to make the call
// happen.
const auto* registered = ::testing::AddGlobalTestEnvironment(new RegisteredServers);

// The identifiers of EveryKind and RecordLike in the form the viewer both reads and returns:
// lowercase, 36 characters, no braces.
constexpr char everyKindClsid[] = "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e10";
constexpr char recordLikeClsid[] = "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e11";

// An expected description kept as lines in tests/expected/ (each line ends in CR LF).
std::string expectedText(const std::string& name) {
    // Binary mode leaves line ends alone, so the loop below is the one place that changes them. A
    // file that cannot be opened gives an empty text, which then shows up as a mismatch in the
    // comparison.
    std::ifstream in(std::string(ZQ_EXPECTED_DIR) + "/" + name + ".txt", std::ios::binary);
    std::string lines((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    // "a\n" becomes "a\r\n". The files must be stored with bare LF, as a stored CR LF would come
    // out as CR CR LF.
    for (char c : lines) text += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return text;
}

// Gives each test its own apartment and its own KorbaViewer, with helpers that turn one viewer
// call into a description object or its text.
class InspectorClient : public ::testing::Test {
protected:
    void SetUp() override {
        // S_FALSE would mean that COM was already initialized on this thread, so the exact check
        // also catches an earlier test that did not uninitialize.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        CLSID clsid;
        // Going through the ProgID instead of the CLSID constant makes every test depend on the
        // registered ProgID and class keys as a real client does.
        ASSERT_EQ(CLSIDFromProgID(L"typeinspector.KorbaViewer", &clsid), S_OK);
        ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IKorbaViewer, viewer.putVoid()), S_OK);
    }
    void TearDown() override {
        // The viewer has to go first: CoUninitialize may unload the server, and a Release after
        // that would call into code that is no longer there.
        viewer.reset();
        CoUninitialize();
    }

    // The description a getInfoGiven method hands back (null for VT_EMPTY).
    template <typename Call>
    zq::ComPtr<IInterfaceInfoCOM> describe(Call call) {
        zq::Variant result;
        HRESULT hr = call(result.put());
        EXPECT_EQ(hr, S_OK);
        zq::ComPtr<IInterfaceInfoCOM> info;
        if (V_VT(result.get()) == VT_DISPATCH) {
            // QueryInterface adds a reference of its own, and the one in the VARIANT is dropped
            // when result goes out of scope. The caller is left with the only reference, which the
            // reference count test relies on.
            V_DISPATCH(result.get())->QueryInterface(IID_IInterfaceInfoCOM, info.putVoid());
            EXPECT_TRUE(info);
        } else {
            // A failed lookup must leave the result empty, so any type other than VT_DISPATCH and
            // VT_EMPTY is an error.
            EXPECT_EQ(V_VT(result.get()), VT_EMPTY);
        }
        return info;
    }
    // The BSTR outlives the call because describe runs the lambda before it returns.
    zq::ComPtr<IInterfaceInfoCOM> byProgId(const std::string& progId) {
        zq::Bstr text = zq::Bstr::fromText(wide(progId).c_str());
        return describe([&](VARIANT* r) { return viewer->getInfoGivenProgID(text.get(), r); });
    }
    zq::ComPtr<IInterfaceInfoCOM> byClsid(const std::string& clsid) {
        zq::Bstr text = zq::Bstr::fromText(wide(clsid).c_str());
        return describe([&](VARIANT* r) { return viewer->getInfoGivenCLSID(text.get(), r); });
    }
    zq::ComPtr<IInterfaceInfoCOM> byBoth(const std::string& progId, const std::string& clsid) {
        zq::Bstr p = zq::Bstr::fromText(wide(progId).c_str());
        zq::Bstr c = zq::Bstr::fromText(wide(clsid).c_str());
        return describe([&](VARIANT* r) { return viewer->getInfoGivenProdIdAndCLSID(p.get(), c.get(), r); });
    }
    static std::string textOfInfo(const zq::ComPtr<IInterfaceInfoCOM>& info) {
        // The marker keeps a missing description apart from one whose text is empty.
        return info ? textOf([&](BSTR* t) { return info->asString(t); }) : "(no description)";
    }

    zq::ComPtr<IKorbaViewer> viewer;
};

// A description's text is a CLSID line, a ProgId line if a ProgID is known, and then the members.
// The last part depends on the class alone, so one expected file serves all four ways of asking.
TEST_F(InspectorClient, FixtureClassesByProgIdClsidAndBoth) {
    const std::string everyKind = expectedText("every_kind");
    struct Case {
        zq::ComPtr<IInterfaceInfoCOM> info;
        std::string progIdLine;
        std::string clsid;
    };
    // Rows 0 and 3 are read again by index after the loop, so new rows belong at the end.
    const Case cases[] = {
        {byProgId("InspectorFixture.EveryKind"), "ProgId: InspectorFixture.EveryKind\r\n", everyKindClsid},
        // The registry's ProgID of the class, whole.
        {byClsid(everyKindClsid), "ProgId: InspectorFixture.EveryKind.1\r\n", everyKindClsid},
        // Both texts as given: nothing checks that they belong together.
        {byBoth("Any.Name", everyKindClsid), "ProgId: Any.Name\r\n", everyKindClsid},
        {byBoth("", everyKindClsid), "", everyKindClsid},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.info) << c.progIdLine;
        EXPECT_EQ(textOfInfo(c.info), "CLSID: " + c.clsid + "\r\n" + c.progIdLine + everyKind);
        EXPECT_EQ(textOf([&](BSTR* t) { return c.info->getCLSID(t); }), c.clsid);
    }
    EXPECT_EQ(textOf([&](BSTR* t) { return cases[0].info->getProgId(t); }), "InspectorFixture.EveryKind");
    // An unknown ProgID is an empty text with a success code; a failure would read "(failed)".
    EXPECT_EQ(textOf([&](BSTR* t) { return cases[3].info->getProgId(t); }), "");

    // A class whose identifier names no ProgID; the dispinterface's variables are properties.
    EXPECT_EQ(textOfInfo(byClsid(recordLikeClsid)), "CLSID: " + std::string(recordLikeClsid) + "\r\n" +
                                                         expectedText("record_like"));
    // Asked by ProgID, the same class does get a ProgId line, because the name the caller gave is
    // used even though the registry gives none for the identifier.
    EXPECT_EQ(textOfInfo(byProgId("InspectorFixture.RecordLike")),
              "CLSID: " + std::string(recordLikeClsid) + "\r\nProgId: InspectorFixture.RecordLike\r\n" +
                  expectedText("record_like"));
}

// The expected files for these classes hold the members only; the CLSID and ProgId lines are built
// from what the viewer itself reports.
TEST_F(InspectorClient, ClassesShippedWithWine) {
    struct Case {
        const char* progId;
        const char* expected;
    };
    const Case cases[] = {
        {"Scripting.Dictionary", "dictionary"},
        {"Scripting.FileSystemObject", "file_system_object"},
    };
    for (const Case& c : cases) {
        zq::Bstr progId = zq::Bstr::fromText(wide(c.progId).c_str());
        std::string clsid = textOf([&](BSTR* t) { return viewer->getClsidAsStringGivenProgId(progId.get(), t); });
        // 32 hexadecimal digits and 4 hyphens. The check also stops the test here if the class is
        // not registered and the text comes back empty.
        ASSERT_EQ(clsid.size(), 36u) << c.progId;
        EXPECT_EQ(textOfInfo(byProgId(c.progId)),
                  "CLSID: " + clsid + "\r\nProgId: " + c.progId + "\r\n" + expectedText(c.expected));
        // By its identifier the ProgID is the registry's.
        std::string registered = textOf([&](BSTR* t) {
            zq::Bstr text = zq::Bstr::fromText(wide(clsid).c_str());
            return viewer->getProgIdGivenClsid(text.get(), t);
        });
        // The class may have no ProgID under its identifier, and then the description has no
        // ProgId line at all.
        std::string progIdLine = registered.empty() ? "" : "ProgId: " + registered + "\r\n";
        EXPECT_EQ(textOfInfo(byClsid(clsid)), "CLSID: " + clsid + "\r\n" + progIdLine + expectedText(c.expected));
    }
}

// Each kind of dead end, from malformed text to a class without type information, must give S_OK
// and VT_EMPTY; describe checks both.
TEST_F(InspectorClient, NamesThatLeadNowhereGiveNoDescription) {
    const char* const progIds[] = {
        "No.Such.Class", "", "InspectorFixture.NoTypeInfo", "InspectorFixture.NoDispatch", "InspectorFixture.Missing",
    };
    for (const char* progId : progIds) EXPECT_FALSE(byProgId(progId)) << progId;
    const char* const clsids[] = {
        "{6A1D0C10-3B5E-4C2A-9E61-0F1B2C3D4E10}",  // braces: only the bare form is read
        "not a class identifier",
        "",
        "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4eff",  // not registered
        "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e12",  // no type information
        "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e13",  // no IDispatch
    };
    for (const char* clsid : clsids) {
        EXPECT_FALSE(byClsid(clsid)) << clsid;
        // A good ProgID does not stand in for a bad identifier: the description comes from the
        // identifier alone.
        EXPECT_FALSE(byBoth("InspectorFixture.EveryKind", clsid)) << clsid;
    }
    // A null object counts as nothing to describe, not as a bad argument.
    EXPECT_FALSE(describe([&](VARIANT* r) { return viewer->getInfoGivenIDispatch(nullptr, r); }));

    struct TextCase {
        const char* argument;
        bool isProgId;
        const char* text;
    };
    // The text queries work without a usable class: InspectorFixture.Missing yields its identifier
    // here, although it gave no description above. A miss is an empty text, not a failure.
    const TextCase texts[] = {
        {"No.Such.Class", true, ""},
        {"InspectorFixture.EveryKind", true, everyKindClsid},
        {"InspectorFixture.Missing", true, "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e14"},
        {"not a class identifier", false, ""},
        {"{6A1D0C10-3B5E-4C2A-9E61-0F1B2C3D4E10}", false, ""},
        {everyKindClsid, false, "InspectorFixture.EveryKind.1"},
        {recordLikeClsid, false, ""},
    };
    for (const TextCase& c : texts) {
        zq::Bstr argument = zq::Bstr::fromText(wide(c.argument).c_str());
        std::string text = textOf([&](BSTR* t) {
            return c.isProgId ? viewer->getClsidAsStringGivenProgId(argument.get(), t)
                              : viewer->getProgIdGivenClsid(argument.get(), t);
        });
        EXPECT_EQ(text, c.text) << c.argument;
    }
}

// With only a running object to go by, the viewer has no class name or class identifier and must
// describe it from its type information.
TEST_F(InspectorClient, DescriptionOfALiveDispatchInterface) {
    zq::ComPtr<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(CLSID_EveryKind, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid()), S_OK);
    auto info = describe([&](VARIANT* r) { return viewer->getInfoGivenIDispatch(object.get(), r); });
    ASSERT_TRUE(info);
    // The GUID of the object's type information, the interface's, not the class's.
    EXPECT_EQ(textOf([&](BSTR* t) { return info->getCLSID(t); }), "6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e01");
    EXPECT_EQ(textOf([&](BSTR* t) { return info->getProgId(t); }), "");
    // The members match the ones found through the class, so the same expected file is used,
    // without a ProgId line.
    EXPECT_EQ(textOfInfo(info), "CLSID: 6a1d0c10-3b5e-4c2a-9e61-0f1b2c3d4e01\r\n" + expectedText("every_kind"));

    zq::ComPtr<IDispatch> withoutTypeInfo;
    // The binary form of the identifier ending in 4e12 that the previous test lists as having no
    // type information. The object can be created, yet nothing comes back for it.
    const CLSID noTypeInfo = {0x6A1D0C10, 0x3B5E, 0x4C2A, {0x9E, 0x61, 0x0F, 0x1B, 0x2C, 0x3D, 0x4E, 0x12}};
    ASSERT_EQ(CoCreateInstance(noTypeInfo, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, withoutTypeInfo.putVoid()),
              S_OK);
    EXPECT_FALSE(describe([&](VARIANT* r) { return viewer->getInfoGivenIDispatch(withoutTypeInfo.get(), r); }));
}

// The first match wins, and no match gives a null pointer, which the callers assert against before
// use.
zq::ComPtr<IMethodInfoCOM> methodNamed(const std::vector<zq::ComPtr<IMethodInfoCOM>>& methods, const std::string& name) {
    for (const auto& method : methods) {
        if (textOf([&](BSTR* t) { return method->getName(t); }) == name) return method;
    }
    return nullptr;
}

// Follows the method objects of EveryKind through names, type words, default values and text,
// after the description they came from has been let go by the client.
TEST_F(InspectorClient, MethodObjectsReportTheModel) {
    auto info = byClsid(everyKindClsid);
    ASSERT_TRUE(info);
    zq::Variant properties;
    ASSERT_EQ(info->getProperties(properties.put()), S_OK);
    EXPECT_EQ(V_VT(properties.get()), VT_EMPTY);  // not an empty array

    zq::Variant result;
    ASSERT_EQ(info->getMethods(result.put()), S_OK);
    ASSERT_EQ(V_VT(result.get()), VT_ARRAY | VT_DISPATCH);
    auto methods = objectsOf<IMethodInfoCOM>(*result.get(), IID_IMethodInfoCOM);
    // Guards the lookups below, since objectsOf returns an empty list for a result of the wrong
    // type.
    ASSERT_FALSE(methods.empty());
    // The element objects keep the description alive after the client lets it go.
    info.reset();
    // Asking for the out-pointer again clears the VARIANT, so the array drops its references and
    // only those in methods remain.
    result.put();

    auto defaults = methodNamed(methods, "Defaults");
    ASSERT_TRUE(defaults);
    zq::Variant values;
    ASSERT_EQ(defaults->getDefaultValues(values.put()), S_OK);
    ASSERT_EQ(V_VT(values.get()), VT_ARRAY | VT_VARIANT);
    LONG upper = -1;
    SafeArrayGetUBound(V_ARRAY(values.get()), 1, &upper);
    // An upper bound of 5 means six slots, one fewer than the seven parameters counted below, so a
    // position in this array need not be a parameter's position.
    ASSERT_EQ(upper, 5);
    LONG first = 0;
    zq::Variant five;
    // The element is copied into five, which must be an initialized VARIANT beforehand because the
    // old content is cleared on the way.
    ASSERT_EQ(SafeArrayGetElement(V_ARRAY(values.get()), &first, five.get()), S_OK);
    EXPECT_EQ(V_VT(five.get()), VT_I4);
    EXPECT_EQ(V_I4(five.get()), 5);
    LONG second = 1;
    zq::Variant abc;
    ASSERT_EQ(SafeArrayGetElement(V_ARRAY(values.get()), &second, abc.get()), S_OK);
    ASSERT_EQ(V_VT(abc.get()), VT_BSTR);
    EXPECT_EQ(std::wstring(V_BSTR(abc.get())), L"abc");

    zq::Variant params;
    ASSERT_EQ(defaults->getParams(params.put()), S_OK);
    EXPECT_EQ(integersOf(*params.get()).size(), 7u);
    // VT_I4 is 3, so the word is 3 * 65536 + 49 = 196657: the type in the upper half and the flag
    // bits 1, 16 and 32 in the lower.
    EXPECT_EQ(integersOf(*params.get())[0], (VT_I4 << 16) | 1 | 16 | 32);
    zq::Variant javaParams;
    ASSERT_EQ(defaults->getJParams(javaParams.put()), S_OK);
    // The Java side gets the bare code 3 for the same parameter, with no shift and no flags.
    EXPECT_EQ(integersOf(*javaParams.get())[0], VT_I4);
    // "void Defaults(" is exactly 14 characters, so the parameter list after it is left unchecked.
    EXPECT_EQ(textOf([&](BSTR* t) { return defaults->asString(t); }).substr(0, 14), "void Defaults(");

    auto nothing = methodNamed(methods, "Nothing");
    ASSERT_TRUE(nothing);
    LONG flag = 0, returnType = 0, javaReturn = 0;
    ASSERT_EQ(nothing->getFlag(&flag), S_OK);
    // The mask drops the lower half, so only the invoke kind is tested: INVOKE_FUNC << 16 is
    // 65536.
    EXPECT_EQ(flag & 0xFFFF0000, INVOKE_FUNC << 16);
    ASSERT_EQ(nothing->getReturnType(&returnType), S_OK);
    ASSERT_EQ(nothing->getJReturnType(&javaReturn), S_OK);
    // VT_VOID is 24, so the word is 24 * 65536 = 1572864 with nothing in the lower half.
    EXPECT_EQ(returnType, VT_VOID << 16);
    EXPECT_EQ(javaReturn, VT_VOID);
    // The three methods share one signature, so a pointer to member covers them all. With no
    // parameters each must give VT_EMPTY, never an array of length zero.
    for (auto call : {&IMethodInfoCOM::getParams, &IMethodInfoCOM::getJParams, &IMethodInfoCOM::getDefaultValues}) {
        zq::Variant empty;
        ASSERT_EQ(((*nothing.get()).*call)(empty.put()), S_OK);
        EXPECT_EQ(V_VT(empty.get()), VT_EMPTY);
    }

    auto nameGet = methodNamed(methods, "Name");
    ASSERT_TRUE(nameGet);
    // If the list holds several entries called Name, the getter has to come first for this to
    // match.
    EXPECT_EQ(textOf([&](BSTR* t) { return nameGet->asString(t); }), "String Name() Get Property\r\n");
}

// RecordLike is a dispinterface whose variables become properties, and each must report the same
// type in its shifted word, its plain code and its text.
TEST_F(InspectorClient, PropertyObjectsReportTheModel) {
    auto info = byClsid(recordLikeClsid);
    ASSERT_TRUE(info);
    zq::Variant result;
    ASSERT_EQ(info->getProperties(result.put()), S_OK);
    auto properties = objectsOf<IVARInfoCOM>(*result.get(), IID_IVARInfoCOM);
    // Must stop the test on a mismatch, since the loop below uses the same index for the four
    // expected rows.
    ASSERT_EQ(properties.size(), 4u);
    struct Expected {
        const char* name;
        LONG typeWord;
        LONG javaCode;
        const char* text;
    };
    // Rows follow the order in which getProperties returns the entries. Count, for example, has
    // the word 3 << 16 = 196608 and the plain code 3.
    const Expected expected[] = {
        {"Count", VT_I4 << 16, VT_I4, "Count integer\r\n"},
        {"Title", VT_BSTR << 16, VT_BSTR, "Title String\r\n"},
        {"Tag", VT_VARIANT << 16, VT_VARIANT, "Tag Object\r\n"},
        {"Owner", VT_DISPATCH << 16, VT_DISPATCH, "Owner Object\r\n"},
    };
    for (size_t i = 0; i < properties.size(); ++i) {
        // objectsOf stores a null pointer when an element does not answer the interface, so each
        // one is checked before use.
        ASSERT_TRUE(properties[i]);
        EXPECT_EQ(textOf([&](BSTR* t) { return properties[i]->getName(t); }), expected[i].name);
        EXPECT_EQ(textOf([&](BSTR* t) { return properties[i]->asString(t); }), expected[i].text);
        LONG word = 0, code = 0;
        ASSERT_EQ(properties[i]->getFlag(&word), S_OK);
        ASSERT_EQ(properties[i]->getJFlag(&code), S_OK);
        EXPECT_EQ(word, expected[i].typeWord) << expected[i].name;
        EXPECT_EQ(code, expected[i].javaCode) << expected[i].name;
    }
}

// Late binding, as the server's Java side calls it: names to dispatch ids, then Invoke.
zq::Variant invoke(IDispatch* object, const wchar_t* name, std::vector<VARIANT> arguments = {}) {
    zq::Variant result;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    EXPECT_EQ(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK) << name;
    // DISPPARAMS expects arguments last to first: a call f(a, b) is passed as {b, a}.
    std::vector<VARIANT> reversed(arguments.rbegin(), arguments.rend());
    // The VARIANTs are copied bit by bit and not cleared here, so strings and objects in them stay
    // the caller's and must outlive the call.
    DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    // The reserved interface argument has to be IID_NULL, as DualObject::Invoke refuses any other
    // value.
    EXPECT_EQ(object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result.put(), nullptr,
                             nullptr),
              S_OK)
        << name;
    return result;
}

// Repeats the main path with no use of the custom interfaces, as a scripting client would: look up
// a name, invoke by id, and go on with the IDispatch that comes back.
TEST_F(InspectorClient, ThroughIDispatchByNameAndDispatchId) {
    zq::ComPtr<IDispatch> dispatch;
    ASSERT_EQ(viewer.queryInterface(IID_IDispatch, dispatch), S_OK);
    UINT count = 0;
    ASSERT_EQ(dispatch->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);

    const wchar_t* const viewerNames[] = {L"getInfoGivenCLSID", L"getInfoGivenProgID", L"getInfoGivenProdIdAndCLSID",
                                          L"getInfoGivenIDispatch", L"getProgIdGivenClsid",
                                          L"getClsidAsStringGivenProgId"};
    // The ids step from 4 to 7. Clients may store them, so the test pins the exact numbers and not
    // just their order.
    const DISPID viewerIds[] = {1, 2, 3, 4, 7, 8};
    for (size_t i = 0; i < std::size(viewerNames); ++i) {
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR names[] = {const_cast<LPOLESTR>(viewerNames[i])};
        ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id), S_OK);
        EXPECT_EQ(id, viewerIds[i]) << i;
    }

    zq::Bstr progId = zq::Bstr::fromText(L"InspectorFixture.RecordLike");
    // Borrows the BSTR that progId owns, so it must not be cleared; progId lives until the end of
    // the test.
    VARIANT argument;
    V_VT(&argument) = VT_BSTR;
    V_BSTR(&argument) = progId.get();
    zq::Variant info = invoke(dispatch.get(), L"getInfoGivenProgID", {argument});
    ASSERT_EQ(V_VT(info.get()), VT_DISPATCH);
    zq::Variant text = invoke(V_DISPATCH(info.get()), L"asString");
    ASSERT_EQ(V_VT(text.get()), VT_BSTR);
    EXPECT_EQ(narrow(zq::Bstr::fromText(V_BSTR(text.get()))),
              "CLSID: " + std::string(recordLikeClsid) + "\r\nProgId: InspectorFixture.RecordLike\r\n" +
                  expectedText("record_like"));
    zq::Variant methods = invoke(V_DISPATCH(info.get()), L"getMethods");
    ASSERT_EQ(V_VT(methods.get()), VT_ARRAY | VT_DISPATCH);
    // Arrays start at 0, so this is the second method, which has to be Echo for the checks below.
    LONG index = 1;
    zq::ComPtr<IDispatch> echo;
    ASSERT_EQ(SafeArrayGetElement(V_ARRAY(methods.get()), &index, echo.putVoid()), S_OK);
    zq::Variant echoText = invoke(echo.get(), L"asString");
    EXPECT_EQ(narrow(zq::Bstr::fromText(V_BSTR(echoText.get()))), "String Echo([in] String)\r\n");
    zq::Variant javaParams = invoke(echo.get(), L"getJParams");
    EXPECT_EQ(integersOf(*javaParams.get()), (std::vector<LONG>{VT_BSTR}));
    zq::Variant flag = invoke(echo.get(), L"getFlag");
    ASSERT_EQ(V_VT(flag.get()), VT_I4);
    // Shifting down by 16 removes the lower half: a word of 65536 plus any lower bits gives 1,
    // which is INVOKE_FUNC.
    EXPECT_EQ(V_I4(flag.get()) >> 16, INVOKE_FUNC);
}

// A dispatch object with the fixture's type information whose references the test reads.
class CountedDispatch final : public IDispatch {
public:
    // Any interface besides these two is refused, so the viewer has to manage with IDispatch
    // alone.
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        *object = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IDispatch)) return E_NOINTERFACE;
        *object = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Reaching zero deletes nothing, because the object lives on the test's stack and its count is
    // read after the viewer is done.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        zq::ComPtr<ITypeLib> library;
        // The fixture's type library is read straight from its DLL. REGKIND_NONE keeps the load
        // from registering anything.
        HRESULT hr = LoadTypeLibEx(wide(fixtureDll()).c_str(), REGKIND_NONE, library.put());
        return FAILED(hr) ? hr : library->GetTypeInfoOfGuid(DIID_DRecordLike, info);
    }
    // Name lookup and Invoke fail on purpose: a description must come from type information
    // without calling the object.
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    // Starts at 1 for the test's own reference, so 1 after a call means every AddRef was paired
    // with a Release.
    ULONG refs = 1;
};

// Checks exact counts from the inside out: element, description, viewer, then the module as a
// whole. A single leaked reference would keep DllCanUnloadNow at S_FALSE.
TEST_F(InspectorClient, ReferencesBalanceAndTheServerCanUnload) {
    // GetModuleHandle adds no load count, so the test itself does not keep the server in memory.
    HMODULE server = GetModuleHandleA("typeinspector.dll");
    ASSERT_NE(server, nullptr);
    auto canUnloadNow = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(server, "DllCanUnloadNow")));
    ASSERT_NE(canUnloadNow, nullptr);
    EXPECT_EQ(canUnloadNow(), S_FALSE);  // the viewer is held

    CountedDispatch object;
    {
        auto info = describe([&](VARIANT* r) { return viewer->getInfoGivenIDispatch(&object, r); });
        ASSERT_TRUE(info);
        EXPECT_EQ(object.refs, 1u);  // only what its type information says is kept
        zq::Variant properties;
        zq::Variant methods;
        ASSERT_EQ(info->getProperties(properties.put()), S_OK);
        ASSERT_EQ(info->getMethods(methods.put()), S_OK);
        auto held = objectsOf<IVARInfoCOM>(*properties.get(), IID_IVARInfoCOM);
        ASSERT_EQ(held.size(), 4u);
        // Clears the array, and so its references to the elements; the same goes for the method
        // array on the next line.
        properties.put();
        methods.put();
        // The array's references are gone: the element holds its own, the test the other.
        IVARInfoCOM* element = held[0].detach();
        // Release is the only call that reports a count here, so one extra reference is taken to
        // read it: 1 rises to 2, then falls to 1 and to 0.
        element->AddRef();
        EXPECT_EQ(element->Release(), 1u);
        // Last reference of the element; the description goes with the client's reference.
        EXPECT_EQ(element->Release(), 0u);
        // The other three properties each hold a reference to the description, so they must go
        // before its last Release can return 0.
        held.clear();
        EXPECT_EQ(info.detach()->Release(), 0u);
        // Elements and description are gone, but the viewer still counts as a live object.
        EXPECT_EQ(canUnloadNow(), S_FALSE);
    }
    // detach leaves the smart pointer empty, so the reset in TearDown does not release the viewer
    // a second time.
    EXPECT_EQ(viewer.detach()->Release(), 0u);
    EXPECT_EQ(canUnloadNow(), S_OK);
    EXPECT_EQ(object.refs, 1u);

    // A server lock keeps it too.
    zq::ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_KorbaViewer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.putVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    IClassFactory* bare = factory.detach();
    // The factory is destroyed while its lock stays in force, which shows that the lock belongs to
    // the module and not to the factory.
    EXPECT_EQ(bare->Release(), 0u);
    EXPECT_EQ(canUnloadNow(), S_FALSE);
    // A second factory can undo the lock taken through the first, for the same reason. It must
    // also be released before the final check.
    ASSERT_EQ(CoGetClassObject(CLSID_KorbaViewer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.putVoid()),
              S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.reset();
    EXPECT_EQ(canUnloadNow(), S_OK);
}

}  // namespace
