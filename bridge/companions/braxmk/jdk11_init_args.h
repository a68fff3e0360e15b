// The JDK 1.1 start record (version 0x00010001). Today's jni.h no longer declares it; the
// JVM library of a JDK 1.1 reads these fields in this order.
#pragma once

#include <jni.h>

#include <cstdarg>
#include <cstdio>

namespace braxmk {

struct Jdk11InitArgs {
    jint version;
    char** properties;  // "name=value" texts, null-terminated
    jint checkSource;
    jint nativeStackSize;
    jint javaStackSize;
    jint minHeapSize;
    jint maxHeapSize;
    jint verifyMode;
    char* classpath;
    jint(JNICALL* vfprintf)(FILE* stream, const char* format, va_list arguments);
    void(JNICALL* exit)(jint code);
    void(JNICALL* abort)();
    jint enableClassGC;
    jint enableVerboseGC;
    jint disableAsyncGC;
    jint verbose;
    jboolean debugging;
    jint debugPort;
};

inline constexpr jint jdk11Version = 0x00010001;
inline constexpr jint jni12Version = 0x00010002;

}  // namespace braxmk
