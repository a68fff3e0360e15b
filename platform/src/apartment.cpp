// COM apartments per thread: the first initialisation chooses the model; later ones
// count and answer S_FALSE, or RPC_E_CHANGED_MODE for the other model.
#include <windows.h>

namespace {
struct Apartment {
    int initCount = 0;
    bool singleThreaded = false;
};
thread_local Apartment apartment;
}  // namespace

EXTERN_C HRESULT WINAPI CoInitializeEx(LPVOID, DWORD coinit) {
    bool sta = (coinit & COINIT_APARTMENTTHREADED) != 0;
    if (apartment.initCount > 0) {
        if (apartment.singleThreaded != sta) return RPC_E_CHANGED_MODE;
        ++apartment.initCount;
        return S_FALSE;
    }
    apartment.singleThreaded = sta;
    apartment.initCount = 1;
    return S_OK;
}

EXTERN_C HRESULT WINAPI CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

EXTERN_C void WINAPI CoUninitialize() {
    if (apartment.initCount > 0) --apartment.initCount;
}
