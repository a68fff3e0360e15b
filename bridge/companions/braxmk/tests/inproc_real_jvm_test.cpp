// The in-process JVM host with the real JVM: the JVM key of this program's registry names
// the JDK's libjvm.so, the options carry -Xcheck:jni, and the start-up class is the Java
// stand-in, whose JVM object is a thunk of nativeinvoke. One JVM per process: the cases
// run in this order.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/jni/local_frame.h>
#include <zq/jni/utf_chars.h>

#include <string>

#include <nativeinvoke/exports.h>
#include "inproc_jvm.h"
#include "log_fixture.h"
#include "module_state.h"

namespace {

using zq::bridge::writeText;

// Connects to a JVM inside the test process and checks both sides of the connection: the log and
// PATH on the native side, static fields of the start-up class on the Java side. The suite set-up
// writes one registry key that the tests share, connect() hands it over, and javaSide() then
// attaches the thread to read the counters. The JVM, its counters and the changed PATH outlive a
// test, so later tests expect totals that include the calls of earlier ones.
const char testKeyPath[] = "Software\\ZqTests\\BraxMkInprocRealJvm";
const char context[] = "01/02/26 21:05:07 BraxoniaMoniker:connectToNativeInProcJvm: ";
const IID iidBraxoniaJvm2 = {0x652F3880, 0x2C14, 0x11D4, {0xB7, 0x5F, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20}};

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The buffer has room for 32767 characters and a terminator, the most a Windows variable can hold.
// Its zeros make an unset PATH read as empty text.
std::string environmentPath() {
    char path[32768] = {};
    GetEnvironmentVariableA("PATH", path, sizeof path);
    return path;
}

// What the Java stand-in counted, read on this thread.
struct JavaSide {
    int initCalls = 0;
    int thunkCalls = 0;
    std::string initArguments, thunkArguments, libraryPath;
};

// The characters are copied into the returned string before chars is destroyed. The field must
// exist in the class, as its ID goes straight into the next JNI call.
std::string staticText(JNIEnv* env, jclass cls, const char* name) {
    jfieldID field = env->GetStaticFieldID(cls, name, "Ljava/lang/String;");
    auto text = static_cast<jstring>(env->GetStaticObjectField(cls, field));
    zq::jni::UtfChars chars(env, text);
    return chars ? chars.c_str() : "<null>";
}

// Attaches for the reading and detaches again. When that fails, the caller gets zero counts and
// empty texts after a recorded failure; ADD_FAILURE is used because gtest's fatal assertions need
// a void function.
JavaSide javaSide() {
    JavaSide seen;
    JavaVM* jvm = braxmk::processJvm();
    JNIEnv* env = jvm != nullptr ? attachThread(jvm) : nullptr;
    if (env == nullptr) {
        ADD_FAILURE() << "no JVM to attach to";
        return seen;
    }
    {
        // The block around the frame ends before detachThread, because the frame's clean-up still
        // needs an env of an attached thread.
        zq::jni::LocalFrame frame(env, 16);
        // With no Java caller on the stack, FindClass searches the system class loader, so the jar
        // must be on the java.class.path given in option0.
        jclass cls = env->FindClass("com/orvik/braxonia/NativeInitInproc");
        if (cls == nullptr) {
            // The failed lookup left an exception pending; it is printed for the test output and
            // cleared before the thread detaches.
            env->ExceptionDescribe();
            env->ExceptionClear();
            ADD_FAILURE() << "no start-up class";
        } else {
            seen.initCalls = env->GetStaticIntField(cls, env->GetStaticFieldID(cls, "initCalls", "I"));
            seen.thunkCalls = env->GetStaticIntField(cls, env->GetStaticFieldID(cls, "thunkCalls", "I"));
            seen.initArguments = staticText(env, cls, "initArguments");
            seen.thunkArguments = staticText(env, cls, "thunkArguments");
            seen.libraryPath = staticText(env, cls, "libraryPath");
        }
    }
    detachThread(jvm);
    return seen;
}

class RealJvm : public LogFileTest {
protected:
    braxmk::LogClock clock() const override {
        return [] { return localTime(2026, 1, 2, 21, 5, 7); };
    }
    // Deletes the key first, so that values of an aborted run cannot remain. The handle stays open
    // until TearDownTestSuite, since every connect() passes it on.
    static void SetUpTestSuite() {
        RegDeleteTreeA(HKEY_CURRENT_USER, testKeyPath);
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, testKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        zq::bridge::writeFlag(key, zq::bridge::java2Value);
        writeText(key, zq::bridge::mainClassNameValue, "zq.app.Main");
        writeText(key, zq::bridge::pathextValue, ZQ_OUTPUT_DIR);
        HKEY properties = nullptr;
        ASSERT_EQ(RegCreateKeyExA(key, zq::bridge::propertiesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &properties,
                                  nullptr),
                  ERROR_SUCCESS);
        writeText(properties, "option0", std::string("-Djava.class.path=") + ZQ_BRAXONIA_JAR);
        writeText(properties, "option1", "-Xcheck:jni");
        // This folder must not survive: the first test expects the Java side to report PATH with
        // ZQ_OUTPUT_DIR appended instead.
        writeText(properties, "option2", "-Djava.library.path=/zq/old/folder");
        writeText(properties, "option3", "-Xrs");  // the JVM leaves this program's signals alone
        RegCloseKey(properties);
    }
    static void TearDownTestSuite() {
        RegCloseKey(key);
        RegDeleteTreeA(HKEY_CURRENT_USER, testKeyPath);
    }
    // A non-null result carries one reference, which the calling test has to release.
    IUnknown* connect(const char* jvmName) {
        return braxmk::connectToNativeInProcJvm(key, ZQ_JVM_LIBRARY, jvmName);
    }

    static HKEY key;
};

HKEY RealJvm::key = nullptr;

TEST_F(RealJvm, FirstConnectionCreatesTheJvmAndCallsInitOnce) {
    // Read before connecting, because the connection changes PATH for the whole process.
    std::string pathBefore = environmentPath();
    IUnknown* object = connect("jvm1");
    ASSERT_NE(object, nullptr) << logText();
    std::string newPath = pathBefore + braxmk::pathListSeparator + ZQ_OUTPUT_DIR;
    EXPECT_EQ(environmentPath(), newPath);
    JavaSide seen = javaSide();
    EXPECT_EQ(seen.initCalls, 1);
    EXPECT_EQ(seen.initArguments, "zq.app.Main|jvm1|");
    EXPECT_EQ(seen.thunkCalls, 1);
    EXPECT_EQ(seen.thunkArguments, "zq.app.Main|jvm1");
    EXPECT_EQ(seen.libraryPath, newPath);
    for (const char* line : {"No existing JVM\n", "getCreatedJavaVMs returned 0x0, jvm 0x0 and nr 0\n",
                             "createJvm returned 0x0, jvm 0x", "Got thunk 0x"}) {
        EXPECT_TRUE(contains(logText(), context + std::string(line))) << line << "\n" << logText();
    }

    // The JVM object answers as the Java side counts: one reference from getThunkForJvm.
    IUnknown* unknown = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, object);
    IUnknown* jvm2 = nullptr;
    EXPECT_EQ(object->QueryInterface(iidBraxoniaJvm2, reinterpret_cast<void**>(&jvm2)), S_OK);
    EXPECT_EQ(jvm2, object);
    // Starts non-null, so that the null afterwards proves the refused query wrote it.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    // The connection gave 1, the two successful queries made it 3, and the refused one added
    // nothing. AddRef therefore gives 4, and four releases end at 0.
    EXPECT_EQ(object->AddRef(), 4u);
    EXPECT_EQ(object->Release(), 3u);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
}

TEST_F(RealJvm, LaterConnectionsOnlyAttach) {
    // Needs the JVM of the previous test, which is still there although that test released its
    // object down to 0.
    ASSERT_NE(braxmk::processJvm(), nullptr);
    IUnknown* object = connect("jvm2");
    ASSERT_NE(object, nullptr) << logText();
    JavaSide seen = javaSide();
    EXPECT_EQ(seen.initCalls, 1);
    EXPECT_EQ(seen.thunkCalls, 2);
    EXPECT_EQ(seen.thunkArguments, "zq.app.Main|jvm2");
    EXPECT_TRUE(contains(logText(), std::string(context) + "Attaching thread to existing JVM 0x")) << logText();
    // The fixture starts each test with a new log, so this looks at the second connection alone.
    EXPECT_FALSE(contains(logText(), "No existing JVM")) << logText();
    EXPECT_EQ(object->Release(), 0u);
}

TEST_F(RealJvm, AJavaExceptionEndsTheConnectionWithItsText) {
    EXPECT_EQ(connect("refused"), nullptr);
    EXPECT_TRUE(contains(logText(), std::string(context) +
                                        "Failed find get JVM refused: java.lang.IllegalArgumentException: "
                                        "no JVM object for refused\n"))
        << logText();
    // Nothing stays pending on this thread: the next connection works.
    IUnknown* object = connect("jvm3");
    ASSERT_NE(object, nullptr) << logText();
    EXPECT_EQ(object->Release(), 0u);
    // The refused call was counted before it threw: jvm1, jvm2, refused and jvm3 make 4.
    EXPECT_EQ(javaSide().thunkCalls, 4);
}

}  // namespace
