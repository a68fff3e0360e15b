// Test natives of zq.braxonia.RuntimeProbe: they reach nativeinvoke's internal operations
// through the library itself (not a copy), and run real native threads that use its
// thread exports the way BraxMk does.
#include <jni.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <zq/bstr.h>
#include <zq/com_ptr.h>
#include <zq/jni/utf_chars.h>

#include "core/runtime.h"
#include "jni/failures.h"

using namespace nativeinvoke;

namespace {

// A JNIEnv belongs to one thread, while the JavaVM serves the whole process and can be handed to a
// worker.
JavaVM* vmOf(JNIEnv* env) {
    JavaVM* vm = nullptr;
    env->GetJavaVM(&vm);
    return vm;
}

// A native thread that runs one command at a time for the Java test.
class Worker {
public:
    explicit Worker(JavaVM* vm) : vm_(vm), thread_([this] { loop(); }) {}

    long run(std::function<long()> command) {
        // Setting done_ to false hands the command over, and the wait gives up the mutex so that
        // the worker can take it. The caller blocks until the result is there, so commands run
        // strictly one after another.
        std::unique_lock<std::mutex> lock(m_);
        command_ = std::move(command);
        done_ = false;
        cv_.notify_all();
        cv_.wait(lock, [this] { return done_; });
        return result_;
    }
    void finish() {
        // An empty function is the sign to stop. The worker still answers it, so run returns
        // before the join.
        run(nullptr);
        thread_.join();
    }
    JavaVM* vm() const { return vm_; }
    JNIEnv* firstEnv = nullptr;  // of the first attach, touched on the worker's thread only

private:
    void loop() {
        for (;;) {
            std::unique_lock<std::mutex> lock(m_);
            cv_.wait(lock, [this] { return !done_; });
            bool last = !command_;
            // Runs with the mutex held, so a command must not call run on its own worker: it would
            // block for good.
            result_ = last ? 0 : command_();
            done_ = true;
            cv_.notify_all();
            if (last) return;
        }
    }

    JavaVM* vm_;
    std::mutex m_;
    std::condition_variable cv_;
    std::function<long()> command_;
    // Must start as true: otherwise the new thread would take the still empty command_ for the
    // sign to stop.
    bool done_ = true;
    long result_ = 0;
    std::thread thread_;  // last: it starts with everything above in place
};

Worker* workerOf(jlong handle) { return reinterpret_cast<Worker*>(handle); }

std::string utf(JNIEnv* env, jstring s) {
    zq::jni::UtfChars chars(env, s);
    return chars ? chars.c_str() : "";
}

// 0: refused, 1: the environment of the first attach, 2: another one.
long attachOn(Worker* w) {
    JNIEnv* env = attachThread(w->vm());
    if (env == nullptr) return 0;
    // Kept after a detach, but only compared and not used for calls. The first successful attach
    // therefore gives 1.
    if (w->firstEnv == nullptr) w->firstEnv = env;
    return env == w->firstEnv ? 1 : 2;
}

}  // namespace

extern "C" {

JNIEXPORT jlong JNICALL Java_zq_braxonia_RuntimeProbe_startNativeThread(JNIEnv* env, jclass) {
    return reinterpret_cast<jlong>(new Worker(vmOf(env)));
}


JNIEXPORT jlong JNICALL Java_zq_braxonia_RuntimeProbe_command(JNIEnv* env, jclass, jlong handle, jstring jcommand) {
    Worker* w = workerOf(handle);
    std::string command = utf(env, jcommand);
    if (command == "attach") return w->run([w] { return attachOn(w); });
    if (command == "detach") return w->run([w] {
        detachThread(w->vm());
        return 0L;
    });
    if (command == "detachManually") return w->run([w] {
        detachThreadManually(w->vm());
        return 0L;
    });
    // Goes straight to the JVM without calling the library's detach functions, so a test can then
    // look at count and attach again.
    if (command == "detachBehindTheLibrary") return w->run([w] { return static_cast<long>(w->vm()->DetachCurrentThread()); });
    if (command == "count") return w->run([] { return static_cast<long>(threadAttachCount()); });
    if (command == "isAttached") return w->run([w] {
        JNIEnv* e = nullptr;
        // GetEnv reports a detached thread without attaching it, so asking does not change the
        // answer.
        return static_cast<long>(w->vm()->GetEnv(reinterpret_cast<void**>(&e), JNI_VERSION_1_2) == JNI_OK);
    });
    if (command == "end") {
        // The thread must have ended before its Worker is deleted. The handle is invalid from then
        // on.
        w->finish();
        delete w;
        return 0;
    }
    return -999;
}

JNIEXPORT jint JNICALL Java_zq_braxonia_RuntimeProbe_javaThreadCount(JNIEnv*, jclass) {
    javaThread();
    return static_cast<jint>(threadAttachCount());
}

JNIEXPORT jint JNICALL Java_zq_braxonia_RuntimeProbe_attachCountHere(JNIEnv*, jclass) {
    return static_cast<jint>(threadAttachCount());
}

JNIEXPORT jboolean JNICALL Java_zq_braxonia_RuntimeProbe_attachHereGivesOwnEnv(JNIEnv* env, jclass) {
    return attachThread(vmOf(env)) == env;
}

JNIEXPORT void JNICALL Java_zq_braxonia_RuntimeProbe_detachManuallyHere(JNIEnv* env, jclass) {
    detachThreadManually(vmOf(env));
}

JNIEXPORT void JNICALL Java_zq_braxonia_RuntimeProbe_setManualDetach(JNIEnv*, jclass, jboolean on) {
    setManualDetach(on != 0);
}

JNIEXPORT jboolean JNICALL Java_zq_braxonia_RuntimeProbe_hasInterfaceTable(JNIEnv*, jclass) {
    return runtime.interfaceTable != nullptr;
}

JNIEXPORT void JNICALL Java_zq_braxonia_RuntimeProbe_log(JNIEnv* env, jclass, jint level, jstring text) {
    // The text is passed as an argument and not as the format, so a percent sign in it is printed
    // as it is.
    logMessage(env, level, "%s", utf(env, text).c_str());
}

JNIEXPORT jint JNICALL Java_zq_braxonia_RuntimeProbe_threadId(JNIEnv*, jclass) {
    return static_cast<jint>(GetCurrentThreadId());
}

JNIEXPORT jint JNICALL Java_zq_braxonia_RuntimeProbe_checkComResult(JNIEnv* env, jclass, jint hr, jstring source,
                                                                    jstring description) {
    if (source != nullptr) {
        zq::ComPtr<ICreateErrorInfo> create;
        CreateErrorInfo(create.put());
        zq::Bstr s(javaStringToBstr(env, source)), d(javaStringToBstr(env, description));
        create->SetSource(s.get());
        create->SetDescription(d.get());
        zq::ComPtr<IErrorInfo> info;
        // The object is filled through ICreateErrorInfo, but SetErrorInfo takes its IErrorInfo
        // side.
        create->QueryInterface(IID_IErrorInfo, info.putVoid());
        SetErrorInfo(0, info.get());
    } else {
        // COM keeps one error object per thread; clearing it stops the check from finding one left
        // by an earlier call.
        SetErrorInfo(0, nullptr);
    }
    return checkComResult("test", env, static_cast<HRESULT>(hr));
}

JNIEXPORT jint JNICALL Java_zq_braxonia_RuntimeProbe_checkWin32Status(JNIEnv* env, jclass, jint status) {
    return static_cast<jint>(checkWin32Status("test", env, static_cast<uint32_t>(status)));
}

// The string conversions there and back: BSTR, task-memory text, UUID (null on a bad text).
JNIEXPORT jobjectArray JNICALL Java_zq_braxonia_RuntimeProbe_roundTrips(JNIEnv* env, jclass, jstring text) {
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray out = env->NewObjectArray(3, stringClass, nullptr);
    env->SetObjectArrayElement(out, 0, bstrToJavaString(env, javaStringToBstr(env, text), true));
    env->SetObjectArrayElement(out, 1, wideToJavaString(env, javaStringToWide(env, text), true));
    GUID uuid{};
    // The array starts with nulls, so a text that is no UUID simply leaves the last slot unset.
    if (javaStringToUuid(env, text, &uuid) == RPC_S_OK) env->SetObjectArrayElement(out, 2, uuidToJavaString(env, &uuid));
    return out;
}

JNIEXPORT jstring JNICALL Java_zq_braxonia_RuntimeProbe_numberedText(JNIEnv* env, jclass, jint id) {
    return ansiToJavaString(env, numberedText(static_cast<UINT>(id)).c_str());
}

}  // extern "C"
