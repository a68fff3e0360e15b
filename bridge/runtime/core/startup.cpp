// Library load and unload, and the start-up that Java calls before anything else.
#include <cstdio>

#include <zq/module.h>
#include <zq/resource_library.h>

#include "jni/jni_cache.h"
#include "core/runtime.h"

namespace nativeinvoke {

// The members have constant initialisers, so this object is ready before any constructor runs; the
// Linux build calls onProcessAttach from a static object's constructor and depends on that.
RuntimeState runtime;

namespace {

// Null stands for a missing library as well as a missing entry.
FARPROC lookUpIn(const char* library, const char* name) {
    HMODULE module = LoadLibraryA(library);  // kept for the life of the process
    return module != nullptr ? GetProcAddress(module, name) : nullptr;
}

}  // namespace

// Only a missing resource library fails the load; entry points that were not found stay null.
bool onProcessAttach(HMODULE self) {
    runtime.threadSlot = TlsAlloc();
    runtime.getObjectContext = lookUpIn("mtxex.dll", "GetObjectContext");
    runtime.createObjrefMoniker = lookUpIn("Ole32.dll", "CreateObjrefMoniker");
    DWORD n = GetModuleFileNameA(self, runtime.modulePath, sizeof runtime.modulePath);
    // A truncated path returns the buffer size: n is then 1024 and byte 1023 becomes the
    // terminator.
    if (n >= sizeof runtime.modulePath) runtime.modulePath[sizeof runtime.modulePath - 1] = '\0';
    runtime.resourceLibrary = LoadResourceLibrary("nativeinvoke");
    if (runtime.resourceLibrary == nullptr) {
        zq::showResourceLibraryFailure(*zq::resourceLibraryFailure("nativeinvoke"), GetLastError());
        return false;
    }
    return true;
}

void onProcessDetach() {
    if (runtime.interfaceTable != nullptr) {
        runtime.interfaceTable->Release();
        runtime.interfaceTable = nullptr;
    }
    if (runtime.resourceLibrary != nullptr) {
        FreeLibrary(runtime.resourceLibrary);
        runtime.resourceLibrary = nullptr;
    }
}

void lookUpControlHost() {
    if (runtime.createControl != nullptr) return;
    if (HMODULE host = LoadLibraryA("controlhost.dll")) {
        runtime.createControl = GetProcAddress(host, "CreateControl");
        runtime.createInstance = GetProcAddress(host, "CreateInstance");
        runtime.attachControl = GetProcAddress(host, "AttachControl");
    }
}

std::string initializeCom(JNIEnv* env, DWORD apartmentFlags, bool noGit, bool matchThread, bool viaControlHost) {
    runtime.matchThread = matchThread;
    runtime.viaControlHost = viaControlHost;
    threadHandlingInit(env);
    runtime.apartmentFlags = apartmentFlags;
    env->GetJavaVM(&runtime.startupJvm);
    javaThread();
    CoInitializeEx(nullptr, apartmentFlags);

    // Forgotten, not released: a thread of the previous start-up may still use it.
    runtime.interfaceTable = nullptr;
    if (!noGit) {
        IGlobalInterfaceTable* table = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&table));
        if (FAILED(hr)) {
            char text[64];
            std::snprintf(text, sizeof text, "*CoCreateInstance returned 0x%x", static_cast<unsigned>(hr));
            return text;
        }
        runtime.interfaceTable = table;
    }

    char text[1024];
    if (!initJniCache(env, text, sizeof text)) return text;

    lookUpControlHost();

    char report[1200];
    std::snprintf(report, sizeof report, "%s, loaded from %s", kVersion, runtime.modulePath);
    return report;
}

}  // namespace nativeinvoke
