// What a control reference asks of controlhost. Every call hands controlhost the
// process's interface table: the control lives on controlhost's thread, and Java reaches
// it only through its cookie.
#include "controls/control_host.h"

#include <cstring>

#include <zq/jni/utf_chars.h>

#include "core/runtime.h"
#include "jni/failures.h"
#include "jni/jni_cache.h"

namespace nativeinvoke {
namespace {

using CreateControlFn = HWND (*)(const char* windowText, HWND parent, IGlobalInterfaceTable* git, int x, int y,
                                 int width, int height, char* errorText, DWORD* cookie);
using AttachControlFn = HRESULT (*)(IGlobalInterfaceTable* git, DWORD cookie, HWND window, HWND* windowOut);

// The host window class reads "{CLSID}" as the class of the control to create.
constexpr size_t kWindowTextSize = 256;
constexpr size_t kLongestClsidText = kWindowTextSize - 3;
constexpr size_t kErrorTextSize = 256;

HWND asWindow(jlong handle) { return reinterpret_cast<HWND>(static_cast<intptr_t>(handle)); }
jlong asJava(HWND window) { return static_cast<jlong>(reinterpret_cast<intptr_t>(window)); }

// Without the table no cookie can carry a control: as for a missing controlhost.
bool hostReady(JNIEnv* env, const char* step, bool entriesFound) {
    if (entriesFound && runtime.interfaceTable != nullptr) return true;
    checkComResult(step, env, E_UNEXPECTED);
    return false;
}

}  // namespace

jlong createControl(JNIEnv* env, jobject self, jstring clsidText, jlong parent, jint x, jint y, jint width,
                    jint height) {
    lookUpControlHost();
    bool found = runtime.createControl != nullptr && runtime.createInstance != nullptr;
    if (!hostReady(env, "CreateControl", found)) return 0;
    zq::jni::UtfChars clsid(env, clsidText);
    char windowText[kWindowTextSize] = "{";
    size_t length = strnlen(clsid.c_str(), kLongestClsidText);
    std::memcpy(windowText + 1, clsid.c_str(), length);
    windowText[length + 1] = '}';
    windowText[length + 2] = '\0';
    char errorText[kErrorTextSize] = {};
    DWORD cookie = 0;

    auto create = systemEntry<CreateControlFn>(runtime.createControl);
    HWND window = create(windowText, asWindow(parent), runtime.interfaceTable, x, y, width, height, errorText, &cookie);
    if (cookie != 0) {
        env->SetIntField(self, jniCache.gitCookieFieldID, static_cast<jint>(cookie));
    } else {
        errorText[kErrorTextSize - 1] = '\0';  // the host bounds its text; a stranger might not
        logMessage(env, 1, "%s", errorText);
    }
    return asJava(window);
}

jint attachControl(JNIEnv* env, jobject reference, jlong window) {
    // A reference that is gone or was released has no control to attach, and keeps no
    // window of one.
    if (reference == nullptr) return 0;
    DWORD cookie = static_cast<DWORD>(env->GetIntField(reference, jniCache.gitCookieFieldID));
    if (cookie == 0) {
        env->SetLongField(reference, jniCache.windowHandleOfCreatedControlID, jlong{0});
        return 0;
    }
    if (!hostReady(env, "AttachControl", runtime.attachControl != nullptr)) return E_UNEXPECTED;
    HWND attached = nullptr;
    auto attach = systemEntry<AttachControlFn>(runtime.attachControl);
    HRESULT hr = attach(runtime.interfaceTable, cookie, asWindow(window), &attached);
    env->SetLongField(reference, jniCache.windowHandleOfCreatedControlID, FAILED(hr) ? jlong{0} : asJava(attached));
    return checkComResult("AttachControl", env, hr);
}

void resizeControl(jlong window, jint width, jint height) {
    if (window == 0) return;
    SetWindowPos(asWindow(window), nullptr, 0, 0, width, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
}

}  // namespace nativeinvoke
