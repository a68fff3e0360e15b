// Window handles of AWT components. The interface's entry is looked up once and kept; each
// call locks the component's drawing surface only for as long as it reads the handle.
#include "controls/jawt_window.h"

#include <jawt.h>

#include <atomic>

#include "core/runtime.h"
#include "jni/failures.h"

namespace nativeinvoke {
namespace {

#ifdef _WIN32
constexpr const char* kJawtLibrary = "jawt.dll";
#else
constexpr const char* kJawtLibrary = "libjawt.so";
#endif
constexpr jint kJawtVersion = 0x10003;

using GetAwtFn = jboolean(JNICALL*)(JNIEnv*, JAWT*);
std::atomic<GetAwtFn> cachedGetAwt{nullptr};

// Logs text at level 1 and leaves it as a pending RuntimeException.
void refuse(JNIEnv* env, const char* text) {
    logMessage(env, 1, "%s", text);
    throwRuntime(env, text);
}

GetAwtFn getAwtEntry(JNIEnv* env) {
    if (GetAwtFn known = cachedGetAwt.load()) return known;
    HMODULE jawt = LoadLibraryA(kJawtLibrary);  // kept for the life of the process
    if (jawt == nullptr) {
        logMessage(env, 1, "Loading jawt.dll (libjawt.so on Solaris) failed. This is normal if java.version < 1.3");
        throwRuntime(env, "Loading jawt.dll failed. This is normal if java.version < 1.3");
        return nullptr;
    }
    logMessage(env, 1, "Loaded jawt.dll.");
    auto entry = systemEntry<GetAwtFn>(GetProcAddress(jawt, "JAWT_GetAWT"));
    if (entry == nullptr) {
        refuse(env, "Getting address of JAWT_GetAWT failed.");
        return nullptr;
    }
    cachedGetAwt.store(entry);
    return entry;
}

// The component's drawing surface, freed when the owner goes.
class DrawingSurface {
public:
    DrawingSurface(JNIEnv* env, const JAWT& awt, jobject component)
        : awt_(awt), ds_(component != nullptr ? awt.GetDrawingSurface(env, component) : nullptr) {}
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;
    ~DrawingSurface() {
        if (ds_ != nullptr) awt_.FreeDrawingSurface(ds_);
    }
    JAWT_DrawingSurface* get() const { return ds_; }

private:
    const JAWT& awt_;
    JAWT_DrawingSurface* ds_;
};

// A held lock on a drawing surface, released when the owner goes.
class SurfaceLock {
public:
    explicit SurfaceLock(JAWT_DrawingSurface* ds) : ds_(ds), result_(ds->Lock(ds)) {}
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;
    ~SurfaceLock() {
        if (held()) ds_->Unlock(ds_);
    }
    bool held() const { return (result_ & JAWT_LOCK_ERROR) == 0; }

private:
    JAWT_DrawingSurface* ds_;
    jint result_;
};

// The surface information of a locked surface, freed when the owner goes.
class SurfaceInfo {
public:
    explicit SurfaceInfo(JAWT_DrawingSurface* ds) : ds_(ds), info_(ds->GetDrawingSurfaceInfo(ds)) {}
    SurfaceInfo(const SurfaceInfo&) = delete;
    SurfaceInfo& operator=(const SurfaceInfo&) = delete;
    ~SurfaceInfo() {
        if (info_ != nullptr) ds_->FreeDrawingSurfaceInfo(info_);
    }
    JAWT_DrawingSurfaceInfo* get() const { return info_; }

private:
    JAWT_DrawingSurface* ds_;
    JAWT_DrawingSurfaceInfo* info_;
};

}  // namespace

jlong componentWindowHandle(JNIEnv* env, jobject component) {
    GetAwtFn getAwt = getAwtEntry(env);
    if (getAwt == nullptr) return 0;
    JAWT awt{};
    awt.version = kJawtVersion;
    if (!getAwt(env, &awt)) {
        refuse(env, "Call to JAWT_GetAWT failed.");
        return 0;
    }
    // A null component has no surface: the interface itself would dereference it.
    DrawingSurface ds(env, awt, component);
    if (ds.get() == nullptr) {
        logMessage(env, 1, "Java_com_orvik_braxonia_NativeObjRef_getJdk13WindowsHandle: ds == NULL.");
        return 0;
    }
    SurfaceLock lock(ds.get());
    if (!lock.held()) {
        refuse(env, "JAWT_LOCK_ERROR.");
        return 0;
    }
    SurfaceInfo info(ds.get());
    if (info.get() == nullptr || info.get()->platformInfo == nullptr) {
        logMessage(env, 1, "Java_com_orvik_braxonia_NativeObjRef_getJdk13WindowsHandle: dsi == NULL.");
        return 0;
    }
    // Both platforms' information begins with the window: the HWND, or the X drawable.
    return static_cast<jlong>(*static_cast<const intptr_t*>(info.get()->platformInfo));
}

}  // namespace nativeinvoke
