// A C++ COM client of Java classes registered by the binder tools, with nothing of Java in
// its own code: vmregistrarcli registers the in-process JVM "jvm1" (the JDK's libjvm.so,
// -Xcheck:jni among its options), then progidbinder registers a class, or typelibbinder's
// registration is replayed; the client creates each class by its ProgIDs and by its CLSID,
// the system loading BraxMk.dll from the class's InprocServer32 key, and calls it through
// IDispatch. BraxMk creates the JVM inside this process at the first creation and every
// later one joins it (one JVM per process: the cases run in this order).
#include <objbase.h>
#include <zq/bridge_registry.h>
#include <zq/com_ptr.h>
#include <zq/registry_key.h>
#include <zq_test/reg_file.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "java_client.h"

namespace {

using javaclient::args;
using javaclient::callText;
using javaclient::runTool;
using javaclient::wide;

const char jvmName[] = "jvm1";  // the JVM name typelibbinder's expected registration names
const char progId[] = "ZqE2E.Hello";
const std::string logPath = testing::TempDir() + "registered-classes-braxmk.log";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::string log() { return "BraxMk's log:\n" + readFile(logPath); }

CLSID clsidFrom(const std::string& text) {
    CLSID clsid = GUID_NULL;
    CLSIDFromString(wide(text).c_str(), &clsid);
    return clsid;
}

// The class a ProgID names, through the system's lookup; GUID_NULL when it names none.
CLSID classOf(const std::string& progId) {
    CLSID clsid = GUID_NULL;
    CLSIDFromProgID(wide(progId).c_str(), &clsid);
    return clsid;
}

// The class whose CLSIDs mapping is displayName, as BraxMk's class factory reads the
// mappings; "" when there is none.
std::string mappedClass(const std::string& displayName) {
    zq::UniqueHkey mappings;
    std::string path = std::string(zq::bridge::rootPath) + "\\" + zq::bridge::clsidsKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, mappings.put()) != ERROR_SUCCESS) return {};
    char name[256];
    for (DWORD i = 0; RegEnumKeyA(mappings.get(), i, name, sizeof name) == ERROR_SUCCESS; ++i) {
        char value[256] = {};
        LONG size = sizeof value - 1;
        if (RegQueryValueA(mappings.get(), name, value, &size) == ERROR_SUCCESS && displayName == value) return name;
    }
    return {};
}

// A new object of the class, as a script's CreateObject makes it.
HRESULT create(const CLSID& clsid, zq::ComPtr<IDispatch>& object) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid());
}

// A new object of the class greets: its Greet method's text.
std::string greetingOf(const CLSID& clsid, const char* method, const char* who) {
    zq::ComPtr<IDispatch> object;
    HRESULT hr = create(clsid, object);
    if (FAILED(hr)) {
        char text[48];
        std::snprintf(text, sizeof text, "CoCreateInstance failed 0x%08X", static_cast<unsigned>(hr));
        return text;
    }
    return callText(object.get(), method, args(who));
}

class RegisteredClasses : public testing::Test {
protected:
    // The JVM as an administrator registers it, once for the whole program, and BraxMk's
    // log, which tells a failure's story.
    static void SetUpTestSuite() {
        // The program's own registry file (the test's): an earlier run's keys go with it.
        const char* registry = std::getenv("ZQ_REGISTRY");
        ASSERT_NE(registry, nullptr) << "run by ctest, which gives the program a registry of its own";
        std::remove(registry);
        ASSERT_EQ(runTool("vmregistrarcli", {"/native", "/inproc", jvmName, "jvm=" + javaclient::jvmFolder(),
                                             "classpath=" + javaclient::classPath(), "-Xcheck:jni",
                                             "-Xrs"}),  // -Xrs: the JVM leaves this program's signals alone
                  0u);
        zq::UniqueHkey root;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, zq::bridge::rootPath, 0, KEY_ALL_ACCESS, root.put()), ERROR_SUCCESS);
        std::remove(logPath.c_str());
        zq::bridge::writeText(root.get(), zq::bridge::logFileValue, logPath);
    }
    void SetUp() override {
        // A single-threaded apartment, as script clients have.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override { CoUninitialize(); }
};

// progidbinder run as an administrator runs it: its class, created by the ProgID, the
// versioned ProgID and the CLSID of its CLSIDs mapping, greets; after /unregister the
// ProgID names nothing and the CLSID is no class any more.
TEST_F(RegisteredClasses, ProgIdBinderClassByProgIdAndClassId) {
    ASSERT_EQ(runTool("progidbinder", {progId, std::string(jvmName) + ":org.zq.Hello"}), 0u);
    CLSID byProgId = classOf(progId);
    ASSERT_NE(byProgId, GUID_NULL);
    CLSID mapped = clsidFrom(mappedClass(std::string(jvmName) + ":org.zq.Hello"));
    EXPECT_EQ(mapped, byProgId);
    EXPECT_EQ(classOf(std::string(progId) + ".1"), byProgId);

    EXPECT_EQ(greetingOf(byProgId, "Greet", "COM"), "Hello, COM") << log();
    EXPECT_EQ(greetingOf(mapped, "greet", "again"), "Hello, again");

    EXPECT_EQ(runTool("progidbinder", {"/unregister", progId}), 0u);
    EXPECT_EQ(classOf(progId), GUID_NULL);
    zq::ComPtr<IDispatch> none;
    EXPECT_EQ(create(mapped, none), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(none);
}

// typelibbinder's registration of the fixture library for jvm1 (the Greeter's Java class
// typed at its question), replayed with this machine's paths: both coclasses, created by
// their ProgIDs (library base name and coclass name, and the versioned ones) and by the
// CLSIDs the type library gives them, greet.
TEST_F(RegisteredClasses, TypeLibBinderClassesByProgIdAndClassId) {
    // The type library file is named by the class keys but never opened by a creation.
    const zqtest::RegFillIns paths = {{"{BRAXMK}", zqtest::deliverablePath("BraxMk.dll")},
                                      {"{TYPELIB}", testing::TempDir() + "zqbinder32.tlb"},
                                      {"{FOLDER}", testing::TempDir()}};
    ASSERT_EQ(zqtest::replayRegScript(zqtest::fillRegScript(readFile(ZQ_TYPELIBBINDER_SCRIPT), paths)), "");

    struct Row {
        const char* progId;
        const char* clsid;
        const char* greeting;
    };
    const Row rows[] = {
        {"zqbinder32.Hello", "{3C7B1E20-5A4D-4F61-8B2E-0D9C11E03202}", "Hello, COM"},
        {"zqbinder32.Greeter", "{3C7B1E20-5A4D-4F61-8B2E-0D9C11E03203}", "Greetings, COM!"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.progId);
        CLSID byProgId = classOf(row.progId);
        EXPECT_EQ(byProgId, clsidFrom(row.clsid));
        EXPECT_EQ(classOf(std::string(row.progId) + ".1"), byProgId);
        EXPECT_EQ(greetingOf(byProgId, "Greet", "COM"), row.greeting) << log();
        EXPECT_EQ(greetingOf(clsidFrom(row.clsid), "greet", "COM"), row.greeting);
    }
}

}  // namespace
