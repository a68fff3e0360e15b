// A stand-in for a Java runtime's JVM library: it records what the launcher hands it (the
// JVM options, the classes, methods and strings it asks for, the arguments of main) into
// the file named by STUBJVM_LOG, and plays the Java side as the STUBJVM_* settings say.
// Built as the JVM library itself: the invocation functions are this library's exports.
#define _JNI_IMPLEMENTATION_
#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

namespace {

std::string setting(const char* name, const char* fallback = "") {
    const char* v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

// The file is opened and closed for each line, so what was recorded is on disk even if the process
// ends abruptly afterwards. Binary mode keeps the line ends as a bare \n on Windows too. Without a
// log path nothing is recorded.
void record(const std::string& line) {
    std::string path = setting("STUBJVM_LOG");
    if (path.empty()) return;
    if (FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fprintf(f, "%s\n", line.c_str());
        std::fclose(f);
    }
}

// Every Java value the stub hands out: a class, a string, an array or an object of a class.
struct Obj {
    std::string type;  // class name, or "String", "byte[]", "Object[]"
    // For a byte array this holds its bytes, and for a Throwable the exception's class name, a
    // colon and the message.
    std::string text;  // a string's or a class's text
    std::vector<jobject> elements;
};

// Every value lives until the process ends, as local references would in one native frame.
std::deque<Obj>& objects() {
    // A deque does not move its elements when it grows at the end. The handles given to the
    // launcher are the addresses of these elements, so a vector would leave them dangling.
    static std::deque<Obj> all;
    return all;
}
jobject make(std::string type, std::string text = "") {
    return reinterpret_cast<jobject>(&objects().emplace_back(Obj{std::move(type), std::move(text), {}}));
}
// The reverse of make. The handle is not checked, so only one that came from make may be passed
// and dereferenced.
Obj* obj(jobject o) { return reinterpret_cast<Obj*>(o); }

struct Method {
    std::string owner, name, signature;
};
// Each lookup adds a new entry, so two lookups of the same method give different IDs. The call
// functions below therefore tell methods apart by name, not by ID.
jmethodID method(jclass owner, const char* name, const char* signature) {
    static std::deque<Method> all;
    return reinterpret_cast<jmethodID>(&all.emplace_back(Method{obj(owner)->text, name, signature}));
}
Method* m(jmethodID id) { return reinterpret_cast<Method*>(id); }

// One pending exception for the whole process. A later raise replaces an earlier one.
jthrowable g_pending = nullptr;
void raise(const std::string& what) { g_pending = reinterpret_cast<jthrowable>(make("Throwable", what)); }

const std::string kMainClass = "zq/app/Main";
// The manifest setting is written with dots and JNI names use slashes, so zq.app.Main becomes
// zq/app/Main.
std::string mainClass() {
    std::string c = setting("STUBJVM_MANIFEST", "zq.app.Main");
    for (char& ch : c)
        if (ch == '.') ch = '/';
    return c;
}

// The request is recorded before the possible failure, so the log shows the lookup in both cases.
// As in a real JVM, a failed lookup returns null and leaves an exception pending.
jclass JNICALL FindClass(JNIEnv*, const char* name) {
    record(std::string("FindClass ") + name);
    if (name == mainClass() && setting("STUBJVM_CLASS") == "missing") {
        raise(std::string("java.lang.NoClassDefFoundError: ") + name);
        return nullptr;
    }
    return reinterpret_cast<jclass>(make("Class", name));
}
jboolean JNICALL ExceptionCheck(JNIEnv*) { return g_pending != nullptr; }
jthrowable JNICALL ExceptionOccurred(JNIEnv*) { return g_pending; }
void JNICALL ExceptionDescribe(JNIEnv*) {
    if (g_pending == nullptr) return;
    std::fprintf(stderr, "Exception in thread \"main\" %s\n", obj(g_pending)->text.c_str());
    record("ExceptionDescribe " + obj(g_pending)->text);
    // Describing an exception also clears it, as in JNI, so a later ExceptionCheck gives false
    // unless the launcher throws it again.
    g_pending = nullptr;
}
void JNICALL ExceptionClear(JNIEnv*) { g_pending = nullptr; }
jint JNICALL Throw(JNIEnv*, jthrowable t) {
    g_pending = t;
    return 0;
}
// A thrown value's text begins with its class name.
jboolean JNICALL IsInstanceOf(JNIEnv*, jobject o, jclass c) {
    // The class name is turned into dotted form and compared as a prefix:
    // java/lang/NoSuchMethodError matches "java.lang.NoSuchMethodError: main". Superclasses do not
    // match, so the same value is not an instance of java/lang/Throwable here.
    std::string name = obj(c)->text;
    for (char& ch : name)
        if (ch == '/') ch = '.';
    return obj(o)->text.rfind(name, 0) == 0;
}
void JNICALL DeleteLocalRef(JNIEnv*, jobject) {}

jmethodID JNICALL GetStaticMethodID(JNIEnv*, jclass c, const char* name, const char* sig) {
    // Only main of the main class can be made to fail. The mode missing gives null with nothing
    // pending, while the two throwing modes also leave an exception, each of a different class.
    // Every other lookup succeeds.
    if (obj(c)->text == mainClass() && std::strcmp(name, "main") == 0) {
        std::string mode = setting("STUBJVM_MAIN", "ok");
        if (mode == "missing") return nullptr;
        if (mode == "missing-throw") {
            raise("java.lang.NoSuchMethodError: main");
            return nullptr;
        }
        if (mode == "initializer-throws") {
            raise("java.lang.ExceptionInInitializerError: static block");
            return nullptr;
        }
    }
    return method(c, name, sig);
}
jmethodID JNICALL GetMethodID(JNIEnv*, jclass c, const char* name, const char* sig) { return method(c, name, sig); }
jclass JNICALL GetObjectClass(JNIEnv*, jobject o) { return reinterpret_cast<jclass>(make("Class", obj(o)->type)); }
jobject JNICALL ToReflectedMethod(JNIEnv*, jclass, jmethodID, jboolean isStatic) {
    // The text only notes the static flag; the modifiers come from the STUBJVM_MAIN setting, not
    // from this object.
    return make("java/lang/reflect/Method", isStatic ? "static" : "instance");
}

jstring JNICALL NewStringUTF(JNIEnv*, const char* text) { return reinterpret_cast<jstring>(make("String", text)); }
// Hands out the string's own buffer instead of a copy. It stays valid because values are never
// removed, and so the release function has nothing to do.
const char* JNICALL GetStringUTFChars(JNIEnv*, jstring s, jboolean* copy) {
    if (copy != nullptr) *copy = JNI_FALSE;
    return obj(s)->text.c_str();
}
void JNICALL ReleaseStringUTFChars(JNIEnv*, jstring, const char*) {}
jbyteArray JNICALL NewByteArray(JNIEnv*, jsize) { return reinterpret_cast<jbyteArray>(make("byte[]")); }
void JNICALL SetByteArrayRegion(JNIEnv*, jbyteArray a, jsize, jsize n, const jbyte* bytes) {
    // Replaces the whole content and does not use the start index, so an array must be filled in
    // one call.
    obj(a)->text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}
jobjectArray JNICALL NewObjectArray(JNIEnv*, jsize n, jclass, jobject) {
    jobject a = make("Object[]");
    // The elements start as null and the initial value is not used. runMain dereferences each
    // element, so all must be set before main is called.
    obj(a)->elements.resize(static_cast<size_t>(n));
    return reinterpret_cast<jobjectArray>(a);
}
void JNICALL SetObjectArrayElement(JNIEnv*, jobjectArray a, jsize i, jobject v) {
    // at throws for an index outside the array instead of writing past its end.
    obj(a)->elements.at(static_cast<size_t>(i)) = v;
}

// The C++ JNIEnv wrappers call the va_list forms; the launcher uses no others.
jobject JNICALL NewObjectV(JNIEnv*, jclass c, jmethodID, va_list args) {
    // Only the first constructor argument is read, and it must be an object from make. For a
    // String that is the byte array, whose bytes become the text unchanged; a charset argument
    // after it would have no effect.
    jobject arg = va_arg(args, jobject);
    const std::string& type = obj(c)->text;
    if (type == "java/lang/String") {
        record("String from bytes " + obj(arg)->text);
        return make("String", obj(arg)->text);
    }
    record("new " + type + " " + obj(arg)->text);
    return make(type, obj(arg)->text);
}

// Plays the walk from jar to main class: getManifest, getMainAttributes, then getValue. The
// setting none breaks it at the first step and nomain at the last, both with null and no
// exception. Any other setting is returned as the attribute's value, still with dots.
jobject JNICALL CallObjectMethodV(JNIEnv*, jobject, jmethodID id, va_list args) {
    const std::string& name = m(id)->name;
    const std::string manifest = setting("STUBJVM_MANIFEST", "zq.app.Main");
    if (name == "getManifest") return manifest == "none" ? nullptr : make("java/util/jar/Manifest");
    if (name == "getMainAttributes") return make("java/util/jar/Attributes");
    if (name == "getValue") {
        jobject key = va_arg(args, jobject);
        record("manifest attribute " + obj(key)->text);
        return manifest == "nomain" ? nullptr : make("String", manifest);
    }
    return nullptr;
}
void JNICALL CallVoidMethodV(JNIEnv*, jobject, jmethodID id, va_list) { record("call " + m(id)->name); }
// Public is 0x1 and static is 0x8, so the normal answer is 0x9; the setting private leaves out the
// public bit.
jint JNICALL CallIntMethodV(JNIEnv*, jobject, jmethodID, va_list) {
    // Method.getModifiers: public static, or only static for a non-public main.
    return setting("STUBJVM_MAIN", "ok") == "private" ? 0x8 : 0x9;
}

jobject JNICALL CallStaticObjectMethodV(JNIEnv*, jclass, jmethodID id, va_list) {
    // The answer is the same whichever property is asked for.
    if (m(id)->name == "getProperty") return make("String", setting("STUBJVM_ENCODING", "Cp1252"));
    return nullptr;
}

void runMain(jobjectArray args) {
    std::string line = "main " + mainClass();
    // Each argument gets its own brackets, so a and "b c" are logged as [a] [b c], and an empty
    // argument still shows as [].
    for (jobject a : obj(args)->elements) line += " [" + obj(a)->text + "]";
    record(line);
    std::string event = setting("STUBJVM_EVENT");
#ifdef _WIN32
    if (!event.empty()) {
        // This opens an existing event and never creates one, so missing means that nobody has
        // made it. The wait of 0 milliseconds only looks at the state and does not block.
        HANDLE h = OpenEventA(SYNCHRONIZE, FALSE, event.c_str());
        record(std::string("event at main: ") +
               (h == nullptr ? "missing" : WaitForSingleObject(h, 0) == WAIT_OBJECT_0 ? "set" : "unset"));
        if (h != nullptr) CloseHandle(h);
    }
#endif
    // The exception is only left pending, as after a JNI call that threw; the caller has to check
    // for it.
    if (setting("STUBJVM_MAIN") == "throw") raise("java.lang.IllegalStateException: from main");
    std::string exitCode = setting("STUBJVM_EXIT");
    // Ends the process from inside main, so the launcher never gets to DetachCurrentThread or
    // DestroyJavaVM.
    if (!exitCode.empty()) std::exit(std::atoi(exitCode.c_str()));
}

void JNICALL CallStaticVoidMethodV(JNIEnv*, jclass, jmethodID id, va_list args) {
    // The name print stands for the version output; every other static void method is taken to be
    // main.
    if (m(id)->name == "print") {
        std::fprintf(stderr, "java version \"stub\"\n");
        record("version printed");
        return;
    }
    runMain(va_arg(args, jobjectArray));
}

JNINativeInterface_ makeEnvTable() {
    // Entries not set below stay null, so a launcher that starts to use another JNI function
    // crashes in the stub until it is added here.
    JNINativeInterface_ t{};
    t.FindClass = FindClass;
    t.ExceptionCheck = ExceptionCheck;
    t.ExceptionOccurred = ExceptionOccurred;
    t.ExceptionDescribe = ExceptionDescribe;
    t.ExceptionClear = ExceptionClear;
    t.Throw = Throw;
    t.IsInstanceOf = IsInstanceOf;
    t.DeleteLocalRef = DeleteLocalRef;
    t.GetStaticMethodID = GetStaticMethodID;
    t.GetMethodID = GetMethodID;
    t.GetObjectClass = GetObjectClass;
    t.ToReflectedMethod = ToReflectedMethod;
    t.NewStringUTF = NewStringUTF;
    t.GetStringUTFChars = GetStringUTFChars;
    t.ReleaseStringUTFChars = ReleaseStringUTFChars;
    t.NewByteArray = NewByteArray;
    t.SetByteArrayRegion = SetByteArrayRegion;
    t.NewObjectArray = NewObjectArray;
    t.SetObjectArrayElement = SetObjectArrayElement;
    t.NewObjectV = NewObjectV;
    t.CallObjectMethodV = CallObjectMethodV;
    t.CallVoidMethodV = CallVoidMethodV;
    t.CallIntMethodV = CallIntMethodV;
    t.CallStaticObjectMethodV = CallStaticObjectMethodV;
    t.CallStaticVoidMethodV = CallStaticVoidMethodV;
    return t;
}
const JNINativeInterface_ g_envTable = makeEnvTable();
JNIEnv g_env{&g_envTable};

void signalsAfterMain() {
#ifndef _WIN32
    // The console handler installed after main must keep these from ending the process.
    if (setting("STUBJVM_SIGNALS") == "1") {
        // The global raise sends a signal, unlike the raise above, which sets g_pending. Both
        // signals end a process by default, so the next line is logged only if they are handled or
        // ignored.
        for (int s : {SIGINT, SIGHUP}) ::raise(s);
        record("survived signals");
    }
#endif
}

jint JNICALL DetachCurrentThread(JavaVM*) {
    record("DetachCurrentThread");
    // The call is recorded before the setting decides the result, so a failed detach is in the log
    // too.
    return setting("STUBJVM_DETACH") == "fail" ? JNI_ERR : JNI_OK;
}
jint JNICALL DestroyJavaVM(JavaVM*) {
    // The signals come first, so "survived signals" stands before "DestroyJavaVM" in the log.
    signalsAfterMain();
    record("DestroyJavaVM");
    return JNI_OK;
}
JNIInvokeInterface_ makeVmTable() {
    JNIInvokeInterface_ t{};
    t.DetachCurrentThread = DetachCurrentThread;
    t.DestroyJavaVM = DestroyJavaVM;
    return t;
}
const JNIInvokeInterface_ g_vmTable = makeVmTable();
JavaVM g_vm{&g_vmTable};

}  // namespace

// Records version, options, library search path and working folder in that order, and only then
// decides whether to fail, so a run with a failed start can still be checked through the log.
extern "C" JNIEXPORT jint JNICALL JNI_CreateJavaVM(JavaVM** vm, void** env, void* initArgs) {
    auto* args = static_cast<JavaVMInitArgs*>(initArgs);
    char head[128];
    // Version 0x00010002 without the ignore flag gives "create version=0x00010002
    // ignoreUnrecognized=0".
    std::snprintf(head, sizeof head, "create version=0x%08x ignoreUnrecognized=%d", static_cast<unsigned>(args->version),
                  args->ignoreUnrecognized);
    record(head);
    // Options are logged in the order given. Those that carry a pointer besides their text, such
    // as hooks, are marked with (extra).
    for (jint i = 0; i < args->nOptions; ++i)
        record(std::string("option ") + args->options[i].optionString +
               (args->options[i].extraInfo != nullptr ? " (extra)" : ""));
#ifdef _WIN32
    record("PATH " + setting("PATH"));
#else
    record("PATH " + setting("LD_LIBRARY_PATH"));
#endif
    record("cwd " + std::filesystem::current_path().string());
    // On failure the two output pointers are left untouched.
    if (setting("STUBJVM_CREATE") == "fail") return JNI_ERR;
    *vm = &g_vm;
    *env = &g_env;
    return JNI_OK;
}

#ifndef STUBJVM_WITHOUT_DEFAULT_ARGS
// Defining the macro builds a library that lacks this export, while the rest stays the same.
extern "C" JNIEXPORT jint JNICALL JNI_GetDefaultJavaVMInitArgs(void*) { return JNI_OK; }
#endif
