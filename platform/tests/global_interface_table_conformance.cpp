// The Global Interface Table and the free-threaded marshaler: what the bridge relies on to
// hand interface pointers between threads.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>

#include "counted_unknown.h"

// A custom interface of an object that aggregates the free-threaded marshaler. Outside
// the anonymous namespace: see ms_abi_vtable_test.cpp.
struct IConformanceProbe : IUnknown {
    // A method beyond IUnknown lets a test call through a pointer fetched on another thread and
    // see that the call arrives.
    STDMETHOD_(int, Answer)() PURE;
};

namespace {

constexpr IID kIidProbe = {0x41C6A2B0, 0x77E1, 0x4F20, {0x9A, 0x31, 0x5B, 0x6C, 0x7D, 0x8E, 0x9F, 0xA0}};
// The class that the marshaler must name in GetUnmarshalClass for an in-process context.
constexpr CLSID kInProcFreeMarshaler = {0x0000033A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Answers IMarshal through the aggregated marshaler, which lets its pointer pass to another
// apartment without a proxy. The object is a local of the test, so Release counts down but never
// deletes.
class FreeThreadedProbe final : public IConformanceProbe {
public:
    // The aggregate takes no counted reference on its outer object, since the two would then keep
    // each other alive; the count therefore stays at 1.
    FreeThreadedProbe() { CoCreateFreeThreadedMarshaler(this, &marshaler); }
    ~FreeThreadedProbe() {
        if (marshaler != nullptr) marshaler->Release();
    }
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (riid == IID_IUnknown || riid == kIidProbe) {
            *object = static_cast<IConformanceProbe*>(this);
            AddRef();
            return S_OK;
        }
        // The IMarshal handed out here counts on this object and leads back to it for IUnknown. If
        // the marshaler could not be created, the request falls through to E_NOINTERFACE.
        if (riid == IID_IMarshal && marshaler != nullptr) return marshaler->QueryInterface(riid, object);
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP_(int) Answer() override { return 42; }

    // Atomic because the table test takes and drops references from a second thread.
    std::atomic<ULONG> refs{1};
    IUnknown* marshaler = nullptr;
};

class InterfaceTable : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // A failed assertion here skips the test body but not TearDown, which is why TearDown
        // checks the pointer for null.
        ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table)),
                  S_OK);
    }
    void TearDown() override {
        if (table != nullptr) table->Release();
        CoUninitialize();
    }
    IGlobalInterfaceTable* table = nullptr;
};

TEST_F(InterfaceTable, OneTableForTheProcess) {
    IGlobalInterfaceTable* again = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                               reinterpret_cast<void**>(&again)),
              S_OK);
    EXPECT_EQ(again, table);
    again->Release();
}

TEST_F(InterfaceTable, RegisterGetRevoke) {
    CountedUnknown object;
    DWORD cookie = 0;
    ASSERT_EQ(table->RegisterInterfaceInGlobal(&object, IID_IUnknown, &cookie), S_OK);
    EXPECT_NE(cookie, 0u);

    IUnknown* got = nullptr;
    ASSERT_EQ(table->GetInterfaceFromGlobal(cookie, IID_IUnknown, reinterpret_cast<void**>(&got)), S_OK);
    EXPECT_EQ(got, &object);  // same apartment: the object itself
    got->Release();

    // Revoking drops the table's reference, leaving the test's own, and makes the cookie invalid
    // for both lookup and a second revoke.
    ASSERT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(object.refs, 1u);
    void* gone = nullptr;
    EXPECT_EQ(table->GetInterfaceFromGlobal(cookie, IID_IUnknown, &gone), E_INVALIDARG);
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), E_INVALIDARG);
}

TEST_F(InterfaceTable, FreeThreadedObjectTravelsAsItself) {
    FreeThreadedProbe probe;
    ASSERT_NE(probe.marshaler, nullptr);
    DWORD cookie = 0;
    ASSERT_EQ(table->RegisterInterfaceInGlobal(&probe, kIidProbe, &cookie), S_OK);

    // These carry the results out of the thread, and keep null and 0 if the lookup there fails.
    void* seen = nullptr;
    int answer = 0;
    std::thread([&] {
        // The fixture's thread is in the multithreaded apartment and this one enters a
        // single-threaded one, so the pointer really crosses apartments.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        IConformanceProbe* got = nullptr;
        if (table->GetInterfaceFromGlobal(cookie, kIidProbe, reinterpret_cast<void**>(&got)) == S_OK) {
            seen = got;
            answer = got->Answer();
            got->Release();
        }
        CoUninitialize();
    }).join();
    // An equal address means the other thread got the object itself and not a proxy.
    EXPECT_EQ(seen, static_cast<IConformanceProbe*>(&probe));
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(table->RevokeInterfaceFromGlobal(cookie), S_OK);
    EXPECT_EQ(probe.refs.load(), 1u);
}

// Follows the two identities of an aggregate: the inner unknown has its own count and identity,
// while interfaces obtained from it act as part of the outer object.
TEST(FreeThreadedMarshaler, AggregatesWithItsOuterObject) {
    CountedUnknown outer;
    IUnknown* inner = nullptr;
    ASSERT_EQ(CoCreateFreeThreadedMarshaler(&outer, &inner), S_OK);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer.refs, 1u);

    IMarshal* marshal = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
    EXPECT_EQ(outer.refs, 2u);  // interfaces of an aggregate count on the outer object

    IUnknown* identity = nullptr;
    // Asking the aggregated interface for IUnknown must reach the outer object, or the pair would
    // not look like one object to its users.
    ASSERT_EQ(marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, &outer);
    identity->Release();

    CLSID unmarshaler{};
    EXPECT_EQ(marshal->GetUnmarshalClass(IID_IUnknown, &outer, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL, &unmarshaler),
              S_OK);
    EXPECT_EQ(unmarshaler, kInProcFreeMarshaler);
    marshal->Release();
    EXPECT_EQ(outer.refs, 1u);

    IUnknown* self = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
    EXPECT_EQ(self, inner);  // the inner unknown answers for itself
    self->Release();
    // Two references were held on the inner unknown, from creation and from the query above; this
    // gives back the last, and the outer count is not touched.
    inner->Release();
    EXPECT_EQ(outer.refs, 1u);
}

}  // namespace
