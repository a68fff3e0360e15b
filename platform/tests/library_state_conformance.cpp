// Per-thread state of the layer used from inside a loaded library, as every JNI library
// and COM server of the system uses it.
#include <gtest/gtest.h>
#include <windows.h>

TEST(LibraryThreadState, TlsAndLastErrorHoldInsideALibrary) {
    HMODULE module = LoadLibraryA(ZQ_THREAD_STATE_MODULE);
    ASSERT_NE(module, nullptr) << GetLastError();
    auto tlsRoundTrip = reinterpret_cast<LPVOID(WINAPI*)(LPVOID)>(
        reinterpret_cast<void*>(GetProcAddress(module, "zq_probe_tls_round_trip")));
    auto lastErrorRoundTrip = reinterpret_cast<DWORD(WINAPI*)(DWORD)>(
        reinterpret_cast<void*>(GetProcAddress(module, "zq_probe_last_error_round_trip")));
    ASSERT_NE(tlsRoundTrip, nullptr);
    ASSERT_NE(lastErrorRoundTrip, nullptr);
    int marker = 0;
    EXPECT_EQ(tlsRoundTrip(&marker), &marker);
    EXPECT_EQ(lastErrorRoundTrip(4321), 4321u);
    FreeLibrary(module);
}
