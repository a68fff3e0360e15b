// Owner of one JNI global reference. It frees itself on any thread attached to its JVM;
// on a thread that is not attached the reference cannot be freed and is left to the JVM.
#pragma once

#include <jni.h>

#include <utility>

namespace zq::jni {

template <typename T = jobject>
class GlobalRef {
public:
    GlobalRef() = default;
    // A new global reference to local (null stays null), freed through env's JVM.
    GlobalRef(JNIEnv* env, T local) {
        if (local == nullptr || env->GetJavaVM(&vm_) != JNI_OK) return;
        ref_ = static_cast<T>(env->NewGlobalRef(local));
    }
    GlobalRef(const GlobalRef&) = delete;
    GlobalRef& operator=(const GlobalRef&) = delete;
    GlobalRef(GlobalRef&& other) noexcept : vm_(other.vm_), ref_(std::exchange(other.ref_, nullptr)) {}
    GlobalRef& operator=(GlobalRef&& other) noexcept {
        if (this != &other) {
            reset();
            vm_ = other.vm_;
            ref_ = std::exchange(other.ref_, nullptr);
        }
        return *this;
    }
    ~GlobalRef() { reset(); }

    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }
    // Hands the reference to a holder that deletes it itself.
    T release() { return std::exchange(ref_, nullptr); }
    void reset() {
        T old = std::exchange(ref_, nullptr);
        JNIEnv* env = nullptr;
        if (old != nullptr && vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_2) == JNI_OK) {
            env->DeleteGlobalRef(old);
        }
    }
    // The same with the caller's environment at hand.
    void reset(JNIEnv* env) {
        if (T old = std::exchange(ref_, nullptr)) env->DeleteGlobalRef(old);
    }

private:
    JavaVM* vm_ = nullptr;
    T ref_ = nullptr;
};

// Deletes a global reference a plain structure holds (a table shared with assembly code,
// say) and clears the slot.
inline void deleteGlobalRef(JNIEnv* env, jobject& slot) {
    if (jobject old = std::exchange(slot, nullptr)) env->DeleteGlobalRef(old);
}

}  // namespace zq::jni
