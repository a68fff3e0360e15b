// Tells a conformance case whether it runs under Wine, for the few places where Wine's
// behaviour is known to differ from Windows'. The layer follows Windows.
#pragma once

#include <windows.h>

inline bool runningUnderWine() {
#ifdef _WIN32
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}
