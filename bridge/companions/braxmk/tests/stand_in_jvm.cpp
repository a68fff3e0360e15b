// A stand-in for a JVM library: it records what BraxMk hands it (start arguments, the Java
// calls and their strings, attachments) and answers as the test tells it through
// standInJvmSet. The Java side is just enough JNI for the start-up class.
#define _JNI_IMPLEMENTATION_
#include <jni.h>

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <string>

#include "jdk11_init_args.h"

#ifdef _WIN32
#define STAND_IN_EXPORT extern "C" __declspec(dllexport)
#else
#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

// Guards answers, recorded, values and methods. It is not recursive, so no helper may call another
// that takes it while holding it; raise, for one, leaves the locking to make.
std::mutex lock;
std::map<std::string, std::string> answers;
std::string recorded;

// Returns a copy, so the text stays valid after the lock is let go. A name never set and one set
// to an empty text read alike, and both mean the default behaviour.
std::string answer(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    auto it = answers.find(name);
    return it == answers.end() ? std::string() : it->second;
}

void record(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock);
    recorded += line + "\n";
}

std::string hexText(unsigned long long value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llx", value);
    return text;
}

// Java values: classes, strings and throwables, each a text that lives until the process ends.
struct Value {
    std::string kind;
    std::string text;
};
// A deque, because emplace_back leaves earlier elements where they are: the handles given out are
// their addresses, and a vector would move them as it grows.
std::deque<Value> values;
jobject make(const char* kind, const std::string& text) {
    std::lock_guard<std::mutex> hold(lock);
    return reinterpret_cast<jobject>(&values.emplace_back(Value{kind, text}));
}
const std::string& textOf(jobject o) {
    static const std::string null = "<null>";
    return o != nullptr ? reinterpret_cast<Value*>(o)->text : null;
}

std::deque<std::string> methods;
jmethodID method(const std::string& name) {
    std::lock_guard<std::mutex> hold(lock);
    return reinterpret_cast<jmethodID>(&methods.emplace_back(name));
}
const std::string& nameOf(jmethodID m) { return *reinterpret_cast<std::string*>(m); }

// A Java exception belongs to one thread, but env is shared by all of them, so this state is kept
// per thread.
thread_local jthrowable pending = nullptr;
void raise(const std::string& text) { pending = static_cast<jthrowable>(make("Throwable", text)); }

const char startupClass[] = "com/orvik/braxonia/NativeInitInproc";

jclass JNICALL FindClass(JNIEnv*, const char* name) {
    record(std::string("FindClass ") + name);
    if (name == std::string(startupClass) && answer("class") == "missing") {
        raise(std::string("java.lang.NoClassDefFoundError: ") + name);
        return nullptr;
    }
    return static_cast<jclass>(make("Class", name));
}

// The answer "missing" holds the name of the one method to refuse. The id carries the bare method
// name, which is what the call lines record.
jmethodID JNICALL GetStaticMethodID(JNIEnv*, jclass owner, const char* name, const char* signature) {
    record(std::string("GetStaticMethodID ") + textOf(owner) + "." + name + " " + signature);
    if (answer("missing") == name) {
        raise(std::string("java.lang.NoSuchMethodError: ") + name);
        return nullptr;
    }
    return method(name);
}

// Here the id joins class and method, giving java/lang/Object.toString for the lookup that
// CallObjectMethodA recognises.
jmethodID JNICALL GetMethodID(JNIEnv*, jclass owner, const char* name, const char*) {
    return method(textOf(owner) + "." + name);
}

jstring JNICALL NewStringUTF(JNIEnv*, const char* text) { return static_cast<jstring>(make("String", text)); }

// The pointer goes straight into the stored value, hence no copy to report and nothing for
// ReleaseStringUTFChars to free.
const char* JNICALL GetStringUTFChars(JNIEnv*, jstring s, jboolean* copy) {
    if (copy != nullptr) *copy = JNI_FALSE;
    return textOf(s).c_str();
}
void JNICALL ReleaseStringUTFChars(JNIEnv*, jstring, const char*) {}

// Reads three object arguments, so the array must hold at least three. The call is recorded before
// the answer is looked at, so a failing one leaves its line too. With "init" set to "null" it
// returns null and nothing pending; with "throws", null and an exception; otherwise a string.
jobject JNICALL CallStaticObjectMethodA(JNIEnv*, jclass, jmethodID m, const jvalue* a) {
    record("call " + nameOf(m) + " " + textOf(a[0].l) + "|" + textOf(a[1].l) + "|" + textOf(a[2].l));
    if (answer("init") == "null") return nullptr;
    if (answer("init") == "throws") {
        raise("java.lang.IllegalStateException: init");
        return nullptr;
    }
    return make("String", "started");
}

jlong JNICALL CallStaticLongMethodA(JNIEnv*, jclass, jmethodID m, const jvalue* a) {
    record("call " + nameOf(m) + " " + textOf(a[0].l) + "|" + textOf(a[1].l));
    std::string thrown = answer("throws");
    if (!thrown.empty()) {
        raise(thrown);
        return 0;
    }
    std::string thunk = answer("thunk");
    // Base 0 lets the test write either form: 0x10 gives 16 and 10 gives 10. A thunk of 0 returns
    // zero with no exception pending.
    return thunk.empty() ? 0x1234 : std::strtoll(thunk.c_str(), nullptr, 0);
}

jobject JNICALL CallObjectMethodA(JNIEnv*, jobject target, jmethodID m, const jvalue*) {
    if (nameOf(m) == "java/lang/Object.toString") return make("String", textOf(target));
    return nullptr;
}

jthrowable JNICALL ExceptionOccurred(JNIEnv*) { return pending; }
jboolean JNICALL ExceptionCheck(JNIEnv*) { return pending != nullptr ? JNI_TRUE : JNI_FALSE; }
void JNICALL ExceptionClear(JNIEnv*) {
    if (pending != nullptr) record("ExceptionClear " + textOf(pending));
    pending = nullptr;
}

// Counts pushes less pops on this thread; a balanced caller brings it back to 0, which
// standInJvmOpenFrames reports when called on the same thread.
thread_local int frames = 0;
jint JNICALL PushLocalFrame(JNIEnv*, jint) {
    ++frames;
    return 0;
}
jobject JNICALL PopLocalFrame(JNIEnv*, jobject result) {
    --frames;
    return result;
}
void JNICALL DeleteLocalRef(JNIEnv*, jobject) {}

JNINativeInterface_ makeFunctions() {
    JNINativeInterface_ f{};
    f.FindClass = FindClass;
    f.GetStaticMethodID = GetStaticMethodID;
    f.GetMethodID = GetMethodID;
    f.NewStringUTF = NewStringUTF;
    f.GetStringUTFChars = GetStringUTFChars;
    f.ReleaseStringUTFChars = ReleaseStringUTFChars;
    f.CallStaticObjectMethodA = CallStaticObjectMethodA;
    f.CallStaticLongMethodA = CallStaticLongMethodA;
    f.CallObjectMethodA = CallObjectMethodA;
    f.ExceptionOccurred = ExceptionOccurred;
    f.ExceptionCheck = ExceptionCheck;
    f.ExceptionClear = ExceptionClear;
    f.PushLocalFrame = PushLocalFrame;
    f.PopLocalFrame = PopLocalFrame;
    f.DeleteLocalRef = DeleteLocalRef;
    return f;
}
const JNINativeInterface_ functions = makeFunctions();
JNIEnv env{&functions};

jint JNICALL AttachCurrentThread(JavaVM*, void** out, void*) {
    record("AttachCurrentThread");
    if (answer("attach") == "fails") return JNI_ERR;
    *out = &env;
    return JNI_OK;
}
jint JNICALL DetachCurrentThread(JavaVM*) {
    record("DetachCurrentThread");
    return JNI_OK;
}
// Each thread is reported as detached, even after AttachCurrentThread, so a caller that asks first
// is sent on to attach.
jint JNICALL GetEnv(JavaVM*, void**, jint) { return JNI_EDETACHED; }

JNIInvokeInterface_ makeInvoke() {
    JNIInvokeInterface_ f{};
    f.AttachCurrentThread = AttachCurrentThread;
    f.DetachCurrentThread = DetachCurrentThread;
    f.GetEnv = GetEnv;
    return f;
}
const JNIInvokeInterface_ invoke = makeInvoke();
JavaVM vm{&invoke};

// A JVM message through the start record's hook, as the JVM would print one.
jint message(jint(JNICALL* hook)(FILE*, const char*, va_list), const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    jint printed = hook(stderr, format, arguments);
    va_end(arguments);
    return printed;
}

}  // namespace

STAND_IN_EXPORT void standInJvmSet(const char* name, const char* value) {
    std::lock_guard<std::mutex> hold(lock);
    answers[name] = value;
}

// Clears the answers and the record only: a pending exception and the frame count live per thread
// and carry over.
STAND_IN_EXPORT void standInJvmReset() {
    std::lock_guard<std::mutex> hold(lock);
    answers.clear();
    recorded.clear();
}

// What the stand-in saw since the last reset; the text lives until the next call.
STAND_IN_EXPORT const char* standInJvmRecord() {
    static std::string copy;
    std::lock_guard<std::mutex> hold(lock);
    copy = recorded;
    return copy.c_str();
}

STAND_IN_EXPORT int standInJvmOpenFrames() { return frames; }

_JNI_IMPORT_OR_EXPORT_ jint JNICALL JNI_GetDefaultJavaVMInitArgs(void* arguments) {
    auto* args = static_cast<braxmk::Jdk11InitArgs*>(arguments);
    // The cast to unsigned keeps a negative version at eight digits: -1 gives 0xffffffff, where
    // sign extension would give sixteen.
    record("GetDefaultJavaVMInitArgs " + hexText(static_cast<unsigned>(args->version)));
    // The record gets a pointer into this string, so it must outlive the call; the next call
    // overwrites it.
    static std::string classpath;
    classpath = answer("defaultClasspath");
    args->classpath = answer("noDefaultClasspath") == "1" ? nullptr : classpath.data();
    args->nativeStackSize = 128 * 1024;
    return 0;
}

_JNI_IMPORT_OR_EXPORT_ jint JNICALL JNI_CreateJavaVM(JavaVM** jvm, void** out, void* arguments) {
    jint version = *static_cast<jint*>(arguments);
    record("CreateJavaVM " + hexText(static_cast<unsigned>(version)) + " on thread " +
           std::to_string(GetCurrentThreadId()));
    if (version == braxmk::jni12Version) {
        auto* args = static_cast<JavaVMInitArgs*>(arguments);
        record("ignoreUnrecognized " + std::to_string(args->ignoreUnrecognized));
        for (jint i = 0; i < args->nOptions; ++i) {
            record(std::string("option ") + args->options[i].optionString +
                   (args->options[i].extraInfo == nullptr ? "" : " with extra information"));
        }
    } else {
        auto* args = static_cast<braxmk::Jdk11InitArgs*>(arguments);
        record(std::string("classpath ") + (args->classpath != nullptr ? args->classpath : "<null>"));
        for (char** p = args->properties; p != nullptr && *p != nullptr; ++p) record(std::string("property ") + *p);
        record("nativeStackSize " + std::to_string(args->nativeStackSize));
        if (args->vfprintf != nullptr) {
            char hook[32];
            std::snprintf(hook, sizeof hook, "%p", reinterpret_cast<void*>(args->vfprintf));
            record(std::string("vfprintf ") + hook + " printed " +
                   std::to_string(message(args->vfprintf, "%s %d\n", "stand-in JVM message", 7)));
        }
    }
    std::string result = answer("createResult");
    if (!result.empty() && result != "0") return std::atoi(result.c_str());
    std::string delay = answer("createDelay");  // milliseconds, for binds that meet here
    if (!delay.empty()) Sleep(static_cast<DWORD>(std::atoi(delay.c_str())));
    *jvm = &vm;
    *out = answer("env") == "none" ? nullptr : &env;
    return JNI_OK;
}

#ifndef STAND_IN_WITHOUT_CREATED_VMS
_JNI_IMPORT_OR_EXPORT_ jint JNICALL JNI_GetCreatedJavaVMs(JavaVM** jvms, jsize capacity, jsize* count) {
    record("GetCreatedJavaVMs " + std::to_string(capacity));
    bool running = answer("created") == "1";
    *count = running ? 1 : 0;
    if (running) *jvms = &vm;
    return JNI_OK;
}
#endif
