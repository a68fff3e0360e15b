// Native side of the harness self-test.
#include <jni.h>

#include <string>

extern "C" {

// The JVM's characters are copied into result before they are released. If they cannot be
// obtained, the null return lets the pending Java exception surface.
JNIEXPORT jstring JNICALL Java_zq_test_HarnessSelfTest_echo(JNIEnv* env, jclass, jstring text) {
    const char* chars = env->GetStringUTFChars(text, nullptr);
    if (chars == nullptr) return nullptr;
    std::string result = std::string("native:") + chars;
    env->ReleaseStringUTFChars(text, chars);
    return env->NewStringUTF(result.c_str());
}

JNIEXPORT jint JNICALL Java_zq_test_HarnessSelfTest_callBack(JNIEnv* env, jclass, jobject target) {
    jclass cls = env->GetObjectClass(target);
    jmethodID bump = env->GetMethodID(cls, "bump", "(I)I");
    env->DeleteLocalRef(cls);
    if (bump == nullptr) return -1;
    env->CallIntMethod(target, bump, 1);
    // JNI does not allow another Java call while an exception is pending, so a throw from bump(1)
    // skips bump(2). On success, the result is that of the second call.
    if (env->ExceptionCheck()) return -1;
    return env->CallIntMethod(target, bump, 2);
}

JNIEXPORT void JNICALL Java_zq_test_HarnessSelfTest_raise(JNIEnv* env, jclass, jstring message) {
    const char* chars = env->GetStringUTFChars(message, nullptr);
    if (chars == nullptr) return;
    jclass cls = env->FindClass("java/lang/IllegalStateException");
    // ThrowNew only marks the exception as pending and native code runs on, so the characters are
    // still released before Java sees it.
    if (cls != nullptr) env->ThrowNew(cls, chars);
    env->ReleaseStringUTFChars(message, chars);
}

}  // extern "C"
