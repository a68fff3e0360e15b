// How the runtime reports a failure, in one place: a failed HRESULT or status code as a
// pending AutomationException, a Java exception with one of the library's texts, or a
// message box for what the conversions refuse towards Java. Every function here leaves
// the exception pending (or the box shown) and returns; the caller ends its step.
#pragma once

#include <windows.h>
#include <jni.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include <zq/messages.h>

namespace nativeinvoke {

// hr when it is not negative; otherwise an AutomationException is pending afterwards (with
// the thread's error information when there is any). `context` names the failing step
// for the reader and takes no part in the exception.
// The same for Win32 and RPC status codes: any nonzero status is a failure. Both are on
// every call's road, so the test is inline and only a failure leaves it.
HRESULT raiseComFailure(JNIEnv* env, HRESULT hr);
uint32_t raiseStatusFailure(JNIEnv* env, uint32_t status);
inline HRESULT checkComResult(const char* /*context*/, JNIEnv* env, HRESULT hr) {
    return hr >= 0 ? hr : raiseComFailure(env, hr);
}
inline uint32_t checkWin32Status(const char* /*context*/, JNIEnv* env, uint32_t status) {
    return status == 0 ? status : raiseStatusFailure(env, status);
}

// java/lang/RuntimeException or java/lang/NullPointerException with text.
void throwRuntime(JNIEnv* env, const char* text);
void throwNullPointer(JNIEnv* env, const char* text);
// A RuntimeException for a task-memory block that could not be allocated.
void throwOutOfTaskMemory(JNIEnv* env);
// A RuntimeException with numbered text 10000: a VARTYPE that has no conversion towards COM.
void throwUnsupportedTowardsCom(JNIEnv* env, int vt);
// Throws cls with numbered text id, its inserts filled from args, cut to 255 characters.
void throwNumberedText(JNIEnv* env, jclass cls, UINT id, std::initializer_list<zq::MessageArg> args);

// Numbered text id in a message box without owner, OK only, captioned with text 10004.
void showNumberedText(UINT id, std::initializer_list<zq::MessageArg> args);
// A record conversion's refusal in a box captioned "Braxonia for COM error"; the first
// "%d" of text becomes number.
void showRecordRefusal(std::string text, int number);

}  // namespace nativeinvoke
