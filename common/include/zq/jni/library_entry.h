// The loader's notifications for a JNI library with a DllMain, in both builds. Windows
// calls DllMain itself. The Linux loader calls none: ZQ_JNI_LIBRARY_ENTRY_POINT(DllMain)
// calls its process attach and detach from a static object, and fails the JVM's load from
// JNI_OnLoad when the attach failed (a constructor cannot fail dlopen).
#pragma once

#include <windows.h>
#include <jni.h>

#ifdef _WIN32
#define ZQ_JNI_LIBRARY_ENTRY_POINT(entry)
#else
// A static object rather than constructor and destructor functions: the statics that the
// attach brings to life (the layer's table of resource libraries among them) are then
// destroyed after the detach, not before. The detach follows a failed attach too, as
// Windows sends it after a DllMain that refused the attach.
#define ZQ_JNI_LIBRARY_ENTRY_POINT(entry)                                                                        \
    namespace {                                                                                                  \
    const char zqInThisLibrary = 0;                                                                              \
    struct ZqLibraryAttachment {                                                                                 \
        HINSTANCE self = nullptr;                                                                                \
        bool attached = false;                                                                                   \
        ZqLibraryAttachment() {                                                                                  \
            GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, \
                               &zqInThisLibrary, &self);                                                         \
            attached = entry(self, DLL_PROCESS_ATTACH, nullptr) != FALSE;                                         \
        }                                                                                                        \
        ~ZqLibraryAttachment() { entry(self, DLL_PROCESS_DETACH, nullptr); }                                     \
    } zqLibraryAttachment;                                                                                       \
    }                                                                                                            \
    extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) {                                               \
        return zqLibraryAttachment.attached ? JNI_VERSION_1_2 : JNI_ERR;                                         \
    }
#endif
