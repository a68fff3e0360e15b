// Creation with its second attempt, and the pointer-or-cookie rule.
#include <gtest/gtest.h>
#include <windows.h>

#include "objects/com_creation.h"
#include "static_class_factory.h"
#include "test_dispatch_server.h"
#include "zq/com_ptr.h"

using zq::testcom::CLSID_TestDispatchServer;

namespace {

// The tests rely on the test server not offering this interface. It differs from the class
// identifier below only in its last byte.
constexpr IID kIidNotThere = {0x0B1C2D3E, 0x4F50, 0x4162, {0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xF0}};
constexpr CLSID kClsidFlaky = {0x0B1C2D3E, 0x4F50, 0x4162, {0x83, 0x94, 0xA5, 0xB6, 0xC7, 0xD8, 0xE9, 0xF1}};

// Fails its first creation, then makes test servers.
class FlakyFactory final : public zq::testcom::StaticClassFactory {
public:
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        // The counter rises on every call, failed ones included, so the tests can read how many
        // attempts were made. The out pointer is cleared on failure, as COM requires.
        if (attempts++ == 0) {
            *object = nullptr;
            return E_ACCESSDENIED;
        }
        return zq::testcom::testDispatchServerFactory()->CreateInstance(outer, riid, object);
    }
    int attempts = 0;
};

// COM pointers declared in a test body are released when the body ends, which is before TearDown
// closes COM.
class ComCreation : public ::testing::Test {
protected:
    void SetUp() override { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    void TearDown() override { CoUninitialize(); }
};

TEST_F(ComCreation, LocalCreationTriesTheServerContextsSecond) {
    FlakyFactory factory;
    DWORD cookie = 0;
    // Multiple use lets this one registration serve all the creations below. The factory lives on
    // the stack, so it has to be revoked before the test ends.
    ASSERT_EQ(CoRegisterClassObject(kClsidFlaky, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie), S_OK);
    zq::ComPtr<IDispatch> object;
    HRESULT first = S_OK;
    EXPECT_EQ(zq::bridge::createLocalObject(kClsidFlaky, IID_IDispatch, object.putVoid(), &first), S_OK);
    EXPECT_TRUE(object);
    // The return value tells of the second attempt, while first keeps the error of the attempt
    // before it.
    EXPECT_EQ(first, E_ACCESSDENIED);
    EXPECT_EQ(factory.attempts, 2);

    // Cleared so that the denial from the creation above cannot pass for a result of this one.
    first = S_OK;
    zq::ComPtr<IDispatch> again;
    EXPECT_EQ(zq::bridge::createLocalObject(kClsidFlaky, IID_IDispatch, again.putVoid(), &first), S_OK);
    EXPECT_EQ(first, S_OK);  // no second attempt, nothing to log
    // Two attempts from the first creation and one from this one.
    EXPECT_EQ(factory.attempts, 3);
    CoRevokeClassObject(cookie);

    zq::ComPtr<IUnknown> none;
    // With the class object revoked COM knows no server for this class, so both the status and the
    // empty pointer are checked.
    EXPECT_EQ(zq::bridge::createLocalObject(kClsidFlaky, IID_IUnknown, none.putVoid(), &first), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(none);
}

TEST_F(ComCreation, StoredAsCookieWhenTheTableTakesIt) {
    zq::ComPtr<IGlobalInterfaceTable> table;
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                               table.putVoid()),
              S_OK);
    // A new server starts with one reference; the next line makes it two.
    IDispatch* server = new zq::testcom::TestDispatchServer();
    server->AddRef();  // one for the store to take, one for the test to watch with
    zq::bridge::StoredInterface stored = zq::bridge::storeInterface(table.get(), server, IID_IDispatch);
    EXPECT_EQ(stored.pointer, nullptr);
    // Zero is the mark of "no cookie", so exactly one of pointer and cookie is set.
    ASSERT_NE(stored.cookie, 0u);
    zq::ComPtr<IDispatch> back;
    ASSERT_EQ(table->GetInterfaceFromGlobal(stored.cookie, IID_IDispatch, back.putVoid()), S_OK);
    EXPECT_EQ(back.get(), server);
    // This reference has to go before the count is read, or the final Release could not return 0.
    back.reset();
    // Revoking drops the table's own reference and leaves only the one the test watches with.
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(stored.cookie), S_OK);
    EXPECT_EQ(server->Release(), 0u);  // the store kept nothing of ours
}

TEST_F(ComCreation, StoredAsPointerWithoutTableOrWhenRefused) {
    zq::ComPtr<IGlobalInterfaceTable> table;
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                               table.putVoid()),
              S_OK);
    struct Case {
        const char* name;
        IGlobalInterfaceTable* table;
        const IID* iid;
    };
    // Both rows must end with the bare pointer: the first has no table to use, the second asks the
    // table for an interface the server does not have.
    const Case cases[] = {{"no table", nullptr, &IID_IDispatch}, {"refused", table.get(), &kIidNotThere}};
    for (const Case& c : cases) {
        IDispatch* server = new zq::testcom::TestDispatchServer();
        // No extra AddRef here: the server's first reference is handed over and comes back in
        // stored.pointer.
        zq::bridge::StoredInterface stored = zq::bridge::storeInterface(c.table, server, *c.iid);
        EXPECT_EQ(stored.pointer, server) << c.name;
        EXPECT_EQ(stored.cookie, 0u) << c.name;
        EXPECT_EQ(server->Release(), 0u) << c.name;  // the one reference moved into the store
    }
}

}  // namespace
