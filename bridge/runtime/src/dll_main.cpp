// The loader's notifications. Windows calls DllMain; the Linux build calls the same
// handlers from the library's constructor and destructor, ends threads through the
// platform layer's stand-in, and fails the JVM's load of the library from JNI_OnLoad
// when the process attach failed (a constructor cannot fail dlopen).
#include "runtime.h"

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
bool attached = false;

__attribute__((constructor)) void loaded() {
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       &kInThisLibrary, &self);
    attached = onProcessAttach(self);
}

__attribute__((destructor)) void unloaded() {
    if (attached) onProcessDetach();
}

}  // namespace

extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM*, void*) { return attached ? JNI_VERSION_1_2 : JNI_ERR; }

#endif
