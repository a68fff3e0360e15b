/* Machine part of the JNI header for the Windows builds: exports are dllexport,
   jint is 32 bits and jlong 64 bits as on every Windows JVM. */
#ifndef ZQ_JNI_MD_WINDOWS_H
#define ZQ_JNI_MD_WINDOWS_H
#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall
typedef int jint;
typedef long long jlong;
typedef signed char jbyte;
#endif
