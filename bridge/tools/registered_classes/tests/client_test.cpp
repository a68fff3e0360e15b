// A C++ COM client of Java classes registered by the binder tools, with nothing of Java in
// its own code: vmregistrarcli registers the in-process JVM "jvm1" (the JDK's libjvm.so,
// -Xcheck:jni among its options), then progidbinder registers a class, or typelibbinder's
// registration is replayed; the system's lookups find each class by its ProgIDs and by the
// CLSID the tool shows or the type library fixes.
#include <gtest/gtest.h>
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/bstr.h>
#include <zq/com_ptr.h>
#include <zq/utf8.h>
#include <zq/variant.h>
#include <zq_test/reg_file.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "process_runner.h"

namespace {

using zq::launcher::testing::ProcessResult;

const char jvmName[] = "jvm1";  // the JVM name typelibbinder's expected registration names
const char progId[] = "ZqE2E.Hello";

ProcessResult runHosted(const char* program, const std::vector<std::string>& arguments) {
    return zq::launcher::testing::runProcess(zqtest::deliverablePath(program), arguments, testing::TempDir());
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

std::basic_string<OLECHAR> wide(const std::string& text) { return std::basic_string<OLECHAR>(text.begin(), text.end()); }

std::string narrow(const OLECHAR* text) {
    return text != nullptr ? zq::utf16ToUtf8(text, std::char_traits<OLECHAR>::length(text)) : std::string();
}

std::string clsidText(const CLSID& clsid) {
    OLECHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return narrow(text);
}

CLSID clsidFrom(const std::string& text) {
    CLSID clsid = GUID_NULL;
    CLSIDFromString(wide(text).c_str(), &clsid);
    return clsid;
}

// The class identifier progidbinder's /list shows above a display name and ProgID lines
// ("\n{clsid}\n\tjvm:class\n\tprogid\n"); "" when it shows none.
std::string classListedAbove(const std::string& list, const std::string& lines) {
    size_t at = list.find("}\n\t" + lines + "\n");
    size_t open = at != std::string::npos ? list.rfind('{', at) : std::string::npos;
    return open != std::string::npos ? list.substr(open, at + 1 - open) : std::string();
}

// The class a ProgID names, through the system's lookup; GUID_NULL when it names none.
CLSID classOf(const std::string& progId) {
    CLSID clsid = GUID_NULL;
    CLSIDFromProgID(wide(progId).c_str(), &clsid);
    return clsid;
}

std::string hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// A new object of the class, as a script's CreateObject makes it.
HRESULT create(const CLSID& clsid, zq::ComPtr<IDispatch>& object) {
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid());
}

class RegisteredClasses : public testing::Test {
protected:
    // The JVM as an administrator registers it, once for the whole program.
    static void SetUpTestSuite() {
        // The program's own registry file (the test's): an earlier run's keys go with it.
        const char* registry = std::getenv("ZQ_REGISTRY");
        ASSERT_NE(registry, nullptr) << "run by ctest, which gives the program a registry of its own";
        std::remove(registry);
        ProcessResult registered = runHosted(
            "vmregistrarcli", {"/native", "/inproc", jvmName, std::string("jvm=") + ZQ_JVM_FOLDER,
                               std::string("classpath=") + ZQ_CLASS_PATH, "-Xcheck:jni",
                               "-Xrs"});  // -Xrs: the JVM leaves this program's signals alone
        ASSERT_EQ(registered.exitCode, 0u) << registered.out << registered.err;
        // BraxMk's log, read when it is loaded, tells a failure's story.
        HKEY root = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, zq::bridge::rootPath, 0, KEY_ALL_ACCESS, &root), ERROR_SUCCESS);
        std::remove(logPath().c_str());
        zq::bridge::writeText(root, zq::bridge::logFileValue, logPath());
        RegCloseKey(root);
    }
    static std::string logPath() { return testing::TempDir() + "registered-classes-braxmk.log"; }
    static std::string log() { return "BraxMk's log:\n" + readFile(logPath()); }
    void SetUp() override {
        // A single-threaded apartment, as script clients have.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }
    void TearDown() override { CoUninitialize(); }
};

// progidbinder run as the administrator runs it: its ProgID (and the versioned one) names
// the CLSID its /list shows; after /unregister the ProgID names nothing and the CLSID is no
// class any more.
TEST_F(RegisteredClasses, ProgIdBinderClassByProgIdAndClassId) {
    ProcessResult registered = runHosted("progidbinder", {progId, std::string(jvmName) + ":org.zq.Hello"});
    ASSERT_EQ(registered.exitCode, 0u) << registered.out << registered.err;
    ProcessResult listed = runHosted("progidbinder", {"/list"});
    ASSERT_EQ(listed.exitCode, 0u);
    std::string listedClass = classListedAbove(listed.out, std::string(jvmName) + ":org.zq.Hello\n\tZqE2E.Hello.1");
    CLSID byProgId = classOf("ZqE2E.Hello");
    ASSERT_NE(byProgId, GUID_NULL) << listed.out;
    CLSID listedId = clsidFrom(listedClass);
    EXPECT_EQ(clsidText(listedId), clsidText(byProgId)) << listed.out;
    EXPECT_EQ(classOf("ZqE2E.Hello.1"), byProgId);

    ProcessResult removed = runHosted("progidbinder", {"/unregister", progId});
    EXPECT_EQ(removed.exitCode, 0u) << removed.out;
    EXPECT_EQ(classOf("ZqE2E.Hello"), GUID_NULL);
    zq::ComPtr<IDispatch> none;
    EXPECT_EQ(hex(create(listedId, none)), hex(REGDB_E_CLASSNOTREG));
}

// typelibbinder's registration of the fixture library for jvm1 (the Greeter's Java class
// typed at its question), replayed with this machine's paths: both coclasses' ProgIDs
// (library base name and coclass name, and the versioned ones) name their CLSIDs.
TEST_F(RegisteredClasses, TypeLibBinderClassesByProgIdAndClassId) {
    const std::string braxmk = zqtest::deliverablePath("BraxMk.dll");
    // The type library file is named by the class keys but never opened by a creation.
    const zqtest::RegFillIns paths = {{"{BRAXMK}", braxmk},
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
        CLSID clsid = classOf(row.progId);
        EXPECT_EQ(clsidText(clsid), row.clsid);
        EXPECT_EQ(classOf(std::string(row.progId) + ".1"), clsid);
        EXPECT_EQ(clsidFrom(row.clsid), clsid);
    }
}

}  // namespace
