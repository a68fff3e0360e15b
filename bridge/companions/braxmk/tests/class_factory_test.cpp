// DllGetClassObject and the class factory of Java-implemented CLSIDs: the CLSIDs mapping,
// the system's parser reaching the moniker through the JVM name's ProgID, the log lines
// in order, the result codes, and DllCanUnloadNow's counts.
#include <gtest/gtest.h>
#include <zq/bridge_registry.h>
#include <zq/registry_key.h>

#include "bind_fixture.h"
#include "class_factory.h"

namespace {

using braxmk::CLSID_BraxoniaClassFactory;
using braxmk::CLSID_BraxoniaMoniker;

// {5F1E2D3C-4B5A-4697-8877-665544332211}: a class implemented in Java.
const CLSID javaClass = {0x5F1E2D3C, 0x4B5A, 0x4697, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}};
const char javaClassText[] = "{5F1E2D3C-4B5A-4697-8877-665544332211}";

class ClassFactory : public BindTest {
protected:
    void SetUp() override {
        BindTest::SetUp();
        classes_ = std::make_unique<RegisteredClasses>(jvmName_);
        // The Java class's CLSID maps to a display name on the JVM name.
        mapClsid(jvmName_ + ":orders.Order");
        std::remove(log_.c_str());
    }
    void TearDown() override {
        classes_.reset();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, zq::bridge::clsidMappingPath(javaClassText).c_str());
        BindTest::TearDown();
    }
    void mapClsid(const std::string& displayName) {
        ASSERT_EQ(zq::bridge::writeDefault(HKEY_LOCAL_MACHINE, zq::bridge::clsidMappingPath(javaClassText).c_str(),
                                           displayName),
                  ERROR_SUCCESS);
    }
    std::unique_ptr<RegisteredClasses> classes_;
};

TEST_F(ClassFactory, JavaClassIsCreatedThroughTheMappedDisplayName) {
    zq::ComPtr<IClassFactory> factory;
    ASSERT_EQ(braxmk::getClassObject(javaClass, IID_IClassFactory, factory.putVoid()), S_OK);
    const std::string key = std::string("SOFTWARE\\Orvik\\BraxMkr\\CLSIDs\\") + javaClassText;
    expectLog({"BraxMk:DllGetClassObject: BraxMK DllGetClassObject 64.00",
               "BraxMk:DllGetClassObject: _Module.GetClassObject() returned CLASSNOTAVAILABLE (this is OK)",
               "BraxMk:DllGetClassObject: Calling CoCreateInstance()",
               "BraxMk:DllGetClassObject: CoCreateInstance() success",
               "BraxMk:DllGetClassObject: Calling setClsid",
               "BraxoniaClassFactory::setClsid: Called",
               "BraxoniaClassFactory::setClsid: " + key,
               "BraxoniaClassFactory:setClsid: RegQueryValue returned 0x0",
               "BraxoniaClassFactory:setClsid: CreateBindCtx returned 0x0",
               "BraxoniaClassFactory::setClsid: Display name is " + jvmName_ + ":orders.Order",
               "BraxoniaClassFactory::setClsid: Calling MkParseDisplayName",
               "BraxMk:ParseDisplayName: Called",
               "BraxoniaClassFactory:setClsid: MkParseDisplayName returned 0x0",
               "BraxMk:DllGetClassObject: setClsid returned 0x0",
               "BraxMk:DllGetClassObject: Freed memory",
               "BraxMk:DllGetClassObject: Queried interface",
               "BraxMk:DllGetClassObject: Released.  Returning.  Status is 0x0, ppv is 0x" + hex(factory.get())});

    // Every CreateInstance binds the same name again: a new Java object each time.
    for (int i = 1; i <= 2; ++i) {
        std::remove(log_.c_str());
        zq::ComPtr<IDispatch> object;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.putVoid()), S_OK);
        EXPECT_TRUE(object);
        EXPECT_EQ(jvm_.created.size(), static_cast<size_t>(i));
        expectLinesInOrder({"BraxoniaClassFactory:CreateInstance: Called", "BraxoniaMoniker:BindToObject: Getting the JVM",
                            "BraxoniaClassFactory:CreateInstance: BindToObject returned 0x0"});
    }
    EXPECT_EQ(jvm_.created.back(), jvmName_ + "|orders.Order");
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);

    // And as a client reaches it: the system asks the class object for the CLSID.
    zq::ComPtr<IDispatch> created;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(javaClass, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    EXPECT_EQ(CoCreateInstance(javaClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, created.putVoid()), S_OK);
    CoRevokeClassObject(cookie);
    EXPECT_TRUE(created);
}

TEST_F(ClassFactory, OwnClassesNeverReadTheMapping) {
    for (const CLSID* clsid : {&CLSID_BraxoniaMoniker, &CLSID_BraxoniaClassFactory}) {
        std::remove(log_.c_str());
        zq::ComPtr<IClassFactory> classObject;
        ASSERT_EQ(braxmk::getClassObject(*clsid, IID_IClassFactory, classObject.putVoid()), S_OK);
        expectLog({"BraxMk:DllGetClassObject: BraxMK DllGetClassObject 64.00"});
    }
    zq::ComPtr<IUnknown> none;
    EXPECT_EQ(braxmk::getClassObject(CLSID_BraxoniaMoniker, IID_IMoniker, none.putVoid()), E_NOINTERFACE);
}

// setClsid's failures come back from DllGetClassObject as they are: the registry error as
// an HRESULT for a missing or too long mapping, the parser's for a name it cannot parse.
TEST_F(ClassFactory, MappingFailuresAreReturned) {
    struct Case {
        const char* name;
        bool mapped;
        std::string displayName;
        HRESULT expected;  // S_FALSE: any failure of the parser
    };
    const Case cases[] = {
        {"no mapping", false, "", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {"4095 characters", true, jvmName_ + ":" + std::string(4095 - jvmName_.size() - 1, 'x'),
         HRESULT_FROM_WIN32(ERROR_MORE_DATA)},
        {"no colon", true, "orders.Order", S_FALSE},
    };
    for (const Case& c : cases) {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, zq::bridge::clsidMappingPath(javaClassText).c_str());
        if (c.mapped) mapClsid(c.displayName);
        std::remove(log_.c_str());
        zq::ComPtr<IClassFactory> factory;
        HRESULT hr = braxmk::getClassObject(javaClass, IID_IClassFactory, factory.putVoid());
        if (c.expected == S_FALSE) {
            EXPECT_TRUE(FAILED(hr)) << c.name;
        } else {
            EXPECT_EQ(hr, c.expected) << c.name;
        }
        EXPECT_FALSE(factory) << c.name;
        char returning[64];
        std::snprintf(returning, sizeof returning, "BraxMk:DllGetClassObject: Returning 0x%x", static_cast<unsigned>(hr));
        expectLinesInOrder({"BraxoniaClassFactory:setClsid: RegQueryValue returned 0x", returning});
    }
    EXPECT_EQ(launches_, 0);
}

TEST_F(ClassFactory, FactoryThatCannotBeMadeIsClassNotAvailable) {
    classes_->revokeClassObjects();
    zq::UniqueHkey registered;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "CLSID\\{3AF65302-2027-11D3-B4A7-204C4F4F5020}", 0, KEY_READ,
                      registered.put()) == ERROR_SUCCESS) {
        GTEST_SKIP() << "BraxMk is registered in this registry";
    }
    zq::ComPtr<IClassFactory> factory;
    EXPECT_EQ(braxmk::getClassObject(javaClass, IID_IClassFactory, factory.putVoid()), CLASS_E_CLASSNOTAVAILABLE);
    expectLinesInOrder({"BraxMk:DllGetClassObject: Calling CoCreateInstance()",
                        "BraxMk:DllGetClassObject: CoCreateInstance() failed. CLASSNOTAVAILABLE"});
}

// Any failure of the bind reaches the client as E_INVALIDARG; so does a factory that was
// never told its CLSID.
TEST_F(ClassFactory, BindFailuresAreInvalidArgument) {
    zq::ComPtr<IClassFactory> factory;
    ASSERT_EQ(braxmk::getClassObject(javaClass, IID_IClassFactory, factory.putVoid()), S_OK);
    reachable_ = false;
    launchResult_ = ERROR_FILE_NOT_FOUND;
    std::remove(log_.c_str());
    zq::ComPtr<IDispatch> object;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.putVoid()), E_INVALIDARG);
    expectLinesInOrder({"BraxoniaClassFactory:CreateInstance: BindToObject returned 0x800401e5"});

    auto untold = zq::com::make<braxmk::BraxoniaClassFactory>();
    EXPECT_EQ(untold->CreateInstance(nullptr, IID_IDispatch, object.putVoid()), E_INVALIDARG);
}

// setClsid as a script calls it: by name through IDispatch.
TEST_F(ClassFactory, SetClsidThroughDispatch) {
    auto factory = zq::com::make<braxmk::BraxoniaClassFactory>();
    zq::ComPtr<IDispatch> dispatch;
    ASSERT_EQ(factory->QueryInterface(IID_IDispatch, dispatch.putVoid()), S_OK);
    OLECHAR name[] = {'S', 'E', 'T', 'C', 'L', 'S', 'I', 'D', 0};
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(dispatch->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);
    std::basic_string<OLECHAR> text = wide(javaClassText);
    zq::Bstr clsid = zq::Bstr::fromText(text.c_str());
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_BSTR;
    argument.bstrVal = clsid.get();
    DISPPARAMS params = {&argument, nullptr, 1, 0};
    EXPECT_EQ(dispatch->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    zq::ComPtr<IDispatch> object;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, object.putVoid()), S_OK);
}

TEST_F(ClassFactory, UnloadWaitsForObjectsAndLocks) {
    EXPECT_EQ(zq::com::canUnloadNow(), S_FALSE) << "the registered class objects are alive";
    classes_->revokeClassObjects();
    EXPECT_EQ(zq::com::canUnloadNow(), S_OK);
    {
        auto moniker = zq::com::make<braxmk::BraxoniaMoniker>();
        EXPECT_EQ(zq::com::canUnloadNow(), S_FALSE);
    }
    EXPECT_EQ(zq::com::canUnloadNow(), S_OK);
    zq::ComPtr<IClassFactory> classObject;
    ASSERT_EQ(braxmk::getClassObject(CLSID_BraxoniaMoniker, IID_IClassFactory, classObject.putVoid()), S_OK);
    classObject->LockServer(TRUE);
    classObject.reset();
    EXPECT_EQ(zq::com::canUnloadNow(), S_FALSE) << "locked";
    ASSERT_EQ(braxmk::getClassObject(CLSID_BraxoniaMoniker, IID_IClassFactory, classObject.putVoid()), S_OK);
    classObject->LockServer(FALSE);
    classObject.reset();
    EXPECT_EQ(zq::com::canUnloadNow(), S_OK);
}

}  // namespace
