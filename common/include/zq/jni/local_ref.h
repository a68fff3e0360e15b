// Owner of one JNI local reference.
#pragma once

#include <jni.h>

#include <utility>

namespace zq::jni {

// Deletes a JNI local reference as soon as its owner is done with it, instead of when the native
// method returns. Ownership moves by emptying the source, so one reference is never deleted by two
// owners.
template <typename T = jobject>
class LocalRef {
public:
    LocalRef() = default;
    LocalRef(JNIEnv* env, T ref) : env_(env), ref_(ref) {}
    LocalRef(const LocalRef&) = delete;
    LocalRef& operator=(const LocalRef&) = delete;
    LocalRef(LocalRef&& other) noexcept : env_(other.env_), ref_(std::exchange(other.ref_, nullptr)) {}
    LocalRef& operator=(LocalRef&& other) noexcept {
        // Without this test a self-move would delete the reference it is meant to keep.
        if (this != &other) {
            reset();
            env_ = other.env_;
            ref_ = std::exchange(other.ref_, nullptr);
        }
        return *this;
    }
    ~LocalRef() { reset(); }

    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }
    T release() { return std::exchange(ref_, nullptr); }
    void reset(T ref = nullptr) {
        // A default-constructed owner has a null env_, which is not used as long as no reference
        // is held.
        if (T old = std::exchange(ref_, ref)) env_->DeleteLocalRef(old);
    }

private:
    JNIEnv* env_ = nullptr;
    T ref_ = nullptr;
};

}  // namespace zq::jni
