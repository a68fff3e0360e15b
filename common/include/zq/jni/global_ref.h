// Owner of one JNI global reference; may be released on any attached thread.
#pragma once

#include <jni.h>

#include <utility>

namespace zq::jni {

template <typename T = jobject>
class GlobalRef {
public:
    GlobalRef() = default;
    GlobalRef(JNIEnv* env, T local) : ref_(local != nullptr ? static_cast<T>(env->NewGlobalRef(local)) : nullptr) {}
    GlobalRef(const GlobalRef&) = delete;
    GlobalRef& operator=(const GlobalRef&) = delete;
    GlobalRef(GlobalRef&& other) noexcept : ref_(std::exchange(other.ref_, nullptr)) {}
    ~GlobalRef() = default;  // needs an env to free: call reset(env)

    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }
    void reset(JNIEnv* env) {
        if (T old = std::exchange(ref_, nullptr)) env->DeleteGlobalRef(old);
    }

private:
    T ref_ = nullptr;
};

}  // namespace zq::jni
