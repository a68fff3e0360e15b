// controlhost's exports: fill a request, have the host thread run it, hand back results.
#include <windows.h>

#include "sta_thread.h"

using namespace zq::controlhost;

// Makes just the wake event here. The host thread starts with the first request, because a wait
// for a new thread inside DllMain would hang: that thread cannot run until the loader lock is
// free. FALSE on attach makes the load itself fail.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) return initializeStaThread() ? TRUE : FALSE;
    return TRUE;
}

extern "C" __declspec(dllexport) HWND CreateControl(const char* windowText, HWND parent, IGlobalInterfaceTable* git,
                                                    int x, int y, int width, int height, char* errorText,
                                                    DWORD* cookie) {
    CreateControlRequest request{x, y, width, height, parent, windowText, cookie, git, errorText, nullptr};
    if (!runOnSta(request)) {
        // "Intialization" kept as callers know it.
        if (errorText != nullptr) lstrcpynA(errorText, "STA Thread Intialization failed", kLongestErrorText + 1);
        return nullptr;
    }
    // Null here means the request ran and a step in it failed; errorText, if given, then names the
    // step.
    return request.window;
}

extern "C" __declspec(dllexport) HRESULT CreateInstance(const CLSID* clsid, const IID* iid, IGlobalInterfaceTable* git,
                                                        DWORD* cookie) {
    // Checked before queuing, since createInstanceOnSta follows all four pointers without a test.
    if (clsid == nullptr || iid == nullptr || git == nullptr || cookie == nullptr) return E_POINTER;
    CreateInstanceRequest request{clsid, iid, cookie, git, E_FAIL};
    if (!runOnSta(request)) return ERROR_DLL_INIT_FAILED;
    return request.result;
}

extern "C" __declspec(dllexport) HRESULT AttachControl(IGlobalInterfaceTable* git, DWORD cookie, HWND window,
                                                       HWND* windowOut) {
    // Cleared first, so that every failure below leaves a null window. windowOut itself may be
    // null.
    if (windowOut != nullptr) *windowOut = nullptr;
    if (git == nullptr) return E_POINTER;
    AttachControlRequest request{window, nullptr, cookie, git, E_FAIL};
    if (!runOnSta(request)) return ERROR_DLL_INIT_FAILED;
    if (windowOut != nullptr) *windowOut = request.resultWindow;
    return request.result;
}
