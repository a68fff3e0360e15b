// The platform's control-hosting functions (atl.dll). mingw ships no prototypes for
// them, so they are declared here from their documented signatures and looked up at
// run time by the host thread.
#pragma once

#include <windows.h>

namespace zq::controlhost {

using AtlAxWinInitFunction = BOOL(WINAPI*)();
using AtlAxGetControlFunction = HRESULT(WINAPI*)(HWND window, IUnknown** control);
using AtlAxAttachControlFunction = HRESULT(WINAPI*)(IUnknown* control, HWND window, IUnknown** container);

// The class that AtlAxWinInit registers: its window text names the control.
inline constexpr char kHostWindowClass[] = "AtlAxWin";

struct ControlHosting {
    AtlAxWinInitFunction winInit = nullptr;
    AtlAxGetControlFunction getControl = nullptr;
    AtlAxAttachControlFunction attachControl = nullptr;
};

// Loads atl.dll (kept for the life of the process) and finds the three functions;
// false when any is missing.
bool loadControlHosting(ControlHosting& hosting);

}  // namespace zq::controlhost
