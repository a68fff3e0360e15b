// A failed HRESULT or status code becomes a pending AutomationException; its code is the
// value read as an unsigned 32-bit number (0x80004005 is 2147500037, never negative).
// Conversions that refuse a value report it with a numbered text, thrown or shown.
#include <zq/bstr.h>
#include <zq/com_ptr.h>

#include "jni/failures.h"

#include "core/runtime.h"
#include "jni/jni_cache.h"

namespace nativeinvoke {
namespace {

// Zero-extends: 0x80070005 gives 2147942405, where widening the signed HRESULT directly would give
// a negative jlong.
jlong unsignedCode(uint32_t code) { return static_cast<jlong>(code); }

// Throws what was built; a construction that failed leaves its own exception pending.
bool throwBuilt(JNIEnv* env, jobject exception) {
    if (env->ExceptionCheck() || exception == nullptr) return false;
    env->Throw(static_cast<jthrowable>(exception));
    env->DeleteLocalRef(exception);
    return true;
}

}  // namespace

// Returns hr once the AutomationException is pending, or E_FAIL when building it raised something
// else, so a caller passing a failed hr gets a negative value back either way.
HRESULT raiseComFailure(JNIEnv* env, HRESULT hr) {
    jlong code = unsignedCode(static_cast<uint32_t>(hr));
    jobject exception = nullptr;
    zq::ComPtr<IErrorInfo> info;
    // GetErrorInfo hands over the thread's error object and clears it, so its text serves one
    // failure only; S_FALSE means there was none, and the exception then carries just the code.
    if (GetErrorInfo(0, info.put()) == S_OK && info) {
        zq::Bstr description, source;
        info->GetDescription(description.put());
        info->GetSource(source.put());
        // Passing false leaves both BSTRs to their Bstr owners, which free them at the end of this
        // block; true would free them twice.
        jstring jsource = bstrToJavaString(env, source.get(), false);
        jstring jdescription = bstrToJavaString(env, description.get(), false);
        // NewObject must not run with an exception pending; if a string could not be made,
        // exception stays null and throwBuilt returns false.
        if (!env->ExceptionCheck())
            exception = env->NewObject(jniCache.automationExceptionClass, jniCache.automationExceptionFullConstructor,
                                       jsource, jdescription, code);
        if (jsource != nullptr) env->DeleteLocalRef(jsource);
        if (jdescription != nullptr) env->DeleteLocalRef(jdescription);
    } else {
        exception = env->NewObject(jniCache.automationExceptionClass, jniCache.automationExceptionConstructor, code);
    }
    return throwBuilt(env, exception) ? hr : E_FAIL;
}

// Unlike raiseComFailure, this returns the status unchanged even when the exception could not be
// built, so callers such as parseUuid still see nonzero.
uint32_t raiseStatusFailure(JNIEnv* env, uint32_t status) {
    jobject exception =
        env->NewObject(jniCache.automationExceptionClass, jniCache.automationExceptionConstructor, unsignedCode(status));
    throwBuilt(env, exception);
    return status;
}

void throwNumberedText(JNIEnv* env, jclass cls, UINT id, std::initializer_list<zq::MessageArg> args) {
    std::string text = zq::formatText(runtime.resourceLibrary, id, args, 255);
    env->ThrowNew(cls, text.c_str());
}

void throwRuntime(JNIEnv* env, const char* text) { env->ThrowNew(jniCache.runtimeExceptionClass, text); }

void throwNullPointer(JNIEnv* env, const char* text) { env->ThrowNew(jniCache.nullPointerExceptionClass, text); }

void throwOutOfTaskMemory(JNIEnv* env) { throwRuntime(env, "Braxonia for COM: out of task memory"); }

void throwUnsupportedTowardsCom(JNIEnv* env, int vt) {
    throwNumberedText(env, jniCache.runtimeExceptionClass, 10000, {vt});
}

void showNumberedText(UINT id, std::initializer_list<zq::MessageArg> args) {
    std::string text = zq::formatText(runtime.resourceLibrary, id, args, 255);
    std::string caption = zq::formatText(runtime.resourceLibrary, 10004, {}, 255);
    MessageBoxA(nullptr, text.c_str(), caption.c_str(), MB_OK);
}

// Taken by value because the text is edited in place; "field %d" with 7 shows "field 7", and a
// text without %d is shown unchanged.
void showRecordRefusal(std::string text, int number) {
    size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(number));
    MessageBoxA(nullptr, text.c_str(), "Braxonia for COM error", MB_OK);
}

}  // namespace nativeinvoke
