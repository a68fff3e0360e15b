// The bridge's only export: the native method processRequest() of zarquellon.tagext.NativeZqx.
#include <jni.h>

#include <cstdio>
#include <optional>

#include "zq/jni/local_frame.h"
#include "zqx_objects.h"

extern "C" JNIEXPORT void JNICALL Java_zarquellon_tagext_NativeZqx_processRequest(JNIEnv* env, jobject self) {
    bool outOfMemory = false;
    try {
        std::optional<CZQXRequestJ> request;  // destroyed after the frame is popped
        zq::jni::LocalFrame frame(env, 16);
        if (!frame.pushed()) return;  // the JVM's error stays pending
        request.emplace(env, self);
        request->processRequest();
        std::fflush(stdout);  // what the tag printed comes out after each tag
    } catch (...) {
        outOfMemory = true;  // only building the request can throw here
    }
    if (outOfMemory) {
        if (env->ExceptionCheck()) env->ExceptionClear();
        jclass cls = env->FindClass("java/lang/OutOfMemoryError");
        if (cls != nullptr) env->ThrowNew(cls, "native tag request");
    }
}
