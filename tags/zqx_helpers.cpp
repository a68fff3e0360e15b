// The two helpers of the tag interface. The Unix bridges export them; a Windows tag
// library compiles this file into itself (the Windows bridge exports neither).
#include "zqx.h"

#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zqx_text.h"

#if defined(ZQUNIX)
#include <cerrno>

#include "unix_portapi.h"
#else
#include <windows.h>
#endif

namespace {

// The bridge keeps the calling thread's JNI environment in the request's first data word,
// right after the virtual-table pointer; bridges and tag libraries of every build rely on it.
JNIEnv* requestEnv(CZQXRequest* request) {
    return *reinterpret_cast<JNIEnv**>(reinterpret_cast<char*>(request) + sizeof(void*));
}

void lastErrorText(char (&out)[40]) {
#if defined(ZQUNIX)
    _ltoa(errno, out, 10);
#else
    std::snprintf(out, sizeof out, "%lu", static_cast<unsigned long>(GetLastError()));
#endif
}

void throwWithMessage(JNIEnv* env, jclass cls, const char* message) {
    zqx_text::Form form = zqx_text::classify(message);
    if (form == zqx_text::Form::ModifiedUtf8) {
        env->ThrowNew(cls, message);
        return;
    }
    jmethodID init = env->GetMethodID(cls, "<init>", "(Ljava/lang/String;)V");
    if (init == nullptr) return;
    jstring text = zqx_text::newJavaString(env, message);
    if (text == nullptr) return;
    auto error = static_cast<jthrowable>(env->NewObject(cls, init, text));
    env->DeleteLocalRef(text);
    if (error == nullptr) return;
    env->Throw(error);
    env->DeleteLocalRef(error);
}

}  // namespace

void signalException(const char* exceptionClass, CZQXRequest* request, ...) {
    // Read before anything below can change it.
    char lastError[40];
    lastErrorText(lastError);

    size_t capacity = 256;
    size_t length = 0;
    char* message = static_cast<char*>(std::malloc(capacity));
    if (message != nullptr) {
        message[0] = '\0';
        va_list pieces;
        va_start(pieces, request);
        for (const char* piece = va_arg(pieces, const char*); piece != nullptr; piece = va_arg(pieces, const char*)) {
            if (zqx_text::equalsIgnoringAsciiCase(piece, "-lasterror-")) piece = lastError;
            size_t pieceLength = std::strlen(piece);
            if (length + pieceLength + 1 > capacity) {
                size_t grown = 2 * (pieceLength + capacity);
                char* larger = static_cast<char*>(std::realloc(message, grown));
                if (larger == nullptr) break;  // raise what has been assembled
                message = larger;
                capacity = grown;
            }
            std::memcpy(message + length, piece, pieceLength + 1);
            length += pieceLength;
        }
        va_end(pieces);
    }

    JNIEnv* env = requestEnv(request);
    // A new failure replaces one that is still pending; JNI allows no lookups under it.
    if (env->ExceptionCheck()) env->ExceptionClear();
    jclass cls = env->FindClass(exceptionClass);
    if (cls != nullptr) {
        throwWithMessage(env, cls, message != nullptr ? message : "");
        env->DeleteLocalRef(cls);
    }
    std::free(message);
}

const char* getRequiredAttribute(CZQXRequest* request, const char* name, const char* exceptionClass) {
    const char* value = request->GetAttribute(name);
    if (value == nullptr) {
        signalException(exceptionClass, request, "Required attribute ", name, " was not supplied.", nullptr);
    }
    return value;
}
