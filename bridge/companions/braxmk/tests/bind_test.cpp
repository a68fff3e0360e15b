// The moniker's parse and bind: the JVM reference table against every connection
// outcome, the detach class, the launch retries, dontCacheJvmRef, the log lines and two
// threads binding one name.
#include <gtest/gtest.h>

#include "bind_fixture.h"
#include "settings.h"

namespace {

using Answer = FakeJvm::Answer;
constexpr HRESULT serverUnavailable = static_cast<HRESULT>(0x800706BA);

class MonikerParse : public BindTest {};

TEST_F(MonikerParse, NameBeforeTheFirstColonClassAfterIt) {
    struct Case {
        const char* displayName;
        const char* jvmName;
        const char* javaClass;
        ULONG eaten;
    };
    const Case cases[] = {
        {"myjvm:orders.Order", "myjvm", "orders.Order", 18},
        {"a:b:c", "a", "b:c", 5},
        {":orders.Order", "", "orders.Order", 13},
        {"myjvm:", "myjvm", "", 6},
    };
    auto moniker = zq::com::make<braxmk::BraxoniaMoniker>();
    for (const Case& c : cases) {
        std::basic_string<OLECHAR> name = wide(c.displayName);
        ULONG eaten = 0;
        zq::ComPtr<IMoniker> parsed;
        ASSERT_EQ(moniker->ParseDisplayName(nullptr, name.data(), &eaten, parsed.put()), S_OK) << c.displayName;
        // The moniker parses into itself; each parse replaces the names.
        EXPECT_EQ(parsed.get(), static_cast<IMoniker*>(moniker.get()));
        EXPECT_EQ(eaten, c.eaten) << c.displayName;
        EXPECT_EQ(moniker->jvmName(), c.jvmName);
        EXPECT_EQ(moniker->javaClass(), c.javaClass);
    }
}

TEST_F(MonikerParse, NameWithoutAColonIsRefused) {
    auto moniker = zq::com::make<braxmk::BraxoniaMoniker>();
    std::basic_string<OLECHAR> name = wide("myjvm.orders.Order");
    ULONG eaten = 7;
    IMoniker* parsed = reinterpret_cast<IMoniker*>(&eaten);
    EXPECT_EQ(moniker->ParseDisplayName(nullptr, name.data(), &eaten, &parsed), E_INVALIDARG);
    EXPECT_EQ(parsed, nullptr);
    // Misspelt as the system has always written it.
    expectLog({"BraxMk:ParseDisplayName: Called",
               "BraxMk:ParseDisplayName: DisplayName does not conatin colon. DisplayName= myjvm.orders.Order"});

    // A name that does not fit the 2048-byte buffer converts to nothing: no colon either.
    std::basic_string<OLECHAR> tooLong = wide("myjvm:" + std::string(2100, 'x'));
    EXPECT_EQ(moniker->ParseDisplayName(nullptr, tooLong.data(), &eaten, &parsed), E_INVALIDARG);
    EXPECT_EQ(parsed, nullptr);
}

// Slots 9-22 log one line and do nothing; slots 3-7 do nothing silently.
TEST_F(MonikerParse, UnimplementedMethodsLogTheirName) {
    auto moniker = zq::com::make<braxmk::BraxoniaMoniker>();
    IMoniker* m = moniker.get();
    IMoniker* none = nullptr;
    DWORD number = 0;
    CLSID clsid{};
    ULARGE_INTEGER size{};
    EXPECT_EQ(m->GetClassID(&clsid), E_NOTIMPL);
    EXPECT_EQ(m->IsDirty(), E_NOTIMPL);
    EXPECT_EQ(m->Load(nullptr), E_NOTIMPL);
    EXPECT_EQ(m->Save(nullptr, TRUE), E_NOTIMPL);
    EXPECT_EQ(m->GetSizeMax(&size), E_NOTIMPL);
    EXPECT_EQ(logText(), "");

    void* object = nullptr;
    IEnumMoniker* enumerator = nullptr;
    FILETIME time{};
    LPOLESTR text = nullptr;
    ULONG eaten = 0;
    const HRESULT results[] = {
        m->BindToStorage(nullptr, nullptr, IID_IUnknown, &object),
        m->Reduce(nullptr, 0, nullptr, &none),
        m->ComposeWith(nullptr, FALSE, &none),
        m->Enum(TRUE, &enumerator),
        m->IsEqual(nullptr),
        m->Hash(&number),
        m->IsRunning(nullptr, nullptr, nullptr),
        m->GetTimeOfLastChange(nullptr, nullptr, &time),
        m->Inverse(&none),
        m->CommonPrefixWith(nullptr, &none),
        m->RelativePathTo(nullptr, &none),
        m->GetDisplayName(nullptr, nullptr, &text),
        m->ParseDisplayName(nullptr, nullptr, nullptr, &eaten, &none),
        m->IsSystemMoniker(&number),
    };
    for (HRESULT hr : results) EXPECT_EQ(hr, E_NOTIMPL);
    expectLog({"BraxMk:BindToStorage: Unimplemented", "BraxoniaMoniker:Reduce: Unimplemented",
               "BraxoniaMoniker:ComposeWith: Unimplemented", "BraxoniaMoniker:Enum: Unimplemented",
               "BraxoniaMoniker:IsEqual: Unimplemented", "BraxoniaMoniker:Hash: Unimplemented",
               "BraxoniaMoniker:IsRunning: Unimplemented", "BraxoniaMoniker:GetTimeOfLastChange: Unimplemented",
               "BraxoniaMoniker:Inverse: Unimplemented", "BraxoniaMoniker:CommonPrefixWith: Unimplemented",
               "BraxoniaMoniker:RelativePathTo: Unimplemented", "BraxoniaMoniker:GetDisplayName: Unimplemented",
               "BraxoniaMoniker:ParseDisplayName: Unimplemented",
               "BraxoniaMoniker:IsSystemMoniker: Unimplemented"});
    EXPECT_EQ(moniker->QueryInterface(IID_IParseDisplayName, &object), S_OK);
    EXPECT_EQ(object, static_cast<IParseDisplayName*>(moniker.get()));
    moniker->Release();
}

// What a bind returns and what the table holds afterwards, for each way the connection
// and the JVM object's answer can go.
struct Outcome {
    const char* name;
    bool cachedBefore;
    std::vector<Answer> answers;  // newInstance, in order; then success with an object
    int connectFailures;
    bool reachable;
    DWORD launchResult;
    HRESULT getRef;
    HRESULT expected;
    bool cachedAfter;
    int connects;
    int launches;
    size_t sleeps;
    std::vector<std::string> lines;
};

void PrintTo(const Outcome& o, std::ostream* out) { *out << o.name; }

class BindOutcome : public BindTest, public testing::WithParamInterface<Outcome> {};

TEST_P(BindOutcome, ResultAndCache) {
    const Outcome& o = GetParam();
    if (o.cachedBefore) cacheJvm();
    jvm_.answers.assign(o.answers.begin(), o.answers.end());
    connectFailures_ = o.connectFailures;
    reachable_ = o.reachable;
    launchResult_ = o.launchResult;
    jvm_.getRefResult = o.getRef;

    zq::ComPtr<IUnknown> object;
    EXPECT_EQ(bind("orders.Order", object), o.expected);
    EXPECT_EQ(static_cast<bool>(object), o.expected == S_OK);
    EXPECT_EQ(braxmk::cachedCookie(jvmName_) != 0, o.cachedAfter);
    EXPECT_EQ(connects_.load(), o.connects);
    EXPECT_EQ(launches_, o.launches);
    EXPECT_EQ(sleeps_, std::vector<DWORD>(o.sleeps, 1000));
    expectLinesInOrder(o.lines);
}

const std::vector<std::string> noLines;

INSTANTIATE_TEST_SUITE_P(
    Table, BindOutcome,
    testing::Values(
        Outcome{"FreshConnection", false, {}, 0, true, 0, S_OK, S_OK, true, 1, 0, 0, noLines},
        Outcome{"FreshConnectionNewInstanceFails", false, {{E_FAIL, false}}, 0, true, 0, S_OK, MK_E_NOOBJECT, true, 1,
                0, 0, {"BraxoniaMoniker:BindToObject: launchJvm Failed. NOOBJECT 2"}},
        Outcome{"FreshConnectionServerUnavailable", false, {{serverUnavailable, false}}, 0, true, 0, S_OK,
                MK_E_NOOBJECT, false, 1, 0, 0,
                {"BraxoniaMoniker:BindToObject: launchJvm Failed. SERVER_UNAVAILABLE",
                 "BraxoniaMoniker:setJvmPtr: Input pJvm is 0x0", "BraxoniaMoniker:BindToObject: launchJvm Failed. NOOBJECT 2"}},
        Outcome{"FreshConnectionSuccessWithoutObject", false, {{S_OK, false}}, 0, true, 0, S_OK, MK_E_NOOBJECT, true,
                1, 0, 0, {"BraxoniaMoniker:BindToObject: launchJvm Failed. NOOBJECT 2"}},
        Outcome{"Cached", true, {}, 0, true, 0, S_OK, S_OK, true, 0, 0, 0,
                {"BraxoniaMoniker:getJvmPtr: Getting JVM pointer from GIT"}},
        Outcome{"CachedNewInstanceFailsWithItsOwnResult", true, {{E_FAIL, false}}, 0, true, 0, S_OK, E_FAIL, true, 0, 0,
                0, noLines},
        Outcome{"CachedDisconnectedIsNoReconnectError", true, {{static_cast<HRESULT>(0x80010108), false}}, 0, true, 0,
                S_OK, static_cast<HRESULT>(0x80010108), true, 0, 0, 0, noLines},
        Outcome{"CachedSuccessWithoutObject", true, {{S_OK, false}}, 0, true, 0, S_OK, MK_E_NOOBJECT, true, 0, 0, 0,
                noLines},
        Outcome{"StaleServerUnavailableReconnects", true, {{serverUnavailable, false}}, 0, true, 0, S_OK, S_OK, true, 1,
                0, 0,
                {"BraxoniaMoniker:setJvmPtr: Input pJvm is 0x0", "BraxoniaMoniker:setJvmPtr: RevokeInterfaceFromGlobal.",
                 "BraxoniaMoniker:setJvmPtr: return NULL as IBraxoniaJvm2*"}},
        Outcome{"StaleOtherFacility1722Reconnects", true, {{static_cast<HRESULT>(0x800106BA), false}}, 0, true, 0, S_OK,
                S_OK, true, 1, 0, 0, noLines},
        Outcome{"StaleInvalidIpidReconnects", true, {{static_cast<HRESULT>(0x80010113), false}}, 0, true, 0, S_OK, S_OK,
                true, 1, 0, 0, noLines},
        Outcome{"StaleInvalidObjectReconnects", true, {{static_cast<HRESULT>(0x80010114), false}}, 0, true, 0, S_OK,
                S_OK, true, 1, 0, 0, noLines},
        Outcome{"StaleAndGoneForGood", true, {{serverUnavailable, false}}, 0, false, 2, S_OK, MK_E_NOOBJECT, false, 1, 1,
                0, {"BraxoniaMoniker:BindToObject: launchJvm returned 0x2"}},
        Outcome{"NothingAnswersAndNoLaunch", false, {}, 0, false, 2, S_OK, MK_E_NOOBJECT, false, 1, 1, 0,
                {"BraxoniaMoniker:setJvmPtr: return NULL as IBraxoniaJvm2*",
                 "BraxoniaMoniker:BindToObject: launchJvm returned 0x2"}},
        Outcome{"ReachableAfterThreeRetries", false, {}, 3, true, 0, S_OK, S_OK, true, 4, 1, 3,
                {"BraxoniaMoniker:BindToObject: launchJvm returned 0x0"}},
        Outcome{"NeverReachable", false, {}, 0, false, 0, S_OK, MK_E_NOOBJECT, false, 11, 1, 10,
                {"BraxoniaMoniker:BindToObject: launchJvm returned 0x0",
                 "BraxoniaMoniker:BindToObject: launchJvm Failed. NOOBJECT 1"}},
        Outcome{"GetRefFails", false, {}, 0, true, 2, E_FAIL, MK_E_NOOBJECT, false, 1, 1, 0,
                {"BraxoniaMoniker:setJvmPtr: pJvm2 is 0x0", "BraxoniaMoniker:setJvmPtr: return NULL as IBraxoniaJvm2*",
                 "BraxoniaMoniker:BindToObject: launchJvm returned 0x2"}}),
    [](const testing::TestParamInfo<Outcome>& info) { return std::string(info.param.name); });

TEST_F(BindTest, LogLinesOfAFreshACachedAndADroppedBind) {
    zq::ComPtr<IUnknown> object;
    ASSERT_EQ(bind("orders.Order", object), S_OK);
    std::string jvm = hex(static_cast<braxmk::IBraxoniaJvm2*>(&jvm_));
    expectLog({"BraxMk:ParseDisplayName: Called", "BraxoniaMoniker:BindToObject: Getting the JVM",
               "BraxoniaMoniker:getJvmPtr: JVM pointer is 0x0", "BraxoniaMoniker:setJvmPtr: Input pJvm is 0x" + jvm,
               "BraxoniaMoniker:setJvmPtr: returned pJvm2 is 0x" + jvm});
    EXPECT_EQ(jvm_.created, std::vector<std::string>{jvmName_ + "|orders.Order"});
    EXPECT_EQ(jvm_.refRequests, std::vector<std::string>{jvmName_ + "|BraxMK DllGetClassObject 64.00"});

    std::remove(log_.c_str());
    ASSERT_EQ(bind("orders.Order", object), S_OK);
    expectLog({"BraxMk:ParseDisplayName: Called", "BraxoniaMoniker:BindToObject: Getting the JVM",
               "BraxoniaMoniker:getJvmPtr: Getting JVM pointer from GIT",
               "BraxoniaMoniker:getJvmPtr: JVM pointer is 0x" + jvm});

    std::remove(log_.c_str());
    DWORD cookie = braxmk::cachedCookie(jvmName_);
    EXPECT_EQ(braxmk::setJvmPtr(jvmName_, nullptr), nullptr);
    char revoke[64];
    std::snprintf(revoke, sizeof revoke, "RevokeInterfaceFromGlobal. cookie is 0x%x", static_cast<unsigned>(cookie));
    expectLog({"BraxoniaMoniker:setJvmPtr: Input pJvm is 0x0", std::string("BraxoniaMoniker:setJvmPtr: ") + revoke,
               "BraxoniaMoniker:setJvmPtr: return NULL as IBraxoniaJvm2*"});
    EXPECT_EQ(braxmk::cachedCookie(jvmName_), 0u);
}

// A cached cookie whose reference no longer comes out of the Global Interface Table (under
// Wine, the proxy of a process that ended) is dropped, and the bind connects again.
TEST_F(BindTest, CookieThatFetchesNothingIsDroppedAndTheBindConnects) {
    cacheJvm();
    DWORD stale = braxmk::cachedCookie(jvmName_);
    ASSERT_EQ(braxmk::globalInterfaceTable()->RevokeInterfaceFromGlobal(stale), S_OK);
    zq::ComPtr<IUnknown> object;
    ASSERT_EQ(bind("orders.Order", object), S_OK);
    EXPECT_EQ(connects_.load(), 1);
    EXPECT_NE(braxmk::cachedCookie(jvmName_), 0u);
    EXPECT_NE(braxmk::cachedCookie(jvmName_), stale);
    char revoke[80];
    std::snprintf(revoke, sizeof revoke, "BraxoniaMoniker:setJvmPtr: RevokeInterfaceFromGlobal. cookie is 0x%x",
                  static_cast<unsigned>(stale));
    expectLinesInOrder({"BraxoniaMoniker:getJvmPtr: Getting JVM pointer from GIT", "BraxoniaMoniker:getJvmPtr: JVM pointer is 0x0",
                        "BraxoniaMoniker:setJvmPtr: Input pJvm is 0x0", revoke,
                        "BraxoniaMoniker:setJvmPtr: return NULL as IBraxoniaJvm2*",
                        "BraxoniaMoniker:setJvmPtr: returned pJvm2 is 0x"});
}

// The detach class answers the JVM object's own IDispatch and creates nothing, cached or
// fresh; the same name in other letters is an ordinary class.
TEST_F(BindTest, DetachClassDetachesInsteadOfCreating) {
    for (bool cached : {false, true}) {
        zq::ComPtr<IUnknown> object;
        ASSERT_EQ(bind("BraxoniaDetachFromJVM", object, IID_IUnknown), S_OK);
        EXPECT_EQ(object.get(), static_cast<IDispatch*>(&jvm_)) << cached;
        EXPECT_EQ(jvm_.detachRequests.load(), cached ? 2 : 1);
        EXPECT_TRUE(jvm_.created.empty());
        EXPECT_EQ(connects_.load(), 1);
    }
    zq::ComPtr<IUnknown> object;
    ASSERT_EQ(bind("braxoniadetachfromjvm", object), S_OK);
    EXPECT_EQ(jvm_.created, std::vector<std::string>{jvmName_ + "|braxoniadetachfromjvm"});
    EXPECT_EQ(jvm_.detachRequests.load(), 2);
}

TEST_F(BindTest, DontCacheJvmRefConnectsForEveryBind) {
    braxmk::settings().dontCacheJvmRef = "1";
    for (int i = 1; i <= 2; ++i) {
        zq::ComPtr<IUnknown> object;
        ASSERT_EQ(bind("orders.Order", object), S_OK);
        EXPECT_EQ(connects_.load(), i);
        EXPECT_EQ(braxmk::cachedCookie(jvmName_), 0u);
    }
    zq::ComPtr<IUnknown> detached;
    ASSERT_EQ(bind("BraxoniaDetachFromJVM", detached), S_OK);
    EXPECT_EQ(braxmk::cachedCookie(jvmName_), 0u) << "a detach leaves nothing cached either";
}

// The second thread waits for the first one's connection and joins it: one connection,
// one cache entry, two objects.
TEST_F(BindTest, TwoThreadsBindingOneNameConnectOnce) {
    auto steps = braxmk::bindSteps();
    braxmk::bindSteps().connect = [this, steps](const char* name, const braxmk::SetJvmPtr& setJvmPtr) {
        Sleep(100);  // long enough for the other thread to arrive
        return steps.connect(name, setJvmPtr);
    };
    std::vector<HRESULT> results = bindOnTwoThreads([this] {
        zq::ComPtr<IUnknown> object;
        return bind("orders.Order", object);
    });
    EXPECT_EQ(results, std::vector<HRESULT>(2, S_OK));
    EXPECT_EQ(connects_.load(), 1);
    EXPECT_EQ(jvm_.refRequests.size(), 1u);
    EXPECT_NE(braxmk::cachedCookie(jvmName_), 0u);
    EXPECT_EQ(jvm_.created.size(), 2u);
}

}  // namespace
