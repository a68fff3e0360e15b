// Native mode with the real ole32 and its running object table (Windows build, under
// Wine): a second process stands in for the JVM. A client binds through the moniker, the
// reference is cached, the process is killed and started again and the next bind
// reconnects; with the process gone for good the bind starts the registered launch
// command and retries (the waits go through an injected clock).
#include "bind_fixture.h"

#include <zq_test/test_paths.h>

#include <memory>

#include "jvm_key_fixture.h"

namespace {

const GUID braxmkLibrary = {0x41C6FBA1, 0x17AE, 0x11D3, {0xB4, 0x81, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20}};

class NativeMode : public BindTest {
protected:
    void SetUp() override {
        BindTest::SetUp();
        braxmk::BindSteps& steps = braxmk::bindSteps();
        steps.connect = braxmk::connectToJvm;
        steps.launch = braxmk::launchJvm;
        // The clock: each wait is recorded and lasts a quarter of a second.
        steps.sleep = [this](DWORD milliseconds) {
            sleeps_.push_back(milliseconds);
            Sleep(250);
        };
        // IBraxoniaJvm2 crosses processes through its type library.
        std::basic_string<OLECHAR> library = wide(zqtest::deliverablePath("BraxMk.dll"));
        ITypeLib* lib = nullptr;
        ASSERT_EQ(LoadTypeLibEx(library.c_str(), REGKIND_REGISTER, &lib), S_OK);
        lib->Release();
        key_ = std::make_unique<JvmKey>(jvmName_.c_str());
        ASSERT_TRUE(key_->create());
        ASSERT_EQ(zq::bridge::writeFlag(key_->get(), zq::bridge::isNativeValue), ERROR_SUCCESS);
        classes_ = std::make_unique<RegisteredClasses>(jvmName_);
        stop_ = CreateEventA(nullptr, TRUE, FALSE, ("ZqStandInJvmStop-" + jvmName_).c_str());
    }
    void TearDown() override {
        SetEvent(stop_);  // every stand-in of this name ends
        for (HANDLE process : processes_) {
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
        CloseHandle(stop_);
        classes_.reset();
        BindTest::TearDown();
        key_.reset();
        UnRegisterTypeLib(braxmkLibrary, 1, 0, 0, SYS_WIN64);
    }

    std::string standInCommand() const { return zqtest::testProgramFolder() + "braxmk_stand_in_jvm_process.exe " + jvmName_; }

    // Starts a stand-in and waits until its JVM object is in the running object table.
    HANDLE startStandIn() {
        std::string previous = zq::bridge::readValue(key_->get(), zq::bridge::uuidValue).text;
        std::string command = standInCommand();
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        EXPECT_TRUE(CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                                   &process));
        CloseHandle(process.hThread);
        processes_.push_back(process.hProcess);
        for (int i = 0; i < 200; ++i) {
            if (zq::bridge::readValue(key_->get(), zq::bridge::uuidValue).text != previous) break;
            Sleep(50);
        }
        return process.hProcess;
    }
    void kill(HANDLE process) {
        TerminateProcess(process, 9);
        WaitForSingleObject(process, 10000);
    }
    // The client's way in: the system's parser, the JVM name as a ProgID.
    HRESULT clientBind(zq::ComPtr<IDispatch>& object) {
        std::basic_string<OLECHAR> name = wide(jvmName_ + ":orders.Order");
        std::remove(log_.c_str());
        return CoGetObject(name.c_str(), nullptr, IID_IDispatch, object.putVoid());
    }
    bool logged(const std::string& part) { return logText().find(part) != std::string::npos; }

    std::unique_ptr<JvmKey> key_;
    std::unique_ptr<RegisteredClasses> classes_;
    HANDLE stop_ = nullptr;
    std::vector<HANDLE> processes_;
};

TEST_F(NativeMode, CachedReconnectedAndLaunched) {
    HANDLE first = startStandIn();
    zq::ComPtr<IDispatch> object;
    ASSERT_EQ(clientBind(object), S_OK) << logText();
    UINT count = 7;
    EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK) << "a call into the other process";
    EXPECT_EQ(count, 0u);
    expectLinesInOrder({"BraxoniaMoniker:BindToObject: Getting the JVM", "BraxoniaMoniker:getJvmPtr: JVM pointer is 0x0",
                        "BraxoniaMoniker:connectToJvm: JVM has been set up to run in native mode.",
                        "BraxoniaMoniker:connectToNativeOutOfProcJvm: GetActiveObject returned 0x0",
                        "BraxoniaMoniker:connectToNativeOutOfProcJvm: QueryInterface returned 0x0",
                        "BraxoniaMoniker:setJvmPtr: returned pJvm2 is 0x"});
    EXPECT_NE(braxmk::cachedCookie(jvmName_), 0u);

    // Cached: no connection.
    ASSERT_EQ(clientBind(object), S_OK) << logText();
    expectLinesInOrder({"BraxoniaMoniker:getJvmPtr: Getting JVM pointer from GIT"});
    EXPECT_FALSE(logged("connectToJvm")) << logText();

    // The process went away and came back: the stale reference is dropped and the bind
    // connects again in the same call.
    kill(first);
    HANDLE second = startStandIn();
    ASSERT_EQ(clientBind(object), S_OK) << logText();
    expectLinesInOrder({"BraxoniaMoniker:getJvmPtr: Getting JVM pointer from GIT",
                        "BraxoniaMoniker:setJvmPtr: Input pJvm is 0x0",
                        "BraxoniaMoniker:setJvmPtr: RevokeInterfaceFromGlobal. cookie is 0x",
                        "BraxoniaMoniker:connectToNativeOutOfProcJvm: GetActiveObject returned 0x0",
                        "BraxoniaMoniker:setJvmPtr: returned pJvm2 is 0x"});
    EXPECT_TRUE(sleeps_.empty());

    // Gone for good: the launch command starts a new one and the retries find it.
    kill(second);
    ASSERT_EQ(zq::bridge::writeText(key_->get(), zq::bridge::jvmLaunchCommandValue, standInCommand()), ERROR_SUCCESS);
    ASSERT_EQ(clientBind(object), S_OK) << logText();
    expectLinesInOrder({"BraxoniaMoniker:getJvmPtr: Getting JVM pointer from GIT",
                        "BraxoniaMoniker:setJvmPtr: RevokeInterfaceFromGlobal. cookie is 0x",
                        "BraxoniaMoniker:ConnectToNativeOutOfProcJvm2: RegQueryValueEx on objref returned 0x2",
                        "BraxoniaMoniker:launchJvm: RegOpenKeyEx returned 0x0",
                        "BraxoniaMoniker:BindToObject: launchJvm returned 0x0",
                        "BraxoniaMoniker:connectToNativeOutOfProcJvm: GetActiveObject returned 0x0",
                        "BraxoniaMoniker:setJvmPtr: returned pJvm2 is 0x"});
    EXPECT_FALSE(sleeps_.empty());
    EXPECT_LE(sleeps_.size(), 10u);
    EXPECT_EQ(sleeps_, std::vector<DWORD>(sleeps_.size(), 1000));
    EXPECT_EQ(object->GetTypeInfoCount(&count), S_OK);
}

}  // namespace
