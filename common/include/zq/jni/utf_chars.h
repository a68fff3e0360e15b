// Scoped access to a Java string as modified UTF-8 characters.
//
// Null policy: a null Java string reads as the empty text. c_str() is never null;
// operator bool tells whether the string's characters are held (false for a null string,
// and for a failed access, which leaves an OutOfMemoryError pending).
#pragma once

#include <jni.h>

namespace zq::jni {

class UtfChars {
public:
    UtfChars(JNIEnv* env, jstring s) : env_(env), s_(s), chars_(s != nullptr ? env->GetStringUTFChars(s, nullptr) : nullptr) {}
    UtfChars(const UtfChars&) = delete;
    UtfChars& operator=(const UtfChars&) = delete;
    ~UtfChars() {
        if (chars_ != nullptr) env_->ReleaseStringUTFChars(s_, chars_);
    }
    const char* c_str() const { return chars_ != nullptr ? chars_ : ""; }
    explicit operator bool() const { return chars_ != nullptr; }

private:
    JNIEnv* env_;
    jstring s_;
    const char* chars_;
};

}  // namespace zq::jni
