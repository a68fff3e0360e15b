// The mode dispatch from a JVM's registry key: DCOM through the bootstrap OBJREF, native
// through the running object table and the objref fallback, in-process through a stand-in
// JVM library. JVM objects are counted objects; the cache step (the moniker's setJvmPtr)
// is a recorder.
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/registry_key.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "connection_modes.h"
#include "counted_unknown.h"
#include "inproc_jvm.h"
#include "jvm_key_fixture.h"
#include "log_fixture.h"

#include "wine_detect.h"

namespace {

using zq::bridge::writeFlag;
using zq::bridge::writeText;

const char jvmName[] = "ZqConnectJvm";
const char stamp[] = "07/04/26 12:00:01 BraxoniaMoniker:";

std::string guidText(const GUID& guid) {
    char text[40];
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0], guid.Data4[1],
                  guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5], guid.Data4[6], guid.Data4[7]);
    return text;
}

class ConnectToJvm : public LogFileTest {
protected:
    braxmk::LogClock clock() const override {
        return [] { return localTime(2026, 7, 4, 12, 0, 1); };
    }
    void SetUp() override {
        LogFileTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        braxmk::processJvm() = nullptr;
        ASSERT_TRUE(key_.create());
    }
    void TearDown() override {
        key_.remove();
        braxmk::processJvm() = nullptr;
        CoUninitialize();
        LogFileTest::TearDown();
    }
    // connectToJvm with a recording cache step that hands the reference straight back.
    IUnknown* connect(const char* name = jvmName) {
        return braxmk::connectToJvm(name, [this](IUnknown* jvm) {
            cached_.push_back(jvm);
            return jvm;
        });
    }
    // Each line, "BraxoniaMoniker:" context first, appears after the one before it.
    void expectInOrder(std::initializer_list<std::string> lines) { expectLinesInOrder(stamp, lines); }
    bool logged(const std::string& part) { return logText().find(part) != std::string::npos; }

    JvmKey key_{jvmName};
    std::vector<IUnknown*> cached_;
};

TEST_F(ConnectToJvm, AKeyThatDoesNotOpenLeavesTheCacheAlone) {
    EXPECT_EQ(connect("ZqNoSuchJvm"), nullptr);
    EXPECT_TRUE(cached_.empty());
    expectInOrder({"connectToJvm: RegOpenKeyEx returned 0x2\n"});
    EXPECT_FALSE(logged("mode")) << logText();
}

// The bootstrap OBJREF names a server at the binding; nobody answers there, so the system's
// parser fails (the layer and Wine at once: no such exporter, no objref moniker; Windows when
// the resolver finds no server on port 1) and the cache step is told to drop.
TEST_F(ConnectToJvm, DcomModeTranslatesTheBindingAndParsesTheBootstrapObjref) {
    writeText(key_.get(), zq::bridge::bindingValue, "localhost[1]");
    EXPECT_EQ(connect(), nullptr);
    ASSERT_EQ(cached_, std::vector<IUnknown*>{nullptr});
    expectInOrder({"connectToJvm: RegOpenKeyEx returned 0x0\n", "connectToJvm: JVM has been set up to run in DCOM mode.\n",
                   "connectToDCOMJvm: RegQueryValueEx on binding returned 0x0\n",
                   "createMonikerDisplayName: Called for binding 'localhost[1]'\n",
                   "createMonikerDisplayName: created moniker: \"objref:TUVPVwEA",
                   "connectToDCOMJvm: CreateBindCtx returned 0x0 and stringBinding '",
                   "connectToDCOMJvm: MkParseDisplayName returned 0x8"});
    std::string log = logText();
    size_t binding = log.find("stringBinding '") + 15;
    unsigned a, b, c, d;
    EXPECT_EQ(std::sscanf(log.c_str() + binding, "%u.%u.%u.%u[1]'", &a, &b, &c, &d), 4) << log;
    EXPECT_FALSE(logged("BindToObject")) << log;
}

TEST_F(ConnectToJvm, DcomModeWithoutABindingGivesNothing) {
    EXPECT_EQ(connect(), nullptr);
    EXPECT_EQ(cached_, std::vector<IUnknown*>{nullptr});
    expectInOrder({"connectToJvm: JVM has been set up to run in DCOM mode.\n",
                   "connectToDCOMJvm: RegQueryValueEx on binding returned 0x2\n"});
    EXPECT_FALSE(logged("createMonikerDisplayName")) << logText();
}

TEST_F(ConnectToJvm, NativeModeFindsTheRunningObjectUnderItsUuid) {
    CountedUnknown jvm(braxmk::IID_IBraxoniaJvm2);
    GUID uuid{};
    ASSERT_EQ(CoCreateGuid(&uuid), S_OK);
    DWORD cookie = 0;
    ASSERT_EQ(RegisterActiveObject(&jvm, uuid, ACTIVEOBJECT_STRONG, &cookie), S_OK);
    ULONG registered = jvm.refs;
    writeFlag(key_.get(), zq::bridge::isNativeValue);
    writeText(key_.get(), zq::bridge::uuidValue, guidText(uuid));
    writeText(key_.get(), zq::bridge::objrefValue, "objref:never read:");

    EXPECT_EQ(connect(), &jvm);
    ASSERT_EQ(cached_, std::vector<IUnknown*>{&jvm});
    EXPECT_EQ(jvm.refs, registered + 1) << "one reference for the cache step";
    jvm.Release();
    expectInOrder({"connectToJvm: RegOpenKeyEx returned 0x0\n", "connectToJvm: JVM has been set up to run in native mode.\n",
                   "connectToJvm: RegQueryValueEx for inproc returned 0x2\n",
                   "connectToJvm: JVM has been set up to run out of proc.\n",
                   "connectToNativeOutOfProcJvm: RegQueryValueEx on uuid returned 0x0\n",
                   "connectToNativeOutOfProcJvm: GetActiveObject returned 0x0\n",
                   "connectToNativeOutOfProcJvm: QueryInterface returned 0x0\n"});
    EXPECT_FALSE(logged("objref")) << logText();

    // An object that is no JVM object is not taken, and the object reference is not tried.
    std::remove(log_.c_str());
    cached_.clear();
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    CountedUnknown stranger;  // no JVM object
    ASSERT_EQ(RegisterActiveObject(&stranger, uuid, ACTIVEOBJECT_STRONG, &cookie), S_OK);
    EXPECT_EQ(connect(), nullptr);
    EXPECT_EQ(cached_, std::vector<IUnknown*>{nullptr});
    expectInOrder({"connectToNativeOutOfProcJvm: QueryInterface returned 0x80004002\n"});
    EXPECT_FALSE(logged("objref")) << logText();
    EXPECT_EQ(RevokeActiveObject(cookie, nullptr), S_OK);
    EXPECT_EQ(stranger.refs, 1u);
    EXPECT_EQ(jvm.refs, 1u);
}

TEST_F(ConnectToJvm, NativeModeTriesTheObjrefOnlyWhenAUuidFindsNothing) {
    writeFlag(key_.get(), zq::bridge::isNativeValue);
    // No uuid: the object reference is not tried.
    writeText(key_.get(), zq::bridge::objrefValue, "objref:AAAA:");
    EXPECT_EQ(connect(), nullptr);
    expectInOrder({"connectToNativeOutOfProcJvm: RegQueryValueEx on uuid returned 0x2\n"});
    EXPECT_FALSE(logged("ConnectToNativeOutOfProcJvm2")) << logText();

    // A uuid with nothing running under it, then a text that is no GUID at all.
    for (const char* uuid : {"6c1f6a3e-0f7b-4c55-9d7e-1a2b3c4d5e6f", "not-a-guid"}) {
        SCOPED_TRACE(uuid);
        std::remove(log_.c_str());
        writeText(key_.get(), zq::bridge::uuidValue, uuid);
        EXPECT_EQ(connect(), nullptr);
        expectInOrder({"connectToNativeOutOfProcJvm: RegQueryValueEx on uuid returned 0x0\n",
                       "ConnectToNativeOutOfProcJvm2: RegQueryValueEx on objref returned 0x0\n",
                       "ConnectToNativeOutOfProcJvm2: CreateBindCtx returned 0x0\n",
                       "ConnectToNativeOutOfProcJvm2: Display name is objref:AAAA:\n",
                       "ConnectToNativeOutOfProcJvm2: Calling MkParseDisplayName\n",
                       "ConnectToNativeOutOfProcJvm2: MkParseDisplayName returned 0x8"});
    }
    EXPECT_TRUE(logged("connectToNativeOutOfProcJvm: uuid 'not-a-guid' is not a GUID\n")) << logText();

    // A uuid without a running object and no objref either.
    std::remove(log_.c_str());
    RegDeleteValueA(key_.get(), zq::bridge::objrefValue);
    EXPECT_EQ(connect(), nullptr);
    expectInOrder({"ConnectToNativeOutOfProcJvm2: RegQueryValueEx on objref returned 0x2\n"});
    EXPECT_FALSE(logged("CreateBindCtx")) << logText();
    EXPECT_EQ(cached_.size(), 4u);
}

// Wine has no objref moniker; Windows and the layer bind an objref of this process's object.
TEST_F(ConnectToJvm, TheObjrefFallbackBindsTheJvmObject) {
    if (runningUnderWine()) GTEST_SKIP() << "Wine implements no objref moniker";
    CountedUnknown jvm(braxmk::IID_IBraxoniaJvm2);
    IMoniker* moniker = nullptr;
    ASSERT_EQ(CreateObjrefMoniker(&jvm, &moniker), S_OK);
    LPOLESTR name = nullptr;
    IBindCtx* bc = nullptr;
    ASSERT_EQ(CreateBindCtx(0, &bc), S_OK);
    ASSERT_EQ(moniker->GetDisplayName(bc, nullptr, &name), S_OK);
    std::string objref;
    for (LPOLESTR c = name; *c != 0; ++c) objref += static_cast<char>(*c);
    CoTaskMemFree(name);
    bc->Release();
    moniker->Release();
    writeFlag(key_.get(), zq::bridge::isNativeValue);
    writeText(key_.get(), zq::bridge::uuidValue, "6c1f6a3e-0f7b-4c55-9d7e-1a2b3c4d5e6f");
    writeText(key_.get(), zq::bridge::objrefValue, objref);

    IUnknown* got = connect();
    EXPECT_EQ(got, &jvm);
    if (got != nullptr) got->Release();
    expectInOrder({"ConnectToNativeOutOfProcJvm2: Display name is " + objref + "\n",
                   "ConnectToNativeOutOfProcJvm2: MkParseDisplayName returned 0x0\n",
                   "ConnectToNativeOutOfProcJvm2: BindToObject returned 0x0\n"});
}

TEST_F(ConnectToJvm, InProcModeLoadsTheRegisteredJvmLibrary) {
    writeFlag(key_.get(), zq::bridge::isNativeValue);
    writeText(key_.get(), zq::bridge::inprocValue, ZQ_STAND_IN_JVM);
    writeFlag(key_.get(), zq::bridge::java2Value);
    IUnknown* const standInThunk = reinterpret_cast<IUnknown*>(0x1234);
    EXPECT_EQ(connect(), standInThunk);
    EXPECT_EQ(cached_, std::vector<IUnknown*>{standInThunk});
    expectInOrder({"connectToJvm: JVM has been set up to run in native mode.\n",
                   "connectToJvm: RegQueryValueEx for inproc returned 0x0\n",
                   "connectToJvm: JVM has been set up to run in proc.\n",
                   "connectToNativeInProcJvm: LoadLibrary on '" + std::string(ZQ_STAND_IN_JVM) + "' returned 0x",
                   "connectToNativeInProcJvm: Got thunk 0x1234 for JVM ZqConnectJvm\n"});

    // A library path too long for the mode's 260-byte read makes the JVM an out-of-process one.
    std::remove(log_.c_str());
    writeText(key_.get(), zq::bridge::inprocValue, std::string(260, 'p'));
    EXPECT_EQ(connect(), nullptr);
    expectInOrder({"connectToJvm: RegQueryValueEx for inproc returned 0xea\n",
                   "connectToJvm: JVM has been set up to run out of proc.\n",
                   "connectToNativeOutOfProcJvm: RegQueryValueEx on uuid returned 0x2\n"});
    std::remove(log_.c_str());
    braxmk::processJvm() = nullptr;  // else the JVM already made is joined, whatever the path
    std::string fits(259, 'p');
    writeText(key_.get(), zq::bridge::inprocValue, fits);
    EXPECT_EQ(connect(), nullptr);
    expectInOrder({"connectToJvm: JVM has been set up to run in proc.\n",
                   "connectToNativeInProcJvm: LoadLibrary on '" + fits + "' returned 0x0\n"});
}

}  // namespace
