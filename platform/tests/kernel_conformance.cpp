// kernel32 behaviour the system relies on: modules, last error, TLS, critical sections,
// events and threads.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "wine_detect.h"

// Exercises the Win32 calls for modules, last error, TLS, critical sections, events and threads,
// with each test independent of the others. Several checks first set the last error to a known
// value, so that the value read afterwards must come from the call under test. The per-thread
// cases pass a second thread the address of a local, or capture it by reference, and wait for that
// thread to end before reading the local. Modules, handles and slots are released by the test that
// got them.
TEST(Modules, LoadFindAndFree) {
    HMODULE module = LoadLibraryA(ZQ_PROBE_MODULE);
    ASSERT_NE(module, nullptr) << GetLastError();
    using Answer = int(WINAPI*)();
    // GetProcAddress returns a generic function pointer; going through void* avoids the warning
    // some compilers give for a direct cast between unlike function types.
    auto answer = reinterpret_cast<Answer>(reinterpret_cast<void*>(GetProcAddress(module, "zq_probe_answer")));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);

    // A module's exports are its own: not what it imports from the system.
    for (const char* missing : {"no_such_export", "GetLastError", "SysAllocString"}) {
        // Reset for each name, because the failed lookup before it left the very value that is
        // expected here.
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, missing), nullptr) << missing;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << missing;
    }

    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    ASSERT_GT(n, 0u);
    // The return value leaves out the terminator. On Windows a truncated path would return the
    // buffer size, MAX_PATH, and so differ from strlen.
    EXPECT_EQ(std::strlen(path), n);
    EXPECT_NE(std::string(path).find("probe"), std::string::npos) << path;
    EXPECT_TRUE(FreeLibrary(module));
}

// Optional system functions are looked up at run time by library name, in any case and
// with or without the extension.
TEST(Modules, SystemLibrariesByNameGiveTheirFunctions) {
    struct Case {
        const char* library;
        const char* function;
    };
    // The spellings vary in case, and OLE32 has no extension, so LoadLibraryA has to append .dll
    // itself.
    const Case cases[] = {
        {"Ole32.dll", "CreateObjrefMoniker"}, {"OLE32", "CoCreateInstance"},     {"oleaut32.DLL", "SysAllocString"},
        {"kernel32.dll", "GetLastError"},     {"ADVAPI32.dll", "RegOpenKeyExA"}, {"ws2_32.dll", "WSAStartup"},
        {"rpcrt4.dll", "UuidFromStringA"},    {"user32.dll", "MessageBoxA"},
    };
    for (const Case& c : cases) {
        HMODULE module = LoadLibraryA(c.library);
        ASSERT_NE(module, nullptr) << c.library << " " << GetLastError();
        EXPECT_NE(GetProcAddress(module, c.function), nullptr) << c.library << "!" << c.function;
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(module, "ZqNoSuchFunction"), nullptr) << c.library;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND)) << c.library;
        // GetModuleHandleA adds no reference, so the one FreeLibrary below balances the
        // LoadLibraryA above.
        EXPECT_NE(GetModuleHandleA(c.library), nullptr) << c.library;
        EXPECT_TRUE(FreeLibrary(module)) << c.library;
    }

    // What is found is the function itself, callable as declared.
    HMODULE oleaut = LoadLibraryA("oleaut32.dll");
    using SysStringLenFn = UINT(WINAPI*)(BSTR);
    auto length = reinterpret_cast<SysStringLenFn>(reinterpret_cast<void*>(GetProcAddress(oleaut, "SysStringLen")));
    ASSERT_NE(length, nullptr);
    BSTR text = SysAllocString(OLESTR("four"));
    // SysStringLen counts characters, not bytes: four letters give 4, not 8.
    EXPECT_EQ(length(text), 4u);
    SysFreeString(text);
    FreeLibrary(oleaut);
}

TEST(Modules, MissingLibrarySetsModNotFound) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("zq_no_such_module_anywhere.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, ExecutablePathTruncatesAndSaysSo) {
    char full[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, full, sizeof full);
    // A path longer than 5 characters is sure not to fit the 5-byte buffer below.
    ASSERT_GT(n, 5u);
    EXPECT_NE(std::string(full).find("platform_conformance"), std::string::npos) << full;

    char small[5];
    SetLastError(0);
    // Truncation returns the buffer size, 5, not the length needed, so a caller can only retry
    // with a larger buffer.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), 5u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // Windows (since Vista) keeps size-1 characters and terminates; Wine fills all five
    // and leaves the text unterminated, as Windows XP did.
    if (!runningUnderWine()) {
        EXPECT_EQ(small[4], '\0');
        EXPECT_EQ(std::string(small), std::string(full, 4));
    }
}

namespace {
// Stores the last error this new thread starts with in the creator's DWORD. The 555 set afterwards
// must not replace the creator's 1234.
DWORD WINAPI readAndSetLastError(LPVOID arg) {
    *static_cast<DWORD*>(arg) = GetLastError();
    SetLastError(555);
    return 0;
}
}  // namespace

// Plain Win32 threads here: a C++ runtime's thread join may touch the caller's last error.
TEST(LastError, IsPerThread) {
    // 99 differs from the expected 0, so a thread that stored nothing would fail the last check.
    DWORD seen = 99;
    HANDLE thread = CreateThread(nullptr, 0, readAndSetLastError, &seen, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    SetLastError(1234);
    WaitForSingleObject(thread, INFINITE);
    // Read before CloseHandle, so that just the wait lies between setting 1234 and checking it.
    EXPECT_EQ(GetLastError(), 1234u);
    CloseHandle(thread);
    EXPECT_EQ(seen, 0u);
}

TEST(ThreadLocalStorage, SlotsArePerThreadAndStartEmpty) {
    DWORD slot = TlsAlloc();
    ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
    int mine = 1;
    ASSERT_TRUE(TlsSetValue(slot, &mine));
    // Starts non-null, so the null found later must have been read by the other thread.
    void* other = &mine;
    std::thread([&] { other = TlsGetValue(slot); }).join();
    EXPECT_EQ(other, nullptr);
    // A slot may hold null as a value, and callers tell that from a failure by the last error; 77
    // makes the reset visible.
    SetLastError(77);
    EXPECT_EQ(TlsGetValue(slot), &mine);
    EXPECT_EQ(GetLastError(), 0u);  // a successful get clears the last error
    EXPECT_TRUE(TlsFree(slot));
}

TEST(CriticalSection, IsRecursiveAndExcludesOthers) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // This makes two entries by the owner, so two leaves are needed before another thread can get
    // in.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner may enter again
    BOOL otherGot = TRUE;
    std::thread([&] { otherGot = TryEnterCriticalSection(&cs); }).join();
    EXPECT_FALSE(otherGot);
    LeaveCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    std::thread([&] {
        otherGot = TryEnterCriticalSection(&cs);
        // The thread that entered has to leave, as the section must be unowned when it is deleted.
        if (otherGot) LeaveCriticalSection(&cs);
    }).join();
    EXPECT_TRUE(otherGot);
    DeleteCriticalSection(&cs);
}

TEST(Events, AutoResetWakesOnceManualResetStays) {
    // FALSE, TRUE means auto-reset and initially signalled: the first wait consumes the signal,
    // and the second times out after 10 ms.
    HANDLE autoEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(autoEvent, nullptr);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 10), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(SetEvent(autoEvent));
    EXPECT_EQ(WaitForSingleObject(autoEvent, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(autoEvent));

    // TRUE, FALSE means manual-reset and initially unsignalled: waits leave the signal set, so two
    // in a row succeed until ResetEvent.
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    CloseHandle(manual);
}

namespace {
DWORD WINAPI threadBody(LPVOID arg) {
    auto* ran = static_cast<std::atomic<DWORD>*>(arg);
    ran->store(GetCurrentThreadId());
    return 17;
}
}  // namespace

TEST(Threads, RunWaitAndExitCode) {
    std::atomic<DWORD> ranOn{0};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, threadBody, &ranOn, 0, &id);
    ASSERT_NE(thread, nullptr);
    // The wait must come first: a running thread reports STILL_ACTIVE as its exit code and may not
    // have stored its id yet.
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 17u);
    EXPECT_EQ(ranOn.load(), id);
    EXPECT_NE(id, GetCurrentThreadId());
    EXPECT_TRUE(CloseHandle(thread));
}
