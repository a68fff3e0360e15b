// The three functions the performance library looks up by the names in the service's
// Performance key.
#include <windows.h>

#include "counter_provider.h"

#ifdef _WIN32
#define PERFPROVIDER_EXPORT extern "C" __declspec(dllexport)
#else
#define PERFPROVIDER_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
zq::perf::CounterProvider provider;
}

// The device names are not used.
PERFPROVIDER_EXPORT DWORD APIENTRY OpenZQPerformanceData(LPWSTR) { return provider.open(); }

PERFPROVIDER_EXPORT DWORD APIENTRY CollectZQPerformanceData(LPWSTR valueName, LPVOID* data, LPDWORD byteCount,
                                                            LPDWORD objectCount) {
    return provider.collect(valueName, data, byteCount, objectCount);
}

PERFPROVIDER_EXPORT DWORD APIENTRY CloseZQPerformanceData() { return provider.close(); }
