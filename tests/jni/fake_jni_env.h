// One JNI environment for tests without a JVM (the Windows build has none here): an empty
// function table that a test fills with the calls it needs, the JNIEnv and JavaVM that
// lead to it, and the way back from either to the test's own object. References are
// whatever the test makes them.
//
//   struct MyJvm : zq_test::FakeJniEnv<MyJvm> {
//       MyJvm() { functions().FindClass = [](JNIEnv* e, const char*) { return of(e).answer(); }; }
//   };
#pragma once

#include <jni.h>

namespace zq_test {

template <typename Owner>
class FakeJniEnv {
public:
    FakeJniEnv() {
        env_.env.functions = &functions_;
        env_.owner = static_cast<Owner*>(this);
        vm_.vm.functions = &invocation_;
        vm_.owner = static_cast<Owner*>(this);
        // Every thread is attached to the one JVM, whose environment is this one.
        functions_.GetJavaVM = [](JNIEnv* e, JavaVM** vm) -> jint {
            *vm = &of(e).vm_.vm;
            return JNI_OK;
        };
        invocation_.GetEnv = [](JavaVM* vm, void** env, jint) -> jint {
            *env = &of(vm).env_.env;
            return JNI_OK;
        };
    }
    FakeJniEnv(const FakeJniEnv&) = delete;
    FakeJniEnv& operator=(const FakeJniEnv&) = delete;

    JNIEnv* env() { return &env_.env; }
    JavaVM* vm() { return &vm_.vm; }
    JNINativeInterface_& functions() { return functions_; }
    JNIInvokeInterface_& invocation() { return invocation_; }

    static Owner& of(JNIEnv* env) { return *reinterpret_cast<EnvHolder*>(env)->owner; }
    static Owner& of(JavaVM* vm) { return *reinterpret_cast<VmHolder*>(vm)->owner; }

private:
    struct EnvHolder {
        JNIEnv env;
        Owner* owner;
    };
    struct VmHolder {
        JavaVM vm;
        Owner* owner;
    };

    JNINativeInterface_ functions_{};
    JNIInvokeInterface_ invocation_{};
    EnvHolder env_{};
    VmHolder vm_{};
};

}  // namespace zq_test
