#include "inproc_jvm.h"

#include <zq/bridge_registry.h>
#include <zq/jni/local_frame.h>
#include <zq/jni/utf_chars.h>
#include <zq/module.h>
#include <zq/registry_key.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nativeinvoke/exports.h>
#include "log.h"
#include "module_state.h"

namespace braxmk {

namespace {

const char context[] = "BraxoniaMoniker:connectToNativeInProcJvm";
const char startupClass[] = "com/orvik/braxonia/NativeInitInproc";
const char libraryPathOption[] = "-Djava.library.path=";
// Registry value names are at most 16383 characters.
constexpr DWORD propertyNameBufferSize = 16384;

// The log prints pointers with %x, which takes an unsigned int, so a 64-bit pointer is shown by
// its low half only.
unsigned low32(const void* p) { return static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)); }
unsigned hex(LONG status) { return static_cast<unsigned>(status); }

// An absent value is logged with the system's text for its status and reads as empty.
std::string readLogged(HKEY key, const char* name) {
    zq::bridge::ReadResult value = zq::bridge::readValue(key, name);
    if (!value.ok()) {
        logFailure(context, static_cast<DWORD>(value.status));
    }
    writeLog(context, "RegQueryValueEx for %s returned 0x%x and value '%s'", name, hex(value.status),
             value.text.c_str());
    return value.text;
}

// The first call returns the size with the terminating null, the second the length without it: for
// a value of 6 characters they return 7 and 6, and the text is cut to 6. If the variable grew in
// between, the second call returns a size that no longer fits and the result is empty.
std::string environmentText(const char* name) {
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    if (size == 0) return {};
    std::string text(size, '\0');
    DWORD length = GetEnvironmentVariableA(name, text.data(), size);
    text.resize(length < size ? length : 0);
    return text;
}

// The new PATH text, or nothing when pathext is absent; false when PATH could not be set.
bool extendPath(HKEY jvmKey, std::optional<std::string>& newPath) {
    zq::bridge::ReadResult pathext = zq::bridge::readValue(jvmKey, zq::bridge::pathextValue);
    if (!pathext.ok()) {
        logFailure(context, static_cast<DWORD>(pathext.status));
    }
    writeLog(context, "RegQueryValueEx for pathext returned 0x%x and value '%s'", hex(pathext.status),
             pathext.text.c_str());
    // Leaving newPath unset tells buildJni12 that there was no pathext; a pathext that is present
    // but empty still sets it, to the unchanged PATH.
    if (!pathext.ok()) return true;
    std::string path = environmentText("PATH");
    // The separator goes in only between two non-empty parts, so neither an empty PATH nor an
    // empty pathext leaves an empty entry.
    if (!path.empty() && !pathext.text.empty()) path += pathListSeparator;
    path += pathext.text;
    if (!SetEnvironmentVariableA("PATH", path.c_str())) {
        logLastError(context);
        return false;
    }
    newPath = std::move(path);
    return true;
}

// A key that does not open gives an empty handle and no log line; both builders then go on without
// properties.
zq::UniqueHkey openProperties(HKEY jvmKey) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(jvmKey, zq::bridge::propertiesKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return zq::UniqueHkey();
    return zq::UniqueHkey(key);
}

// The start arguments of either kind, with the texts they point into.
struct StartArguments {
    // The records below hold raw pointers into these strings and vectors. Fill texts completely
    // before taking pointers, do not copy or move the struct afterwards, and keep it alive until
    // createJvm returns.
    std::vector<std::string> texts;
    std::vector<JavaVMOption> options;
    JavaVMInitArgs jni12{};
    std::string classpath;
    std::vector<char*> properties;
    Jdk11InitArgs jdk11{};
    // Points at jni12 or jdk11, whichever the builder filled; JNI_CreateJavaVM takes either as
    // void* and tells them apart by the version field.
    void* record = nullptr;
};

void buildJni12(HKEY jvmKey, const std::optional<std::string>& newPath, StartArguments& start) {
    zq::UniqueHkey properties = openProperties(jvmKey);
    if (properties) {
        start.texts = zq::bridge::readOptions(properties.get(), [](const char* name, const zq::bridge::ReadResult& r) {
            writeLog(context, "RegQueryValueEx for %s returned 0x%x and value '%s'", name, hex(r.status), r.text.c_str());
        });
    }
    // Without pathext there is no new PATH text: the option stays as stored.
    for (std::string& text : start.texts) {
        // The whole option is replaced, not just extended: with a new PATH of "A;B",
        // "-Djava.library.path=C" becomes "-Djava.library.path=A;B".
        if (newPath && text.find(libraryPathOption) != std::string::npos) text = libraryPathOption + *newPath;
    }
    // A separate loop, because the replacement above may move a string's buffer; pointers are
    // taken only after the last change.
    for (std::string& text : start.texts) start.options.push_back(JavaVMOption{text.data(), nullptr});
    start.jni12.version = jni12Version;
    start.jni12.nOptions = static_cast<jint>(start.options.size());
    start.jni12.options = start.options.empty() ? nullptr : start.options.data();
    // Lets the JVM start when it meets a non-standard option, such as an -X one, that it does not
    // know.
    start.jni12.ignoreUnrecognized = JNI_TRUE;
    start.record = &start.jni12;
}

void buildJdk11(HKEY jvmKey, GetDefaultJavaVMInitArgsFunction getDefaults, const std::string& classpath,
                StartArguments& start) {
    Jdk11InitArgs& args = start.jdk11;
    // The version has to be set before the defaults are asked for, since the JVM reads it to know
    // which record it is filling.
    args.version = jdk11Version;
    writeLog(context, "getDefaultJavaVMInitArgs returned 0x%x", hex(getDefaults(&args)));
    // The default class path belongs to the JVM library, so it is copied into a string of our own
    // that can grow. A default "a.zip" and a registered "b.jar" give "a.zip;b.jar".
    start.classpath = args.classpath != nullptr ? args.classpath : "";
    if (!classpath.empty()) {
        // A JVM without a default class path gets the value alone, not an empty first entry.
        if (!start.classpath.empty()) start.classpath += ';';
        start.classpath += classpath;
    }
    // Taken after the last append, which could have moved the buffer.
    args.classpath = start.classpath.data();
    writeLog(context, "Using classpath '%s'", args.classpath);
    args.vfprintf = jvmVfprintfHook;

    std::vector<std::pair<std::string, std::string>> named;
    if (zq::UniqueHkey properties = openProperties(jvmKey)) {
        std::vector<char> name(propertyNameBufferSize);
        for (DWORD i = 0;; ++i) {
            // The call overwrites length with the length of the name it found, so the full buffer
            // size has to be restored on each round.
            DWORD length = propertyNameBufferSize;
            LONG status = RegEnumValueA(properties.get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            writeLog(context, "RegEnumKeyEx for property returned 0x%x", hex(status));
            // Any status but success ends the loop, the normal one being that no more values are
            // left.
            if (status != ERROR_SUCCESS) break;
            zq::bridge::ReadResult value = zq::bridge::readValue(properties.get(), name.data());
            writeLog(context, "RegQueryValueEx for %s returned 0x%x", name.data(), hex(value.status));
            named.emplace_back(std::string(name.data(), length), value.text);
        }
    }
    // Registry enumeration promises no order; sorting by name gives the JVM the same property list
    // each time.
    std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, value] : named) start.texts.push_back(name + "=" + value);
    // The pointers are collected once texts has stopped growing, because a reallocation would
    // leave the earlier ones dangling.
    for (std::string& text : start.texts) start.properties.push_back(text.data());
    start.properties.push_back(nullptr);
    args.properties = start.properties.data();
    start.record = &args;
}

struct JvmLibrary {
    GetDefaultJavaVMInitArgsFunction getDefaults = nullptr;
    CreateJavaVMFunction create = nullptr;
    GetCreatedJavaVMsFunction getCreated = nullptr;
};

template <typename Fn>
bool lookUp(HMODULE library, const char* name, Fn& function) {
    function = zq::procAddress<Fn>(library, name);
    writeLog(context, "GetProcAddress for '%s' returned 0x%x", name, low32(reinterpret_cast<void*>(function)));
    if (function != nullptr) return true;
    // Still the error of GetProcAddress, because writeLog restores the thread's last error.
    logLastError(context);
    return false;
}

// The JVM library stays loaded for the life of the process.
bool loadJvmLibrary(const char* path, JvmLibrary& jvm) {
    HMODULE library = LoadLibraryA(path);
    writeLog(context, "LoadLibrary on '%s' returned 0x%x", path, low32(library));
    if (library == nullptr) {
        logLastError(context);
        return false;
    }
    // Stops at the first export that is missing, leaving the later pointers null; connect gives up
    // on false and uses none of them.
    return lookUp(library, "JNI_GetDefaultJavaVMInitArgs", jvm.getDefaults) &&
           lookUp(library, "JNI_CreateJavaVM", jvm.create) && lookUp(library, "JNI_GetCreatedJavaVMs", jvm.getCreated);
}

// The JVM is created on a thread of its own, which lives on afterwards.
bool createJvm(const JvmLibrary& jvm, void* arguments, JNIEnv*& env) {
    // A reference to the process's own pointer: the creating thread writes the new JVM straight
    // into it, and connect sees it there.
    JavaVM*& processPointer = processJvm();
    processPointer = nullptr;
    // Starts as a failure, so that only a result written by the creating thread can count as
    // success.
    jint result = static_cast<jint>(E_FAIL);
    zq::UniqueHandle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!done) {
        logLastError(context);
        return false;
    }
    CreateJvmBlock block{jvm.create, &processPointer, &env, arguments, &result, done.get()};
    zq::UniqueHandle thread(CreateThread(nullptr, 0, createJvmThreadProc, &block, 0, nullptr));
    if (!thread) {
        // Nothing would ever signal the event: fail instead of waiting.
        logLastError(context);
        writeLog(context, "Could not start the thread that creates the JVM");
        return false;
    }
    // The wait has no timeout because the block and the result live on this stack, and the
    // arguments and env in the caller's; returning early would leave the thread writing to dead
    // memory.
    WaitForSingleObject(done.get(), INFINITE);
    writeLog(context, "createJvm returned 0x%x, jvm 0x%x", hex(result), low32(processPointer));
    logJniError(context, result);
    // env belongs to the creating thread and serves here only as a sign of success. A JNIEnv is
    // valid on its own thread alone, so connect attaches the binding thread to get another.
    if (result != 0 || processPointer == nullptr || env == nullptr) {
        processPointer = nullptr;  // the next bind tries again
        return false;
    }
    return true;
}

// Clears what the failed call left pending; the text of what it threw, or "" without one.
std::string takeException(JNIEnv* env) {
    jthrowable thrown = env->ExceptionOccurred();
    if (thrown == nullptr) return {};
    // Has to come before the lookups below: JNI allows hardly any call while an exception is
    // pending.
    env->ExceptionClear();
    std::string text;
    jclass object = env->FindClass("java/lang/Object");
    // The method is looked up on Object, but the call is virtual, so the thrown class's own
    // toString runs.
    jmethodID toString = object != nullptr ? env->GetMethodID(object, "toString", "()Ljava/lang/String;") : nullptr;
    if (toString != nullptr) {
        auto string = static_cast<jstring>(env->CallObjectMethodA(thrown, toString, nullptr));
        zq::jni::UtfChars chars(env, env->ExceptionCheck() ? nullptr : string);
        if (chars) text = chars.c_str();
    }
    // FindClass, GetMethodID or toString itself may have thrown; the text is then empty, and
    // nothing stays pending for the caller.
    if (env->ExceptionCheck()) env->ExceptionClear();
    return text;
}

void dropException(JNIEnv* env) {
    if (env->ExceptionCheck()) env->ExceptionClear();
}

// Borrows the strings held by connect and must not outlive that call.
struct JavaSideTexts {
    const std::string& mainClassName;
    const char* jvmName;
    const std::string& stdoutFile;
};

// The start-up class and one of its static methods; null after logging the failure.
jmethodID startupMethod(JNIEnv* env, const char* name, const char* signature, const char* missing, jclass& startup) {
    startup = env->FindClass(startupClass);
    if (startup == nullptr || env->ExceptionCheck()) {
        dropException(env);
        writeLog(context, "Failed to load Braxonia for COM runtime classes");
        return nullptr;
    }
    jmethodID method = env->GetStaticMethodID(startup, name, signature);
    if (method == nullptr) {
        dropException(env);
        writeLog(context, "%s", missing);
    }
    return method;
}

// The start-up class's init, once per process.
bool callInit(JNIEnv* env, const JavaSideTexts& texts) {
    jclass startup = nullptr;
    jmethodID init = startupMethod(env, "init",
                                   "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;",
                                   "Failed to find standard init method in Braxonia for COM runtime classes", startup);
    if (init == nullptr) return false;
    jvalue arguments[3];
    arguments[0].l = env->NewStringUTF(texts.mainClassName.c_str());
    arguments[1].l = env->NewStringUTF(texts.jvmName);
    arguments[2].l = env->NewStringUTF(texts.stdoutFile.c_str());
    // A string that could not be created leaves an exception pending, and init is then not called.
    jobject result = env->ExceptionCheck() ? nullptr : env->CallStaticObjectMethodA(startup, init, arguments);
    // init has to return a non-null string; null counts as failure even without an exception. The
    // text itself is not used.
    if (result == nullptr || env->ExceptionCheck()) {
        dropException(env);
        writeLog(context, "Failed calling standard init method in Braxonia for COM runtime classes");
        return false;
    }
    return true;
}

// The JVM object the start-up class hands out, or null.
IUnknown* callGetThunk(JNIEnv* env, const JavaSideTexts& texts) {
    jclass startup = nullptr;
    jmethodID getThunk =
        startupMethod(env, "getThunkForJvm", "(Ljava/lang/String;Ljava/lang/String;)J",
                      "Failed find standard method (getJvmThunk) in Braxonia for COM runtime classes", startup);
    if (getThunk == nullptr) return nullptr;
    jvalue arguments[2];
    arguments[0].l = env->NewStringUTF(texts.mainClassName.c_str());
    arguments[1].l = env->NewStringUTF(texts.jvmName);
    jlong thunk = env->ExceptionCheck() ? 0 : env->CallStaticLongMethodA(startup, getThunk, arguments);
    writeLog(context, "Got thunk 0x%x for JVM %s", static_cast<unsigned>(thunk), texts.jvmName);
    // The exception is checked first, because a value returned while one is pending means nothing.
    // The jlong carries the object's address, and 0 means there is none.
    if (!env->ExceptionCheck() && thunk != 0) return reinterpret_cast<IUnknown*>(static_cast<intptr_t>(thunk));
    // Empty when the method returned 0 without throwing, so the line below then ends after the
    // colon.
    std::string text = takeException(env);
    writeLog(context, "Failed find get JVM %s: %s", texts.jvmName, text.c_str());
    return nullptr;
}

IUnknown* connect(HKEY jvmKey, const char* libraryPath, const char* jvmName) {
    std::optional<std::string> newPath;
    if (!extendPath(jvmKey, newPath)) return nullptr;
    std::string mainClassName = readLogged(jvmKey, zq::bridge::mainClassNameValue);
    std::string classpath = readLogged(jvmKey, zq::bridge::classpathValue);  // JDK 1.1 start only
    std::string stdoutFile = readLogged(jvmKey, zq::bridge::stdoutFileValue);
    JavaSideTexts texts{mainClassName, jvmName, stdoutFile};

    // Binds of two in-process names at once would otherwise both create a JVM, or one would
    // attach through the pointer the other is filling in, or ask for its JVM object before
    // init has started the bridge: joining, creating and init run one connection at a time.
    static std::mutex startup;
    std::unique_lock<std::mutex> starting(startup);
    JavaVM*& jvm = processJvm();
    bool callStartup = false;
    JNIEnv* env = nullptr;
    if (jvm != nullptr) {
        writeLog(context, "Attaching thread to existing JVM 0x%x", low32(jvm));
        env = attachThread(jvm);
        writeLog(context, "attachThread returned env 0x%x", low32(env));
        if (env == nullptr) {
            writeLog(context, "attachThread failed(2).");
            return nullptr;
        }
    } else {
        writeLog(context, "No existing JVM");
        JvmLibrary library;
        if (!loadJvmLibrary(libraryPath, library)) return nullptr;
        jsize count = 0;
        jint found = library.getCreated(&jvm, 1, &count);
        writeLog(context, "getCreatedJavaVMs returned 0x%x, jvm 0x%x and nr %d", hex(found), low32(jvm),
                 static_cast<int>(count));
        if (found != 0 || count < 1 || jvm == nullptr) {
            zq::bridge::ReadResult java2 = zq::bridge::readValue(jvmKey, zq::bridge::java2Value,
                                                                 zq::bridge::java2BufferSize);
            StartArguments start;
            if (!java2.ok()) {
                logFailure(context, static_cast<DWORD>(java2.status));
                writeLog(context, "Assume JDK 1.1");
                buildJdk11(jvmKey, library.getDefaults, classpath, start);
            } else {
                buildJni12(jvmKey, newPath, start);
            }
            JNIEnv* created = nullptr;
            if (!createJvm(library, start.record, created)) return nullptr;
        }
        callStartup = true;
        env = attachThread(jvm);
        if (env == nullptr) {
            writeLog(context, "attachThread failed(1).");
            return nullptr;
        }
    }
    IUnknown* object = nullptr;
    {
        // The binding thread may stay attached: its references go with this frame.
        zq::jni::LocalFrame frame(env, 16);
        bool started = !callStartup || callInit(env, texts);
        starting.unlock();
        if (started) object = callGetThunk(env, texts);
    }
    detachThread(jvm);
    return object;
}

}  // namespace

JavaVM*& processJvm() {
    static JavaVM* jvm = nullptr;
    return jvm;
}

DWORD WINAPI createJvmThreadProc(LPVOID parameter) {
    auto* block = static_cast<CreateJvmBlock*>(parameter);
    *block->result = block->create(block->jvm, reinterpret_cast<void**>(block->env), block->arguments);
    SetEvent(block->done);  // the block is gone once the caller wakes
    for (;;) Sleep(INFINITE);
}

jint JNICALL jvmVfprintfHook(FILE*, const char* format, va_list arguments) {
    return std::vfprintf(stdout, format, arguments);
}

// Codes -1 to -6 map to entries 0 to 5: -4 gives index 3, "not enough memory". Other codes, such
// as the E_FAIL that createJvm starts with, get the general line.
void logJniError(const char* context, jint code) {
    static const char* const texts[] = {"unknown error",      "thread detached from the VM", "JNI version error",
                                        "not enough memory", "VM already created",          "invalid arguments"};
    if (code == 0) return;
    if (code <= -1 && code >= -6) {
        writeLog(context, "%s", texts[-code - 1]);
    } else {
        writeLog(context, "Unknwon JNI Error");
    }
}

// Strings and vectors are built all along the way; running out of memory in them becomes a logged
// null here instead of an exception in the caller. Other exceptions pass through.
IUnknown* connectToNativeInProcJvm(HKEY jvmKey, const char* libraryPath, const char* jvmName) {
    try {
        return connect(jvmKey, libraryPath, jvmName);
    } catch (const std::bad_alloc&) {
        logFailure(context, ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
}

}  // namespace braxmk
