// A bind test: a fake JVM object behind scripted connection, launch and sleep steps, a
// JVM name of its own (the reference table lives as long as the process) and the log.
#pragma once

#include <gtest/gtest.h>
#include <objbase.h>
#include <windows.h>
#include <zq/bstr.h>
#include <zq/com_ptr.h>
#include <zq/com_server/object.h>

#include <atomic>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include <zq/bridge_registry.h>

#include "bind.h"
#include "get_class_object.h"
#include "fake_jvm.h"
#include "jvm_cache.h"
#include "log_fixture.h"
#include "module_state.h"
#include "moniker.h"

inline std::string hex(const void* p) {
    char text[20];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

inline std::basic_string<OLECHAR> wide(const std::string& text) {
    return std::basic_string<OLECHAR>(text.begin(), text.end());
}

// BraxMk's two classes where the system finds them (as it would through InprocServer32),
// and the JVM name as a ProgID of the moniker class; undone on destruction.
class RegisteredClasses {
public:
    explicit RegisteredClasses(const std::string& jvmName) : jvmName_(jvmName) {
        for (const CLSID* clsid : {&braxmk::CLSID_BraxoniaMoniker, &braxmk::CLSID_BraxoniaClassFactory}) {
            zq::ComPtr<IUnknown> classObject;
            EXPECT_EQ(braxmk::getClassObject(*clsid, IID_IUnknown, classObject.putVoid()), S_OK);
            DWORD cookie = 0;
            EXPECT_EQ(CoRegisterClassObject(*clsid, classObject.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                            &cookie),
                      S_OK);
            cookies_.push_back(cookie);
        }
        EXPECT_EQ(zq::bridge::writeDefault(HKEY_CLASSES_ROOT, zq::bridge::jvmProgIdClsidPath(jvmName).c_str(),
                                           zq::bridge::monikerClsid),
                  ERROR_SUCCESS);
    }
    ~RegisteredClasses() {
        revokeClassObjects();
        RegDeleteTreeA(HKEY_CLASSES_ROOT, jvmName_.c_str());
    }
    void revokeClassObjects() {
        for (DWORD cookie : cookies_) CoRevokeClassObject(cookie);
        cookies_.clear();
    }

private:
    std::string jvmName_;
    std::vector<DWORD> cookies_;
};

// Runs the bind on two threads of the multithreaded apartment at once; their results.
template <typename Bind>
std::vector<HRESULT> bindOnTwoThreads(Bind bind) {
    std::vector<HRESULT> results(2, E_FAIL);
    auto run = [&bind, &results](int i) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        results[i] = bind();
        CoUninitialize();
    };
    std::thread first(run, 0);
    std::thread second(run, 1);
    first.join();
    second.join();
    return results;
}

class BindTest : public LogFileTest {
protected:
    braxmk::LogClock clock() const override {
        return [] { return localTime(2027, 1, 4, 14, 30, 0); };
    }
    static constexpr char stamp[] = "01/04/27 14:30:00 ";

    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        static bool attached = false;  // the module's Global Interface Table, once
        if (!attached) braxmk::processAttach(GetModuleHandleA(nullptr));
        attached = true;
        LogFileTest::SetUp();
        static int next = 0;
        jvmName_ = "ZqBindJvm" + std::to_string(++next);
        braxmk::BindSteps& steps = braxmk::bindSteps();
        steps.connect = [this](const char*, const braxmk::SetJvmPtr& setJvmPtr) -> IUnknown* {
            int attempt = ++connects_;
            if (!reachable_ || attempt <= connectFailures_) return setJvmPtr(nullptr);
            jvm_.AddRef();
            return setJvmPtr(static_cast<braxmk::IBraxoniaJvm2*>(&jvm_));
        };
        steps.launch = [this](const char*) -> DWORD {
            ++launches_;
            return launchResult_;
        };
        steps.sleep = [this](DWORD milliseconds) { sleeps_.push_back(milliseconds); };
    }
    void TearDown() override {
        braxmk::setJvmPtr(jvmName_, nullptr);
        EXPECT_EQ(jvm_.refs, 1u) << "every reference to the JVM object given back";
        braxmk::bindSteps() = braxmk::BindSteps{};
        LogFileTest::TearDown();
        CoUninitialize();
    }

    // The moniker of "<jvm name>:<class>", as the system's parser leaves it.
    zq::ComPtr<braxmk::BraxoniaMoniker> parse(const std::string& javaClass) {
        auto moniker = zq::com::make<braxmk::BraxoniaMoniker>();
        std::basic_string<OLECHAR> name = wide(jvmName_ + ":" + javaClass);
        ULONG eaten = 0;
        zq::ComPtr<IMoniker> parsed;
        EXPECT_EQ(moniker->ParseDisplayName(nullptr, name.data(), &eaten, parsed.put()), S_OK);
        return moniker;
    }
    HRESULT bind(const std::string& javaClass, zq::ComPtr<IUnknown>& out, REFIID riid = IID_IDispatch) {
        return parse(javaClass)->BindToObject(nullptr, nullptr, riid, out.putVoid());
    }
    // Primes the table with the fake JVM object, as an earlier bind would have.
    void cacheJvm() {
        jvm_.AddRef();
        braxmk::IBraxoniaJvm2* cached = braxmk::setJvmPtr(jvmName_, static_cast<braxmk::IBraxoniaJvm2*>(&jvm_));
        ASSERT_NE(cached, nullptr);
        cached->Release();
        std::remove(log_.c_str());
    }
    void expectLinesInOrder(const std::vector<std::string>& lines) { LogFileTest::expectLinesInOrder(stamp, lines); }
    // The whole log, byte for byte.
    void expectLog(std::initializer_list<std::string> lines) {
        std::string expected;
        for (const std::string& line : lines) expected += stamp + line + "\n";
        EXPECT_EQ(logText(), expected);
    }

    FakeJvm jvm_;
    std::string jvmName_;
    std::atomic<int> connects_{0};
    int connectFailures_ = 0;  // connection attempts that find nothing before one succeeds
    bool reachable_ = true;
    DWORD launchResult_ = 0;
    int launches_ = 0;
    std::vector<DWORD> sleeps_;
};
