// Binds over the registry's JVM keys with the real connection modes, as a client makes
// them (CoGetObject through the JVM name's ProgID): in-process mode over the stand-in JVM
// library, a second JVM name joining the JVM the first one created, the detach class, and
// DCOM mode's failure paths (nothing answers at the binding here).
#include "bind_fixture.h"

#include <zq/bridge_registry.h>
#include <zq/module.h>

#include <memory>

#include "inproc_jvm.h"
#include "jvm_key_fixture.h"

namespace {

using zq::bridge::writeFlag;
using zq::bridge::writeText;

struct StandInJvm {
    HMODULE module = LoadLibraryA(ZQ_STAND_IN_JVM);
    void (*set)(const char*, const char*) = zq::procAddress<void (*)(const char*, const char*)>(module, "standInJvmSet");
    void (*reset)() = zq::procAddress<void (*)()>(module, "standInJvmReset");
    const char* (*record)() = zq::procAddress<const char* (*)()>(module, "standInJvmRecord");
};

StandInJvm& standIn() {
    static StandInJvm s;
    return s;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class RegisteredBind : public BindTest {
protected:
    void SetUp() override {
        BindTest::SetUp();
        braxmk::bindSteps().connect = braxmk::connectToJvm;
        braxmk::bindSteps().launch = braxmk::launchJvm;
        ASSERT_NE(standIn().module, nullptr);
        standIn().reset();
        // The JVM object the stand-in's start-up class hands out.
        char thunk[32];
        std::snprintf(thunk, sizeof thunk, "%lld",
                      static_cast<long long>(reinterpret_cast<intptr_t>(static_cast<braxmk::IBraxoniaJvm2*>(&jvm_))));
        standIn().set("thunk", thunk);
        braxmk::processJvm() = nullptr;
    }
    void TearDown() override {
        for (auto& name : names_) braxmk::setJvmPtr(name, nullptr);
        classes_.clear();
        keys_.clear();
        braxmk::processJvm() = nullptr;
        BindTest::TearDown();
    }
    // A registered JVM name: its key (returned for the mode's values) and its ProgID.
    HKEY registerJvm(const std::string& name) {
        names_.push_back(name);
        keys_.push_back(std::make_unique<JvmKey>(name.c_str()));
        EXPECT_TRUE(keys_.back()->create());
        classes_.push_back(std::make_unique<RegisteredClasses>(name));
        return keys_.back()->get();
    }
    void inProcess(HKEY key) {
        writeFlag(key, zq::bridge::isNativeValue);
        writeText(key, zq::bridge::inprocValue, ZQ_STAND_IN_JVM);
        writeFlag(key, zq::bridge::java2Value);
        writeText(key, zq::bridge::mainClassNameValue, "zq.app.Main");
    }
    HRESULT clientBind(const std::string& displayName, zq::ComPtr<IDispatch>& object) {
        std::basic_string<OLECHAR> name = wide(displayName);
        return CoGetObject(name.c_str(), nullptr, IID_IDispatch, object.putVoid());
    }

    std::vector<std::string> names_;
    std::vector<std::unique_ptr<JvmKey>> keys_;
    std::vector<std::unique_ptr<RegisteredClasses>> classes_;
};

TEST_F(RegisteredBind, InProcessJvmIsCreatedOnceAndJoinedByASecondName) {
    const std::string first = jvmName_, second = jvmName_ + "b";
    inProcess(registerJvm(first));
    inProcess(registerJvm(second));
    // Each thunk the start-up class hands out carries a reference: one per connection.
    jvm_.AddRef();
    jvm_.AddRef();

    zq::ComPtr<IDispatch> object;
    ASSERT_EQ(clientBind(first + ":orders.Order", object), S_OK) << logText();
    EXPECT_TRUE(object);
    expectLinesInOrder({"BraxoniaMoniker:connectToJvm: JVM has been set up to run in proc.",
                        "BraxoniaMoniker:connectToNativeInProcJvm: No existing JVM",
                        "BraxoniaMoniker:connectToNativeInProcJvm: Got thunk 0x" + hex(static_cast<braxmk::IBraxoniaJvm2*>(&jvm_)),
                        "BraxoniaMoniker:setJvmPtr: returned pJvm2 is 0x"});

    std::remove(log_.c_str());
    ASSERT_EQ(clientBind(second + ":orders.Line", object), S_OK) << logText();
    expectLinesInOrder({"BraxoniaMoniker:connectToNativeInProcJvm: Attaching thread to existing JVM 0x"});
    EXPECT_EQ(occurrences(standIn().record(), "CreateJavaVM"), 1u) << standIn().record();
    EXPECT_EQ(jvm_.created, (std::vector<std::string>{first + "|orders.Order", second + "|orders.Line"}));
    EXPECT_NE(braxmk::cachedCookie(first), 0u);
    EXPECT_NE(braxmk::cachedCookie(second), 0u);

    // The detach class on the cached JVM object: its own IDispatch, no new object.
    ASSERT_EQ(clientBind(first + ":BraxoniaDetachFromJVM", object), S_OK);
    EXPECT_EQ(object.get(), static_cast<IDispatch*>(&jvm_));
    EXPECT_EQ(jvm_.detachRequests.load(), 1);
    EXPECT_EQ(jvm_.created.size(), 2u);
}

// Two client threads binding one in-process name at once: one JVM is created, one
// connection is cached, the other thread joins it.
TEST_F(RegisteredBind, TwoThreadsBindingOneInProcessNameCreateOneJvm) {
    inProcess(registerJvm(jvmName_));
    jvm_.AddRef();  // the one connection's reference
    std::vector<HRESULT> results = bindOnTwoThreads([this] {
        zq::ComPtr<IDispatch> object;
        return clientBind(jvmName_ + ":orders.Order", object);
    });
    EXPECT_EQ(results, std::vector<HRESULT>(2, S_OK));
    EXPECT_EQ(occurrences(standIn().record(), "CreateJavaVM"), 1u) << standIn().record();
    EXPECT_EQ(occurrences(logText(), "connectToNativeInProcJvm: No existing JVM"), 1u) << logText();
    EXPECT_EQ(jvm_.refRequests.size(), 1u);
    EXPECT_EQ(jvm_.created.size(), 2u);
    EXPECT_NE(braxmk::cachedCookie(jvmName_), 0u);
}

// Two client threads binding two in-process names at once, while the first creation is
// slow: one JVM, started once, joined by the other name; both binds succeed.
TEST_F(RegisteredBind, TwoThreadsBindingTwoInProcessNamesCreateOneJvm) {
    const std::string first = jvmName_, second = jvmName_ + "b";
    inProcess(registerJvm(first));
    inProcess(registerJvm(second));
    jvm_.AddRef();  // a reference per connection
    jvm_.AddRef();
    standIn().set("createDelay", "200");
    std::atomic<int> next{0};
    std::vector<HRESULT> results = bindOnTwoThreads([&] {
        zq::ComPtr<IDispatch> object;
        return clientBind((next++ == 0 ? first : second) + ":orders.Order", object);
    });
    standIn().set("createDelay", "");
    EXPECT_EQ(results, std::vector<HRESULT>(2, S_OK)) << logText();
    EXPECT_EQ(occurrences(standIn().record(), "CreateJavaVM"), 1u) << standIn().record();
    EXPECT_EQ(occurrences(standIn().record(), "call init "), 1u) << standIn().record();
    EXPECT_EQ(occurrences(logText(), "connectToNativeInProcJvm: No existing JVM"), 1u) << logText();
    EXPECT_EQ(occurrences(logText(), "connectToNativeInProcJvm: Attaching thread to existing JVM"), 1u) << logText();
    EXPECT_EQ(jvm_.created.size(), 2u);
}

// DCOM mode: the bootstrap reference names a server at the binding that nobody runs here
// (no objref moniker in Wine, no remote machine), so the bind fails as an unreachable JVM
// does: at once without a launch command, at once when the command does not start.
TEST_F(RegisteredBind, DcomJvmThatDoesNotAnswerIsNoObject) {
    HKEY key = registerJvm(jvmName_);
    writeText(key, zq::bridge::bindingValue, "localhost[1]");
    zq::ComPtr<IDispatch> object;
    EXPECT_EQ(clientBind(jvmName_ + ":orders.Order", object), MK_E_NOOBJECT);
    EXPECT_FALSE(object);
    expectLinesInOrder({"BraxoniaMoniker:connectToJvm: JVM has been set up to run in DCOM mode.",
                        "BraxoniaMoniker:createMonikerDisplayName: Called for binding 'localhost[1]'",
                        "BraxoniaMoniker:connectToDCOMJvm: MkParseDisplayName returned 0x8",
                        "BraxoniaMoniker:setJvmPtr: Input pJvm is 0x0",
                        "BraxoniaMoniker:launchJvm: RegQueryValueEx on launch command returned status 0x2",
                        "BraxoniaMoniker:BindToObject: launchJvm returned 0x2"});

    std::remove(log_.c_str());
    writeText(key, zq::bridge::jvmLaunchCommandValue, "zq-no-such-program-anywhere.exe");
    EXPECT_EQ(clientBind(jvmName_ + ":orders.Order", object), MK_E_NOOBJECT);
    expectLinesInOrder({"BraxoniaMoniker:launchJvm: RegQueryValueEx on launch command returned status 0x0",
                        "BraxoniaMoniker:BindToObject: launchJvm returned 0x2"});
    EXPECT_TRUE(sleeps_.empty());
    EXPECT_EQ(braxmk::cachedCookie(jvmName_), 0u);
}

}  // namespace
