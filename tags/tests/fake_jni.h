// Just enough of a JNI environment for the interface's helpers, which look up an exception
// class and throw it: for tests of tag libraries without a JVM (the Windows build has none).
#pragma once

#include <jni.h>

#include <cstdarg>
#include <string>

#include "fake_jvm.h"

namespace zq_test {

// The exception a helper left pending: its class and message (empty class: none).
struct PendingException {
    std::string className;
    std::string message;
    int raised = 0;  // how many were raised, replaced ones included
};

class FakeJni : public FakeJniEnv<FakeJni> {
public:
    FakeJni() {
        JNINativeInterface_& table = functions();
        table.ExceptionCheck = [](JNIEnv* env) -> jboolean { return of(env).pending.className.empty() ? JNI_FALSE : JNI_TRUE; };
        table.ExceptionClear = [](JNIEnv* env) { of(env).pending.className.clear(); };
        table.FindClass = [](JNIEnv* env, const char* name) -> jclass {
            FakeJni& self = of(env);
            if (std::string(name).find("NoSuch") != std::string::npos) {
                self.raise("java/lang/NoClassDefFoundError", name);
                return nullptr;
            }
            self.lastClass_ = name;
            return reinterpret_cast<jclass>(&self.lastClass_);
        };
        table.ThrowNew = [](JNIEnv* env, jclass cls, const char* message) -> jint {
            of(env).raise(*reinterpret_cast<std::string*>(cls), message);
            return 0;
        };
        table.DeleteLocalRef = [](JNIEnv*, jobject) {};
        table.GetMethodID = [](JNIEnv* env, jclass, const char*, const char*) -> jmethodID {
            return reinterpret_cast<jmethodID>(&of(env).lastClass_);
        };
        table.NewString = [](JNIEnv* env, const jchar* units, jsize length) -> jstring {
            // Kept as UTF-8 so that tests compare plain texts.
            of(env).lastString_ = FakeJvm::toUtf8(std::u16string(reinterpret_cast<const char16_t*>(units), static_cast<size_t>(length)));
            return reinterpret_cast<jstring>(&of(env).lastString_);
        };
        table.NewObjectV = &newObject;
        table.Throw = [](JNIEnv* env, jthrowable object) -> jint {
            auto* e = reinterpret_cast<PendingException*>(object);
            of(env).raise(e->className, e->message);
            return 0;
        };
    }
    FakeJni(const FakeJni&) = delete;
    FakeJni& operator=(const FakeJni&) = delete;

    PendingException pending;

private:
    // Only the exception constructor (String) is called: its argument is the last string.
    static jobject JNICALL newObject(JNIEnv* env, jclass cls, jmethodID, va_list) {
        FakeJni& self = of(env);
        self.constructed_ = {*reinterpret_cast<std::string*>(cls), self.lastString_};
        return reinterpret_cast<jobject>(&self.constructed_);
    }
    void raise(const std::string& cls, const std::string& message) {
        pending.className = cls;
        pending.message = message;
        ++pending.raised;
    }

    std::string lastClass_;
    std::string lastString_;
    PendingException constructed_;
};

}  // namespace zq_test
