// The requests that callers hand to the host thread: one record per call, on the
// caller's stack, filled with the arguments and read back for the results.
#pragma once

#include <objidl.h>
#include <windows.h>

#include <cstdint>

#include "control_hosting.h"

namespace zq::controlhost {

enum class RequestKind : uint32_t { createControl = 0, createInstance = 1, attachControl = 2 };

struct CreateControlRequest {
    int x, y, width, height;
    HWND parent;
    const char* windowText;
    DWORD* cookie;
    IGlobalInterfaceTable* git;
    char* errorText;  // may be null: then no text is written
    HWND window;      // result: the new control window, null on failure
};

struct CreateInstanceRequest {
    const CLSID* clsid;
    const IID* iid;
    DWORD* cookie;
    IGlobalInterfaceTable* git;
    HRESULT result;
};

struct AttachControlRequest {
    HWND window;
    HWND resultWindow;
    DWORD cookie;
    IGlobalInterfaceTable* git;
    HRESULT result;
};

// The texts are at most this long (the longest with eight hexadecimal digits).
inline constexpr size_t kLongestErrorText = 57;

// Run on the host thread, which has entered its apartment and initialised hosting.
void createControlOnSta(const ControlHosting& hosting, CreateControlRequest& request);
void createInstanceOnSta(const ControlHosting& hosting, CreateInstanceRequest& request);
void attachControlOnSta(const ControlHosting& hosting, AttachControlRequest& request);

}  // namespace zq::controlhost
