// A COM client of BraxMk.dll as the system loads it: BraxMk registered by its own
// DllRegisterServer, a JVM name and a Java class's CLSID in the registry, then
// CoCreateInstance of the CLSID and CoGetObject of a display name, each loading BraxMk.dll
// through its InprocServer32 key (the Linux layer's registry and loader in the Linux
// build, ole32 under Wine). The JVM is the in-process stand-in JVM library.
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/com_ptr.h>
#include <zq/module.h>
#include <zq/registry_key.h>
#include <zq_test/test_paths.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "fake_jvm.h"
#include "jvm_key_fixture.h"

namespace {

using zq::bridge::writeFlag;
using zq::bridge::writeText;

const char jvmName[] = "ZqDllClientJvm";
// {6A2B3C4D-5E6F-4701-8293-A4B5C6D7E8F9}
const CLSID javaClass = {0x6A2B3C4D, 0x5E6F, 0x4701, {0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}};
const char javaClassText[] = "{6A2B3C4D-5E6F-4701-8293-A4B5C6D7E8F9}";

using Entry = HRESULT(STDAPICALLTYPE*)();

HRESULT callExport(HMODULE module, const char* name) {
    Entry entry = zq::procAddress<Entry>(module, name);
    return entry != nullptr ? entry() : E_FAIL;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

class DllClient : public testing::Test {
protected:
    void SetUp() override {
        // A single-threaded apartment, as script clients have: the Java class's key names no
        // threading model (the tools write none), so COM creates it in the caller's apartment.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        log_ = testing::TempDir() + "braxmk-client-" + std::to_string(GetCurrentProcessId()) + ".log";
        std::remove(log_.c_str());
        // BraxMk reads its log setting when it is loaded.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, zq::bridge::rootPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  root_.put(), nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(writeText(root_.get(), zq::bridge::logFileValue, log_), ERROR_SUCCESS);
        module_ = LoadLibraryA(zqtest::deliverablePath("BraxMk.dll").c_str());
        ASSERT_NE(module_, nullptr);
        ASSERT_EQ(callExport(module_, "DllRegisterServer"), S_OK);

        // The JVM name as vmregistrarcli leaves it for an in-process JVM, and the class.
        ASSERT_TRUE(key_.create());
        writeFlag(key_.get(), zq::bridge::isNativeValue);
        writeText(key_.get(), zq::bridge::inprocValue, ZQ_STAND_IN_JVM);
        writeFlag(key_.get(), zq::bridge::java2Value);
        writeText(key_.get(), zq::bridge::mainClassNameValue, "zq.app.Main");
        ASSERT_EQ(zq::bridge::writeDefault(HKEY_CLASSES_ROOT, zq::bridge::jvmProgIdClsidPath(jvmName).c_str(),
                                           zq::bridge::monikerClsid),
                  ERROR_SUCCESS);
        std::string classKey = std::string("CLSID\\") + javaClassText;
        ASSERT_EQ(zq::bridge::writeDefault(HKEY_CLASSES_ROOT, (classKey + "\\InprocServer32").c_str(),
                                           zqtest::deliverablePath("BraxMk.dll")),
                  ERROR_SUCCESS);
        ASSERT_EQ(zq::bridge::writeDefault(HKEY_LOCAL_MACHINE, zq::bridge::clsidMappingPath(javaClassText).c_str(),
                                           std::string(jvmName) + ":orders.Order"),
                  ERROR_SUCCESS);

        // The stand-in JVM's start-up class hands out this JVM object, with a reference.
        standIn_ = LoadLibraryA(ZQ_STAND_IN_JVM);
        ASSERT_NE(standIn_, nullptr);
        auto set = zq::procAddress<void (*)(const char*, const char*)>(standIn_, "standInJvmSet");
        zq::procAddress<void (*)()>(standIn_, "standInJvmReset")();
        char thunk[32];
        std::snprintf(thunk, sizeof thunk, "%lld",
                      static_cast<long long>(reinterpret_cast<intptr_t>(static_cast<braxmk::IBraxoniaJvm2*>(&jvm_))));
        set("thunk", thunk);
        jvm_.AddRef();
    }
    void TearDown() override {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, zq::bridge::clsidMappingPath(javaClassText).c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, (std::string("CLSID\\") + javaClassText).c_str());
        RegDeleteTreeA(HKEY_CLASSES_ROOT, jvmName);
        key_.remove();
        if (module_ != nullptr) callExport(module_, "DllUnregisterServer");
        if (root_) RegDeleteValueA(root_.get(), zq::bridge::logFileValue);
        // BraxMk.dll stays loaded: the system may hold it, and its JVM reference table
        // keeps the JVM object until the process ends.
        CoUninitialize();
        std::remove(log_.c_str());
    }
    bool logged(const std::string& part) { return readFile(log_).find(part) != std::string::npos; }

    std::string log_;
    zq::UniqueHkey root_;
    HMODULE module_ = nullptr;
    HMODULE standIn_ = nullptr;
    JvmKey key_{jvmName};
    // BraxMk.dll's reference table keeps its registration until the process ends.
    FakeJvm& jvm_ = *new FakeJvm();
};

TEST_F(DllClient, ClassIdAndDisplayNameReachTheJavaClass) {
    zq::ComPtr<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(javaClass, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid()), S_OK)
        << readFile(log_);
    EXPECT_TRUE(object);
    EXPECT_TRUE(logged("BraxMk:DllGetClassObject: _Module.GetClassObject() returned CLASSNOTAVAILABLE (this is OK)"));
    EXPECT_TRUE(logged("BraxoniaClassFactory::setClsid: Display name is ZqDllClientJvm:orders.Order"));
    EXPECT_TRUE(logged("BraxoniaMoniker:connectToNativeInProcJvm: No existing JVM"));

    std::basic_string<OLECHAR> name = {'Z', 'q', 'D', 'l', 'l', 'C', 'l', 'i', 'e', 'n', 't', 'J', 'v', 'm', ':',
                                       'o', 'r', 'd', 'e', 'r', 's', '.', 'L', 'i', 'n', 'e'};
    zq::ComPtr<IDispatch> line;
    ASSERT_EQ(CoGetObject(name.c_str(), nullptr, IID_IDispatch, line.putVoid()), S_OK) << readFile(log_);
    EXPECT_TRUE(logged("BraxoniaMoniker:getJvmPtr: Getting JVM pointer from GIT"));
    EXPECT_EQ(jvm_.created, (std::vector<std::string>{"ZqDllClientJvm|orders.Order", "ZqDllClientJvm|orders.Line"}));

    // A name without a colon reaches the moniker too, and is refused there.
    std::basic_string<OLECHAR> noColon = {'B', 'r', 'a', 'x', 'M', 'k', '.', 'B', 'r', 'a', 'x', 'o', 'n', 'i', 'a',
                                          'M', 'o', 'n', 'i', 'k', 'e', 'r'};
    EXPECT_TRUE(FAILED(CoGetObject(noColon.c_str(), nullptr, IID_IDispatch, line.putVoid())));

    // BraxMk can go while none of its objects is held.
    EXPECT_EQ(callExport(module_, "DllCanUnloadNow"), S_OK);
    zq::ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(javaClass, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.putVoid()), S_OK);
    EXPECT_EQ(callExport(module_, "DllCanUnloadNow"), S_FALSE);
    factory.reset();
    EXPECT_EQ(callExport(module_, "DllCanUnloadNow"), S_OK);
}

}  // namespace
