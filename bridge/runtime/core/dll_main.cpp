// The loader's notifications. Windows calls DllMain; the Linux build calls the same
// handlers when the library's static objects are made and destroyed, ends threads through the
// platform layer's stand-in, and fails the JVM's load of the library from JNI_OnLoad
// when the process attach failed (a constructor cannot fail dlopen).
#include "core/runtime.h"

using namespace nativeinvoke;

#ifdef _WIN32

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH: return onProcessAttach(self) ? TRUE : FALSE;
    case DLL_THREAD_DETACH: onThreadDetach(); break;
    case DLL_PROCESS_DETACH: onProcessDetach(); break;
    default: break;
    }
    return TRUE;
}

#else

namespace {

const char kInThisLibrary = 0;

// A static object rather than constructor and destructor functions: the statics that
// the process attach brings to life (the layer's table of resource libraries among
// them) are then destroyed after its process detach, not before.
struct Attachment {
    bool attached = false;
    Attachment() {
        HMODULE self = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           &kInThisLibrary, &self);
        attached = onProcessAttach(self);
    }
    ~Attachment() {
        if (attached) onProcessDetach();
    }
} attachment;

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) { return attachment.attached ? JNI_VERSION_1_2 : JNI_ERR; }

#endif
