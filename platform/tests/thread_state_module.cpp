// A library that keeps to its own copy of the platform layer, as a JNI library loaded by
// a JVM does (in the Linux build it is linked to bind its own symbols first).
#include <windows.h>

// Stores value in a fresh TLS slot, with the last error set around it, and reads it back.
EXTERN_C __declspec(dllexport) LPVOID WINAPI zq_probe_tls_round_trip(LPVOID value) {
    DWORD slot = TlsAlloc();
    if (slot == TLS_OUT_OF_INDEXES) return nullptr;
    SetLastError(1234);
    TlsSetValue(slot, value);
    LPVOID back = TlsGetValue(slot);
    TlsFree(slot);
    return back;
}

EXTERN_C __declspec(dllexport) DWORD WINAPI zq_probe_last_error_round_trip(DWORD code) {
    SetLastError(code);
    return GetLastError();
}
