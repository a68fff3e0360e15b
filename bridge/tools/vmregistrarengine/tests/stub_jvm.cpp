// A stand-in JVM library with the three exports the engine requires.
#include <windows.h>

extern "C" __declspec(dllexport) int JNI_GetDefaultJavaVMInitArgs(void*) { return 0; }
extern "C" __declspec(dllexport) int JNI_CreateJavaVM(void**, void**, void*) { return -1; }
extern "C" __declspec(dllexport) int JNI_GetCreatedJavaVMs(void**, int, int* count) {
    if (count != nullptr) *count = 0;
    return 0;
}
