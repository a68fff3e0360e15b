// A C++ COM client of Java objects, end to end with the JDK's JVM: it registers two in-process
// JVM names with vmregistrarcli and a ProgID with progidbinder, sets BraxMk's log file and the
// first name's manual detach by hand, then reaches Java only through COM. BraxMk.dll comes
// from its InprocServer32 key and creates the JVM inside this process (-Xcheck:jni among its
// options). One JVM per process: the cases run in this order and build on each other.
#include <objbase.h>
#include <zq/bridge_registry.h>
#include <zq/com_ptr.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "java_client.h"

namespace {

using javaclient::args;
using javaclient::call;
using javaclient::callText;
using javaclient::wide;

// Of this process alone: builds of other work trees run the same program.
const std::string logPath =
    testing::TempDir() + "braxmk-java-client-" + std::to_string(GetCurrentProcessId()) + ".log";
const std::string pathext = "/zq/pathext/folder";

std::string logText() {
    std::ifstream in(logPath, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::string environmentPath() {
    char path[32768] = {};
    GetEnvironmentVariableA("PATH", path, sizeof path);
    return path;
}

HRESULT bind(const std::string& displayName, zq::ComPtr<IDispatch>& object) {
    return CoGetObject(wide(displayName).c_str(), nullptr, IID_IDispatch, object.putVoid());
}

int intOf(const zq::Variant& v) { return V_VT(v.get()) == VT_I4 ? V_I4(v.get()) : -1; }
int64_t longOf(const zq::Variant& v) { return V_VT(v.get()) == VT_I8 ? V_I8(v.get()) : -1; }

class JavaClient : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // A store of this run's own: nothing registered but what the tools write below.
        std::remove(std::getenv("ZQ_REGISTRY"));
        std::remove(logPath.c_str());
        pathBefore = environmentPath();
        const std::string jvm = "jvm=" + javaclient::jvmFolder();
        ASSERT_EQ(javaclient::runTool("vmregistrarcli",
                                      {"/native", "/inproc", "myjvm", jvm, "classpath=" + javaclient::classPath(),
                                       "pathext=" + pathext, "main=zq.app.Main", "-Xcheck:jni",
                                       "-Xrs", "-Dzq.headline=first"}),
                  0u);
        ASSERT_EQ(javaclient::runTool("vmregistrarcli", {"/native", "/inproc", "otherjvm", jvm,
                                                         "classpath=/zq/nowhere", "-Dzq.headline=second"}),
                  0u);
        ASSERT_EQ(javaclient::runTool("progidbinder", {"Zq.Headline", "myjvm:some.java.Class"}), 0u);
        // The settings the layout leaves to the administrator.
        HKEY root = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, zq::bridge::rootPath, 0, KEY_ALL_ACCESS, &root), ERROR_SUCCESS);
        zq::bridge::writeText(root, zq::bridge::logFileValue, logPath);
        RegCloseKey(root);
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, zq::bridge::jvmKeyPath("myjvm").c_str(), 0, KEY_ALL_ACCESS, &key),
                  ERROR_SUCCESS);
        zq::bridge::writeText(key, zq::bridge::manualDetachValue, "1");
        RegCloseKey(key);
        // As script clients run: the Java class's key names no threading model.
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    }

    static void TearDownTestSuite() { std::remove(logPath.c_str()); }

    static std::string pathBefore;
};

std::string JavaClient::pathBefore;

TEST_F(JavaClient, ADisplayNameCreatesTheJvmInThisProcessAndItsObjectAnswers) {
    zq::ComPtr<IBindCtx> context;
    ASSERT_EQ(CreateBindCtx(0, context.put()), S_OK);
    ULONG eaten = 0;
    zq::ComPtr<IMoniker> moniker;
    std::basic_string<OLECHAR> name = wide("myjvm:some.java.Class");
    ASSERT_EQ(MkParseDisplayName(context.get(), name.c_str(), &eaten, moniker.put()), S_OK);
    EXPECT_EQ(eaten, name.size());
    zq::ComPtr<IDispatch> object;
    ASSERT_EQ(moniker->BindToObject(context.get(), nullptr, IID_IDispatch, object.putVoid()), S_OK) << logText();
    const std::string inproc = "BraxoniaMoniker:connectToNativeInProcJvm: ";
    for (const char* line : {"No existing JVM\n", "createJvm returned 0x0, jvm 0x", "Got thunk 0x"}) {
        EXPECT_NE(logText().find(inproc + line), std::string::npos) << line << "\n" << logText();
    }

    // A method with arguments and a result, a property read and written.
    EXPECT_EQ(intOf(call(object.get(), "add", args(20, 22))), 42);
    EXPECT_EQ(callText(object.get(), "Repeat", args("ab", 3)), "ababab");
    EXPECT_EQ(callText(object.get(), "Name", {}, DISPATCH_PROPERTYGET), "unnamed");
    call(object.get(), "Name", args("orders"), DISPATCH_PROPERTYPUT);
    EXPECT_EQ(callText(object.get(), "name", {}, DISPATCH_PROPERTYGET), "orders");

    // A Java exception: DISP_E_EXCEPTION, the EXCEPINFO with the exception's class and message.
    javaclient::Outcome failed;
    javaclient::invoke(object.get(), "fail", DISPATCH_METHOD, args("out of stock"), &failed);
    EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(failed.exception.scode, E_FAIL);
    EXPECT_EQ(javaclient::narrow(failed.exception.bstrSource), "java.lang.IllegalStateException");
    EXPECT_EQ(javaclient::narrow(failed.exception.bstrDescription), "out of stock");
    // Names the object lacks, and a call with too few arguments.
    javaclient::Outcome unknown;
    javaclient::invoke(object.get(), "noSuchMember", DISPATCH_METHOD, {}, &unknown);
    EXPECT_EQ(unknown.hr, DISP_E_UNKNOWNNAME);
    javaclient::Outcome tooFew;
    javaclient::invoke(object.get(), "add", DISPATCH_METHOD, args(1), &tooFew);
    EXPECT_EQ(tooFew.hr, DISP_E_EXCEPTION);
    EXPECT_EQ(tooFew.exception.scode, DISP_E_BADPARAMCOUNT);

    // CoGetObject: the JVM object now comes from the reference table; each bind a new object.
    zq::ComPtr<IDispatch> second;
    ASSERT_EQ(bind("myjvm:some.java.Class", second), S_OK) << logText();
    EXPECT_NE(logText().find("BraxoniaMoniker:getJvmPtr: Getting JVM pointer from GIT"), std::string::npos);
    EXPECT_EQ(callText(second.get(), "Name", {}, DISPATCH_PROPERTYGET), "unnamed");
    EXPECT_EQ(intOf(call(second.get(), "Created", {}, DISPATCH_PROPERTYGET)), 2);

    // A class the JVM does not have: the JVM object's own failure, through the cached path.
    zq::ComPtr<IDispatch> none;
    EXPECT_EQ(bind("myjvm:no.such.Class", none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_FALSE(none);
}

TEST_F(JavaClient, AJavaImplementedClassIdCreatesTheJavaClass) {
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(wide("Zq.Headline").c_str(), &clsid), S_OK);
    zq::ComPtr<IDispatch> object;
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, object.putVoid()), S_OK)
        << logText();
    EXPECT_NE(logText().find("BraxMk:DllGetClassObject: _Module.GetClassObject() returned CLASSNOTAVAILABLE (this is OK)"),
              std::string::npos);
    EXPECT_NE(logText().find("BraxoniaClassFactory::setClsid: Display name is myjvm:some.java.Class"),
              std::string::npos);
    EXPECT_EQ(intOf(call(object.get(), "add", args(2, 3))), 5);
    EXPECT_EQ(intOf(call(object.get(), "Created", {}, DISPATCH_PROPERTYGET)), 3);
}

TEST_F(JavaClient, ASecondJvmNameJoinsTheJvmWithTheFirstNamesSettings) {
    // The first bind of the name connects afresh: the Java side's failure is MK_E_NOOBJECT.
    zq::ComPtr<IDispatch> object;
    EXPECT_EQ(bind("otherjvm:no.such.Class", object), MK_E_NOOBJECT);
    std::string log = logText();
    EXPECT_NE(log.find("BraxoniaMoniker:connectToNativeInProcJvm: Attaching thread to existing JVM 0x"),
              std::string::npos)
        << log;
    EXPECT_EQ(occurrences(log, "No existing JVM"), 1u) << log;
    EXPECT_NE(log.find("BraxoniaMoniker:BindToObject: launchJvm Failed. NOOBJECT 2"), std::string::npos) << log;
    // The JVM object stays cached for the name.
    ASSERT_EQ(bind("otherjvm:some.java.Class", object), S_OK) << logText();
    EXPECT_EQ(occurrences(logText(), "Attaching thread to existing JVM"), 1u);
    // The same JVM: its objects of the class count on.
    EXPECT_EQ(intOf(call(object.get(), "Created", {}, DISPATCH_PROPERTYGET)), 4);

    // What the JVM was started with: the first name's options and class path, and the
    // library path as the process's PATH: as it was, BraxMk's folder (added when it was
    // loaded), the first name's pathext. The bridge's Java side found nativeinvoke by it.
    EXPECT_EQ(callText(object.get(), "systemProperty", args("zq.headline")), "first");
    std::string options = callText(object.get(), "jvmOptions");
    for (const char* option : {"-Xcheck:jni", "-Xrs", "-Dzq.headline=first"}) {
        EXPECT_NE(options.find(option), std::string::npos) << option << " in " << options;
    }
    EXPECT_EQ(callText(object.get(), "systemProperty", args("java.class.path")), javaclient::classPath());
    std::string newPath = pathBefore + ":" + javaclient::hostedFolder() + ":" + pathext;
    EXPECT_EQ(callText(object.get(), "systemProperty", args("java.library.path")), newPath);
    EXPECT_EQ(environmentPath(), newPath);
}

TEST_F(JavaClient, TheDetachClassDetachesTheCallingThread) {
    zq::ComPtr<IDispatch> object;
    ASSERT_EQ(bind("myjvm:some.java.Class", object), S_OK) << logText();
    int64_t before = longOf(call(object.get(), "CallerThread", {}, DISPATCH_PROPERTYGET));
    ASSERT_GT(before, 0);
    // Attached threads stay attached between calls: the same Java thread answers.
    EXPECT_EQ(longOf(call(object.get(), "CallerThread", {}, DISPATCH_PROPERTYGET)), before);

    zq::ComPtr<IDispatch> jvm;
    ASSERT_EQ(bind("myjvm:BraxoniaDetachFromJVM", jvm), S_OK) << logText();
    EXPECT_EQ(callText(jvm.get(), "JvmName", {}, DISPATCH_PROPERTYGET), "myjvm");  // the JVM object itself
    // What BraxMk asked the JVM object: one reference when it cached it, then every new object.
    std::string calls = callText(jvm.get(), "Calls", {}, DISPATCH_PROPERTYGET);
    std::string getRef = "getRef myjvm|" + javaclient::hostedFolder() + "/BraxMk.dll|BraxMK DllGetClassObject 64.00|";
    EXPECT_EQ(calls.rfind(getRef, 0), 0u) << calls;
    EXPECT_EQ(occurrences(calls, "getRef "), 2u) << calls;  // and once for otherjvm's own JVM object
    EXPECT_EQ(occurrences(calls, "newInstance myjvm|some.java.Class"), 4u) << calls;
    EXPECT_EQ(occurrences(calls, "newInstance otherjvm|no.such.Class"), 1u) << calls;
    EXPECT_EQ(intOf(call(object.get(), "Created", {}, DISPATCH_PROPERTYGET)), 5);  // and no new Java object

    // The Java thread that stood for this thread has ended; the next call attached a new one.
    int64_t after = longOf(call(object.get(), "CallerThread", {}, DISPATCH_PROPERTYGET));
    EXPECT_GT(after, 0);
    EXPECT_NE(after, before);
    zq::Variant alive = call(object.get(), "threadAlive", args(before));
    ASSERT_EQ(V_VT(alive.get()), VT_BOOL);
    EXPECT_EQ(V_BOOL(alive.get()), VARIANT_FALSE);
}

}  // namespace
