// Class objects registered in the process, and creation through them.
#include <gtest/gtest.h>
#include <windows.h>

#include "counted_unknown.h"

namespace {

// Registers a factory under a test class ID and checks that creation calls reach it, pass their
// arguments through and stop reaching it after the registration is revoked. The factory and its
// product are locals of the test that only count references, so a count back at 1 shows that what
// was taken has been given back. A registration must be revoked before the factory goes out of
// scope, because it refers to the factory by pointer.
constexpr CLSID kClsidTest = {0x6D0C1E2F, 0x3A4B, 0x4C5D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x65}};
// Differs from kClsidTest in the last byte alone, and no test here registers it.
constexpr CLSID kClsidNowhere = {0x6D0C1E2F, 0x3A4B, 0x4C5D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x66}};
constexpr IID kIidNotThere = {0x6D0C1E2F, 0x3A4B, 0x4C5D, {0x8E, 0x9F, 0x10, 0x21, 0x32, 0x43, 0x54, 0x67}};

// Hands out one CountedUnknown and remembers the outer object it was given.
class TestFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    // Counts down but never deletes, because the factory is a local variable of the test.
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    // Every call answers with the same product, so two creations give equal pointers. The outer
    // object is only recorded, with no reference taken and no aggregation. An interface the
    // product lacks comes back as E_NOINTERFACE with a null pointer.
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        ++created;
        lastOuter = outer;
        return product.QueryInterface(riid, object);
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

    // Starts at 1 for the test's own reference; anything above that is held by someone else.
    ULONG refs = 1;
    int created = 0;
    IUnknown* lastOuter = nullptr;
    CountedUnknown product;
};

class ClassObjects : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(ClassObjects, UnknownClassIsNotRegistered) {
    // The non-null start value shows that the failing call itself writes null.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kClsidNowhere, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    EXPECT_EQ(object, nullptr);
}

TEST_F(ClassObjects, RegisteredClassObjectServesCreationUntilRevoked) {
    TestFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kClsidTest, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);
    // The registration must hold a reference of its own; how many it takes is left open.
    EXPECT_GT(factory.refs, 1u);

    // CLSCTX_ALL contains the in-process server bit, so the one registration serves both contexts.
    for (DWORD context : {DWORD{CLSCTX_INPROC_SERVER}, DWORD{CLSCTX_ALL}}) {
        IUnknown* object = nullptr;
        ASSERT_EQ(CoCreateInstance(kClsidTest, nullptr, context, IID_IUnknown, reinterpret_cast<void**>(&object)),
                  S_OK);
        EXPECT_EQ(object, &factory.product);
        object->Release();
    }
    EXPECT_EQ(factory.created, 2);
    EXPECT_EQ(factory.product.refs, 1u);

    IClassFactory* got = nullptr;
    ASSERT_EQ(CoGetClassObject(kClsidTest, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&got)),
              S_OK);
    EXPECT_EQ(got, &factory);
    got->Release();

    ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
    EXPECT_EQ(factory.refs, 1u);
    void* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kClsidTest, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
              REGDB_E_CLASSNOTREG);
    // The first revoke used up the cookie, so a second one is an invalid argument.
    EXPECT_EQ(CoRevokeClassObject(cookie), E_INVALIDARG);
}

TEST_F(ClassObjects, CreationPassesTheOuterObjectAndTheFactoryAnswer) {
    TestFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kClsidTest, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    CountedUnknown outer;
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(kClsidTest, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    EXPECT_EQ(factory.lastOuter, &outer);
    // EXPECT_EQ does not stop the test, so the pointer can still be null here after a failure.
    if (object != nullptr) object->Release();

    void* refused = reinterpret_cast<void*>(1);
    EXPECT_EQ(CoCreateInstance(kClsidTest, nullptr, CLSCTX_INPROC_SERVER, kIidNotThere, &refused), E_NOINTERFACE);
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);
}

TEST_F(ClassObjects, CreateInstanceExAnswersEachInterface) {
    TestFactory factory;
    DWORD cookie = 0;
    ASSERT_EQ(CoRegisterClassObject(kClsidTest, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    // The entries start with E_FAIL so that the checks below prove each result was written by the
    // call.
    MULTI_QI both[2] = {{&IID_IUnknown, nullptr, E_FAIL}, {&kIidNotThere, nullptr, E_FAIL}};
    // One interface out of two gives CO_S_NOTALLINTERFACES, which is a success code, so the found
    // pointer must be released. With none found, as further down, the whole call fails.
    EXPECT_EQ(CoCreateInstanceEx(kClsidTest, nullptr, CLSCTX_INPROC_SERVER, nullptr, 2, both), CO_S_NOTALLINTERFACES);
    EXPECT_EQ(both[0].hr, S_OK);
    EXPECT_EQ(both[0].pItf, &factory.product);
    EXPECT_EQ(both[1].hr, E_NOINTERFACE);
    EXPECT_EQ(both[1].pItf, nullptr);
    both[0].pItf->Release();

    MULTI_QI none[1] = {{&kIidNotThere, nullptr, E_FAIL}};
    EXPECT_EQ(CoCreateInstanceEx(kClsidTest, nullptr, CLSCTX_INPROC_SERVER, nullptr, 1, none), E_NOINTERFACE);
    // The failed request must leave no reference behind on the product.
    EXPECT_EQ(factory.product.refs, 1u);
    EXPECT_EQ(CoRevokeClassObject(cookie), S_OK);

    MULTI_QI gone[1] = {{&IID_IUnknown, nullptr, E_FAIL}};
    EXPECT_EQ(CoCreateInstanceEx(kClsidTest, nullptr, CLSCTX_INPROC_SERVER, nullptr, 1, gone), REGDB_E_CLASSNOTREG);
}

}  // namespace
