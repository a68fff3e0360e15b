// A stand-in for BraxMk whose self-registration answers what ZQ_STUB_BRIDGE_RESULT says
// (a hexadecimal HRESULT; S_OK when unset).
#include <windows.h>

#include <cstdlib>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE DllRegisterServer() {
    char value[32] = {};
    if (GetEnvironmentVariableA("ZQ_STUB_BRIDGE_RESULT", value, sizeof value) == 0) return S_OK;
    return static_cast<HRESULT>(std::strtoul(value, nullptr, 16));
}
