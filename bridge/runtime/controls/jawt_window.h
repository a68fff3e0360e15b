// The native window of a Java AWT component, read through the Java AWT native interface.
#pragma once

#include <jni.h>

namespace nativeinvoke {

// The component's window handle (the X drawable in the Linux hosting), or 0 with a log
// line, and a RuntimeException when the interface itself is missing or refuses.
jlong componentWindowHandle(JNIEnv* env, jobject component);

}  // namespace nativeinvoke
