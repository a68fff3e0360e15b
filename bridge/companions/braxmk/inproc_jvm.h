// The in-process JVM: BraxMk loads the JVM library named by the JVM key, joins or creates
// the one JVM of the process and asks the bridge's Java start-up class for the JVM object.
#pragma once

#include <windows.h>
#include <jni.h>

#include <cstdarg>
#include <cstdio>

#include "jdk11_init_args.h"

struct IUnknown;

namespace braxmk {

using GetDefaultJavaVMInitArgsFunction = jint(JNICALL*)(void* arguments);
using CreateJavaVMFunction = jint(JNICALL*)(JavaVM** jvm, void** env, void* arguments);
using GetCreatedJavaVMsFunction = jint(JNICALL*)(JavaVM** jvms, jsize capacity, jsize* count);

// What the JVM creation thread needs; it lives on the waiting caller's stack, so the
// thread must not touch it once it has signalled `done`.
struct CreateJvmBlock {
    CreateJavaVMFunction create;
    JavaVM** jvm;
    JNIEnv** env;
    void* arguments;
    jint* result;
    HANDLE done;
};

// Creates the JVM, stores the result, signals and then never returns: the JVM's
// creating thread must live as long as the process.
DWORD WINAPI createJvmThreadProc(LPVOID block);

// The JDK 1.1 message hook: every JVM message goes to standard output.
jint JNICALL jvmVfprintfHook(FILE* stream, const char* format, va_list arguments);

// One log line for a JNI result code; 0 writes nothing.
void logJniError(const char* context, jint code);

// The JVM object of the JVM registered under jvmKey (the caller owns the reference), or
// null; every failure is logged.
IUnknown* connectToNativeInProcJvm(HKEY jvmKey, const char* libraryPath, const char* jvmName);

// The process's one JVM pointer; tests start each case from an empty one.
JavaVM*& processJvm();

}  // namespace braxmk
