// A JVM inside a benchmark program, for benchmarks of the JNI libraries; set-up failures end
// the program with the reason.
#pragma once

#include <jni.h>

#include <string>

#include "bench_setup.h"

namespace zqbench {

// Ends the program, describing the pending Java exception first.
[[noreturn]] inline void raised(JNIEnv* env, const char* what) {
    if (env->ExceptionCheck()) env->ExceptionDescribe();
    fail(what);
}

struct JvmHost {
    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;

    explicit JvmHost(const std::string& classPath) {
        std::string option = "-Djava.class.path=" + classPath;
        JavaVMOption options[] = {{const_cast<char*>(option.c_str()), nullptr}};
        JavaVMInitArgs args{JNI_VERSION_10, 1, options, JNI_FALSE};
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) fail("creating the JVM");
    }

    jclass findClass(const char* name) {
        jclass cls = env->FindClass(name);
        if (cls == nullptr) raised(env, name);
        return static_cast<jclass>(env->NewGlobalRef(cls));
    }
    // Binds one native method of cls to a function of the benchmark program.
    void bindNative(jclass cls, const char* name, const char* signature, void* function) {
        JNINativeMethod method = {const_cast<char*>(name), const_cast<char*>(signature), function};
        if (env->RegisterNatives(cls, &method, 1) != 0) fail(name);
    }
    jobject global(jobject local, const char* what) {
        if (local == nullptr) raised(env, what);
        return env->NewGlobalRef(local);
    }
};

}  // namespace zqbench
