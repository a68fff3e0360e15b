// nativeinvoke's process-wide state and the operations every part of the library uses:
// thread attach state, logging through Java, HRESULTs and status codes as Java
// exceptions, string and UUID conversions, numbered texts.
#pragma once

#include <windows.h>
#include <jni.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include <zq/messages.h>

#include <nativeinvoke/exports.h>

namespace nativeinvoke {

inline constexpr const char* kVersion = "64.00";

struct RuntimeState {
    DWORD threadSlot = TLS_OUT_OF_INDEXES;  // per thread: threadAttachCount
    DWORD apartmentFlags = 0;
    bool jni12Mode = false;
    JavaVM* threadHandlingJvm = nullptr;
    JavaVM* startupJvm = nullptr;
    bool manualDetach = false;
    bool matchThread = false;
    bool viaControlHost = false;
    IGlobalInterfaceTable* interfaceTable = nullptr;
    FARPROC createControl = nullptr;
    FARPROC createInstance = nullptr;
    FARPROC attachControl = nullptr;
    FARPROC getObjectContext = nullptr;
    FARPROC createObjrefMoniker = nullptr;
    char modulePath[1024] = {};
    HMODULE resourceLibrary = nullptr;
    int32_t logThreshold = 3;
};

extern RuntimeState runtime;

// threadAttachCount of the calling thread: -1 a Java thread, 0 unknown, n > 0 the attaches
// of a native thread.
intptr_t threadAttachCount();
void setThreadAttachCount(intptr_t count);

// Library load and unload, and the end of a thread (the loader's notifications).
bool onProcessAttach(HMODULE self);
void onProcessDetach();
void onThreadDetach();

// Manual detach is switched on when a JVM registers itself with manualDetach set.
void setManualDetach(bool on);

// The start-up shared by both initializeCOM entries; returns the report text.
std::string initializeCom(JNIEnv* env, DWORD apartmentFlags, bool noGit, bool matchThread, bool viaControlHost);

// Loads controlhost and looks up its entries, unless CreateControl is already known.
void lookUpControlHost();

void logMessage(JNIEnv* env, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));


RPC_STATUS javaStringToUuid(JNIEnv* env, jstring text, GUID* out);
// javaStringToUuid with its failure as a pending AutomationException; false then.
bool parseUuid(JNIEnv* env, jstring text, GUID* out);
jstring uuidToJavaString(JNIEnv* env, const GUID* uuid);
BSTR javaStringToBstr(JNIEnv* env, jstring text);
jstring bstrToJavaString(JNIEnv* env, BSTR text, bool free);
LPWSTR javaStringToWide(JNIEnv* env, jstring text);
jstring wideToJavaString(JNIEnv* env, LPCWSTR text, bool free);
// A text in the ANSI code page as a Java string.
jstring ansiToJavaString(JNIEnv* env, const char* text);

// An entry point looked up at run time, as the function type it has.
template <typename Fn>
Fn systemEntry(FARPROC entry) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(entry));
}

// Numbered text id of the resource library.
std::string numberedText(UINT id);

}  // namespace nativeinvoke
