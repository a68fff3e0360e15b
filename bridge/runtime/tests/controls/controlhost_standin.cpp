// A recording controlhost for the Linux hosting, where no control can be created: its
// three exports write down what they were given and answer as controlhost does, with real
// cookies of the caller's interface table. Test natives of zq.braxonia.ControlHostStandIn
// hand the record (and what the platform layer's SetWindowPos was asked) to Java.
#include <windows.h>
#include <jni.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <zq/com_ptr.h>
#include <zq/com_server/object.h>
#include <zq/jni/local_ref.h>
#include <zqplat/testing.h>

namespace {

std::mutex recordMutex;
std::vector<std::string> record;

void note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void note(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::lock_guard<std::mutex> lock(recordMutex);
    record.emplace_back(line);
}

unsigned long long bits(const void* p) { return static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)); }

// The object a created control stands for: only its identity matters.
class ControlObject final : public zq::com::Object<IUnknown> {};

std::atomic<uintptr_t> nextWindow{0x7100};

jobjectArray javaLines(JNIEnv* env, const std::vector<std::string>& lines) {
    zq::jni::LocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
    if (!stringClass) return nullptr;
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass.get(), nullptr);
    for (size_t i = 0; out != nullptr && i < lines.size(); ++i) {
        zq::jni::LocalRef<jstring> line(env, env->NewStringUTF(lines[i].c_str()));
        if (!line) return nullptr;
        env->SetObjectArrayElement(out, static_cast<jsize>(i), line.get());
    }
    return out;
}

}  // namespace

extern "C" {

// Parent 0 stands for a window that cannot be made; any other call makes a control.
__attribute__((visibility("default"))) HWND CreateControl(const char* windowText, HWND parent,
                                                          IGlobalInterfaceTable* git, int x, int y, int width,
                                                          int height, char* errorText, DWORD* cookie) {
    note("CreateControl text=%s length=%zu parent=0x%llx table=%s at=%d,%d size=%dx%d cookie=%lu error=%s",
         windowText, std::strlen(windowText), bits(parent), git != nullptr ? "yes" : "no", x, y, width, height,
         static_cast<unsigned long>(*cookie), errorText[0] == '\0' ? "clear" : "dirty");
    if (parent == nullptr) {
        std::strcpy(errorText, "::CreateWindow returned null window");
        return nullptr;
    }
    zq::ComPtr<ControlObject> control = zq::com::make<ControlObject>();
    HRESULT hr = git->RegisterInterfaceInGlobal(control.get(), IID_IUnknown, cookie);
    if (FAILED(hr)) {
        std::snprintf(errorText, 58, "::RegisterInterfaceInGlobal returned 0x%x status", static_cast<unsigned>(hr));
        return nullptr;
    }
    return reinterpret_cast<HWND>(nextWindow.fetch_add(0x10));
}

__attribute__((visibility("default"))) HRESULT CreateInstance(const CLSID*, const IID*, IGlobalInterfaceTable*,
                                                              DWORD* cookie) {
    note("CreateInstance");
    *cookie = 0;
    return E_NOTIMPL;
}

__attribute__((visibility("default"))) HRESULT AttachControl(IGlobalInterfaceTable* git, DWORD cookie, HWND window,
                                                             HWND* windowOut) {
    note("AttachControl table=%s cookie=%lu window=0x%llx", git != nullptr ? "yes" : "no",
         static_cast<unsigned long>(cookie), bits(window));
    *windowOut = nullptr;
    zq::ComPtr<IUnknown> control;
    HRESULT hr = git->GetInterfaceFromGlobal(cookie, IID_IUnknown, control.putVoid());
    if (FAILED(hr)) return hr;
    *windowOut = window;
    return S_OK;
}

// What controlhost was asked since the last call, oldest first.
JNIEXPORT jobjectArray JNICALL Java_zq_braxonia_ControlHostStandIn_calls(JNIEnv* env, jclass) {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(recordMutex);
        lines.swap(record);
    }
    return javaLines(env, lines);
}

// What SetWindowPos was asked since the last call, oldest first.
JNIEXPORT jobjectArray JNICALL Java_zq_braxonia_ControlHostStandIn_windowPositions(JNIEnv* env, jclass) {
    std::vector<std::string> lines;
    for (const zqplat::WindowPositionRequest& r : zqplat::windowPositionRequests()) {
        char line[160];
        std::snprintf(line, sizeof line, "window=0x%llx after=0x%llx at=%d,%d size=%dx%d flags=0x%x", bits(r.window),
                      bits(r.insertAfter), r.x, r.y, r.cx, r.cy, r.flags);
        lines.emplace_back(line);
    }
    zqplat::clearWindowPositionRequests();
    return javaLines(env, lines);
}

}  // extern "C"
