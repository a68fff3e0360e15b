/*
 * Creates controls and COM objects on the host thread and passes them to other threads as cookies
 * in the global interface table. Creating a control makes its host window, fetches the control
 * that the window text names and registers it; creating an instance registers a bare object the
 * same way. Attaching goes the other way, from a cookie back to the object and into a window. Each
 * step runs only if the one before it worked, and results return through the request record.
 */
#include "requests.h"

#include <cstdio>

#include <zq/com_ptr.h>

namespace zq::controlhost {
namespace {

// Cuts at 58 characters with the final null, so errorText must have room for that many. The
// longest text, from AtlAxGetControl with a status such as 0x80004005, is exactly 57.
template <typename... Args>
void writeError(char* errorText, const char* format, Args... args) {
    if (errorText == nullptr) return;
    std::snprintf(errorText, kLongestErrorText + 1, format, args...);
}

}  // namespace

void createControlOnSta(const ControlHosting& hosting, CreateControlRequest& request) {
    request.window = nullptr;
    HWND window = CreateWindowExA(0, kHostWindowClass, request.windowText, WS_CHILD | WS_VISIBLE, request.x,
                                  request.y, request.width, request.height, request.parent, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) {
        writeError(request.errorText, "::CreateWindow returned null window");
        return;
    }
    ComPtr<IUnknown> control;
    HRESULT hr = hosting.getControl(window, control.put());
    // The pointer decides, not the status: a window without a control is a failure even if hr
    // reports success.
    if (!control) {
        writeError(request.errorText, "::AtlAxGetControl returned null ptr and 0x%x status", static_cast<unsigned>(hr));
        return;
    }
    if (request.cookie == nullptr || request.git == nullptr) {
        writeError(request.errorText, "::RegisterInterfaceInGlobal returned 0x%x status", static_cast<unsigned>(E_POINTER));
        return;
    }
    *request.cookie = 0;
    hr = request.git->RegisterInterfaceInGlobal(control.get(), IID_IUnknown, request.cookie);
    if (FAILED(hr)) {
        *request.cookie = 0;
        writeError(request.errorText, "::RegisterInterfaceInGlobal returned 0x%x status", static_cast<unsigned>(hr));
        return;
    }
    request.window = window;
}

void createInstanceOnSta(const ControlHosting&, CreateInstanceRequest& request) {
    *request.cookie = 0;
    ComPtr<IUnknown> object;
    request.result = CoCreateInstance(*request.clsid, nullptr, CLSCTX_ALL, *request.iid, object.putVoid());
    if (SUCCEEDED(request.result) && object) {
        HRESULT hr = request.git->RegisterInterfaceInGlobal(object.get(), *request.iid, request.cookie);
        if (FAILED(hr)) {
            *request.cookie = 0;
            // The local reference is dropped on return, so the caller is told of the failure and
            // gets cookie 0.
            request.result = hr;
        }
    }
}

void attachControlOnSta(const ControlHosting& hosting, AttachControlRequest& request) {
    request.resultWindow = nullptr;
    ComPtr<IUnknown> control;
    request.result = request.git->GetInterfaceFromGlobal(request.cookie, IID_IUnknown, control.putVoid());
    if (FAILED(request.result)) return;
    // A window that is gone (or was never one) is refused before the host subclasses it.
    if (!IsWindow(request.window)) {
        request.result = HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
        return;
    }
    request.result = hosting.attachControl(control.get(), request.window, nullptr);
    if (SUCCEEDED(request.result)) request.resultWindow = request.window;
}

}  // namespace zq::controlhost
