// A stand-in JVM library: only the exports vmregistrarcli looks for. Built without
// JNI_GetDefaultJavaVMInitArgs (ZQ_STUB_PARTIAL) it stands for a library that is no JVM.
#include <windows.h>

extern "C" __declspec(dllexport) int JNI_GetCreatedJavaVMs(void**, int, int* count) {
    if (count != nullptr) *count = 0;
    return 0;
}

#ifndef ZQ_STUB_PARTIAL
extern "C" __declspec(dllexport) int JNI_GetDefaultJavaVMInitArgs(void*) { return 0; }
#endif
