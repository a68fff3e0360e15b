// Scoped access to the elements of a Java primitive array.
#pragma once

#include <jni.h>

namespace zq::jni {

// Holds a Java primitive array's elements for a scope: the constructor obtains them through Get
// and the destructor returns them through Release. Both are JNIEnv member functions fixed as
// template arguments, so each alias below binds one matching pair for its element type. Callers
// test the object before touching elements, and may call abandon() at any time before the scope
// ends to change how the release is done.
template <typename Array, typename Element, Element* (JNIEnv::*Get)(Array, jboolean*),
          void (JNIEnv::*Release)(Array, Element*, jint)>
class ArrayElements {
public:
    // The array must not be null. If the JVM cannot supply the elements, elements_ is null and the
    // object tests false.
    ArrayElements(JNIEnv* env, Array array) : env_(env), array_(array), elements_((env->*Get)(array, nullptr)) {}
    ArrayElements(const ArrayElements&) = delete;
    ArrayElements& operator=(const ArrayElements&) = delete;
    // Copies changes back to Java unless abandon() was called.
    ~ArrayElements() {
        if (elements_ != nullptr) (env_->*Release)(array_, elements_, mode_);
    }
    Element* get() const { return elements_; }
    // There is no check of the index or of a failed access: i must lie within the array's length.
    Element& operator[](jsize i) const { return elements_[i]; }
    explicit operator bool() const { return elements_ != nullptr; }
    // JNI_ABORT still frees a copied buffer but drops its changes; if the JVM gave direct access
    // instead, writes have already reached the array.
    void abandon() { mode_ = JNI_ABORT; }

private:
    JNIEnv* env_;
    Array array_;
    Element* elements_;
    jint mode_ = 0;
};

using ByteArrayElements = ArrayElements<jbyteArray, jbyte, &JNIEnv::GetByteArrayElements, &JNIEnv::ReleaseByteArrayElements>;
using ShortArrayElements = ArrayElements<jshortArray, jshort, &JNIEnv::GetShortArrayElements, &JNIEnv::ReleaseShortArrayElements>;
using IntArrayElements = ArrayElements<jintArray, jint, &JNIEnv::GetIntArrayElements, &JNIEnv::ReleaseIntArrayElements>;
using LongArrayElements = ArrayElements<jlongArray, jlong, &JNIEnv::GetLongArrayElements, &JNIEnv::ReleaseLongArrayElements>;
using FloatArrayElements = ArrayElements<jfloatArray, jfloat, &JNIEnv::GetFloatArrayElements, &JNIEnv::ReleaseFloatArrayElements>;
using DoubleArrayElements = ArrayElements<jdoubleArray, jdouble, &JNIEnv::GetDoubleArrayElements, &JNIEnv::ReleaseDoubleArrayElements>;
using BooleanArrayElements = ArrayElements<jbooleanArray, jboolean, &JNIEnv::GetBooleanArrayElements, &JNIEnv::ReleaseBooleanArrayElements>;

}  // namespace zq::jni
