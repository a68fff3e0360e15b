// Named page-file-backed mappings and named mutexes: what the shared counter block relies on.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, as on Windows.
#include <sddl.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "named_block_checks.h"

namespace {

using zq_test::createBlock;
constexpr DWORD kSize = zq_test::kBlockSize;

// Stops at the first non-zero byte. The caller must keep n within the mapped size; an n of 0 gives
// true.
bool allZero(const void* view, size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(view);
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Waits on a handle from a thread of its own: ownership of a mutex is per thread.
DWORD waitElsewhere(HANDLE h, DWORD milliseconds, bool releaseAfter = true) {
    // The new thread writes this local through the capture, and the join comes before it is read,
    // so no lock is needed.
    DWORD result = WAIT_FAILED;
    std::thread([&] {
        result = WaitForSingleObject(h, milliseconds);
        // Both results make this thread the owner, WAIT_ABANDONED included. It must release before
        // it ends, or the next waiter would find the mutex abandoned; releaseAfter = false brings
        // that about on purpose.
        if (releaseAfter && (result == WAIT_OBJECT_0 || result == static_cast<DWORD>(WAIT_ABANDONED))) ReleaseMutex(h);
    }).join();
    return result;
}

TEST(NamedMapping, TwoCreatesGiveTwoViewsOfOneZeroFilledBlock) {
    // 12345 is neither of the codes expected below, so reading ERROR_SUCCESS shows that the create
    // itself wrote it.
    SetLastError(12345);
    HANDLE first = createBlock("Global\\ZqConformanceBlockA");
    ASSERT_NE(first, nullptr) << GetLastError();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "a new object clears the last error";
    HANDLE second = createBlock("Global\\ZqConformanceBlockA");
    ASSERT_NE(second, nullptr) << GetLastError();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(first, second);

    // A length of 0 maps everything from the offset to the end of the mapping.
    auto* a = static_cast<unsigned char*>(MapViewOfFile(first, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    // FILE_MAP_WRITE grants reading as well, so b can be compared below.
    auto* b = static_cast<unsigned char*>(MapViewOfFile(second, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(a, nullptr) << GetLastError();
    ASSERT_NE(b, nullptr) << GetLastError();
    EXPECT_NE(a, b) << "two views";
    // Has to come before the first write to either view.
    EXPECT_TRUE(allZero(a, kSize)) << "a new page-file-backed block is zero-filled";
    // Ten bytes are the nine characters and the terminator, so b can be read as a C string.
    std::memcpy(a, "through a", 10);
    EXPECT_STREQ(reinterpret_cast<char*>(b), "through a");
    // Index 151 is the last byte of the 152-byte block, and this write goes the other way, from b
    // to a.
    b[151] = 0x5a;
    EXPECT_EQ(a[151], 0x5a);

    // A read-only view sees the same memory (writing through it would fault).
    auto* reader = static_cast<const unsigned char*>(MapViewOfFile(first, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(reader, nullptr) << GetLastError();
    EXPECT_EQ(reader[151], 0x5a);

    EXPECT_TRUE(UnmapViewOfFile(reader));
    EXPECT_TRUE(UnmapViewOfFile(a));
    EXPECT_TRUE(UnmapViewOfFile(b));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
}

TEST(NamedMapping, GlobalAndPlainNamesAreDifferentObjects) {
    HANDLE global = createBlock("Global\\ZqConformanceBlockB");
    ASSERT_NE(global, nullptr);
    SetLastError(12345);
    HANDLE plain = createBlock("ZqConformanceBlockB");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "not the global one";
    SetLastError(12345);
    HANDLE local = createBlock("Local\\ZqConformanceBlockB");
    ASSERT_NE(local, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "Local\\ is the plain name";
    for (HANDLE h : {global, plain, local}) CloseHandle(h);
}

// The name goes with the last handle; a view left over keeps only its own memory.
TEST(NamedMapping, GoesAwayWithItsLastHandle) {
    HANDLE h = createBlock("ZqConformanceBlockC");
    ASSERT_NE(h, nullptr);
    auto* view = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    // The non-zero fill tells the old block from the zero-filled one that expectGoneThenNew
    // requires.
    std::memset(view, 0xab, kSize);
    HANDLE other = createBlock("ZqConformanceBlockC");
    ASSERT_NE(other, nullptr);
    // Both handles are closed while view stays mapped, which is the case under test: the mapped
    // memory must not keep the name alive.
    ASSERT_TRUE(CloseHandle(h));
    ASSERT_TRUE(CloseHandle(other));

    HANDLE fresh = nullptr;
    unsigned char* freshView = nullptr;
    zq_test::expectGoneThenNew("ZqConformanceBlockC", fresh, freshView);
    // A failed ASSERT inside the helper returns from the helper alone, so the pointer is checked
    // again before it is written through.
    ASSERT_NE(freshView, nullptr);
    freshView[0] = 1;
    EXPECT_EQ(view[0], 0xab) << "the old view still holds the old block";
    EXPECT_TRUE(UnmapViewOfFile(view));
    EXPECT_TRUE(UnmapViewOfFile(freshView));
    CloseHandle(fresh);
}

TEST(NamedMapping, OpenFindsAnExistingBlock) {
    HANDLE created = createBlock("Global\\ZqConformanceBlockD");
    ASSERT_NE(created, nullptr);
    auto* writer = static_cast<char*>(MapViewOfFile(created, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(writer, nullptr);
    std::strcpy(writer, "opened");
    HANDLE opened = OpenFileMappingA(FILE_MAP_READ, FALSE, "Global\\ZqConformanceBlockD");
    ASSERT_NE(opened, nullptr) << GetLastError();
    auto* reader = static_cast<const char*>(MapViewOfFile(opened, FILE_MAP_READ, 0, 0, 0));
    ASSERT_NE(reader, nullptr);
    EXPECT_STREQ(reader, "opened");
    SetLastError(0);
    // A view cannot have more access than its handle was opened with, even though the mapping
    // itself was created as PAGE_READWRITE.
    EXPECT_EQ(MapViewOfFile(opened, FILE_MAP_WRITE, 0, 0, 0), nullptr) << "opened for reading only";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    UnmapViewOfFile(reader);
    UnmapViewOfFile(writer);
    CloseHandle(opened);
    CloseHandle(created);
}

TEST(NamedMapping, StringSecurityDescriptorIsAcceptedAndFreedWithLocalFree) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The string describes a protected access list, one that inherits no entries: full access for
    // the owner, and read and write for the system, local service, network service and
    // administrators.
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
        "D:P(A;;GA;;;OW)(A;;GRGW;;;SY)(A;;GRGW;;;LS)(A;;GRGW;;;NS)(A;;GRGW;;;BA)", SDDL_REVISION_1, &descriptor,
        nullptr))
        << GetLastError();
    ASSERT_NE(descriptor, nullptr);
    // TRUE makes handles created with these attributes inheritable by child processes; the mapping
    // and the mutex share them.
    SECURITY_ATTRIBUTES sa{sizeof sa, descriptor, TRUE};
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, &sa, PAGE_READWRITE, 0, kSize, "ZqConformanceBlockE");
    EXPECT_NE(mapping, nullptr) << GetLastError();
    void* view = MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0);
    EXPECT_NE(view, nullptr) << "the owner may write";
    HANDLE mutex = CreateMutexA(&sa, FALSE, "ZqConformanceMutexE");
    EXPECT_NE(mutex, nullptr) << GetLastError();
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    UnmapViewOfFile(view);
    CloseHandle(mutex);
    CloseHandle(mapping);
    // The conversion allocates the descriptor for the caller to release with LocalFree, which
    // returns null on success.
    EXPECT_EQ(LocalFree(descriptor), nullptr);
}

TEST(NamedMutex, SecondCreateOpensTheSameMutex) {
    SetLastError(12345);
    HANDLE first = CreateMutexA(nullptr, FALSE, "Global\\ZqConformanceMutexA");
    ASSERT_NE(first, nullptr) << GetLastError();
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE second = CreateMutexA(nullptr, TRUE, "Global\\ZqConformanceMutexA");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Had the TRUE been honoured, this thread would own the mutex and the zero-timeout wait on the
    // other thread would time out.
    EXPECT_EQ(waitElsewhere(first, 0), WAIT_OBJECT_0) << "the initial owner flag of an existing mutex is ignored";

    ASSERT_EQ(WaitForSingleObject(first, 1000), WAIT_OBJECT_0);
    EXPECT_EQ(waitElsewhere(second, 50), static_cast<DWORD>(WAIT_TIMEOUT)) << "held through the other handle";
    // Each successful wait by the owner adds one to the hold, whichever handle is used: 2 here, 1
    // after the first release and 0 after the second, when another thread can take it.
    ASSERT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "recursive for its owner";
    EXPECT_TRUE(ReleaseMutex(second));
    EXPECT_EQ(waitElsewhere(first, 50), static_cast<DWORD>(WAIT_TIMEOUT)) << "still held once";
    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_EQ(waitElsewhere(second, 1000), WAIT_OBJECT_0);
    CloseHandle(first);
    CloseHandle(second);
}

TEST(NamedMutex, OpenFindsAnExistingMutexOnly) {
    for (const char* name : {"Global\\ZqConformanceMutexOpen", "ZqConformanceMutexOpen"}) {
        SetLastError(0);
        // SYNCHRONIZE is the right to wait and MUTEX_MODIFY_STATE the right to release; the opened
        // handle is used for both below.
        EXPECT_EQ(OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name), nullptr) << name;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << name;
        HANDLE created = CreateMutexA(nullptr, TRUE, name);
        ASSERT_NE(created, nullptr) << name;
        HANDLE opened = OpenMutexA(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, name);
        ASSERT_NE(opened, nullptr) << name << ": " << GetLastError();
        EXPECT_EQ(waitElsewhere(opened, 0), static_cast<DWORD>(WAIT_TIMEOUT)) << "held through the creator's handle";
        // TRUE in CreateMutexA made this thread the owner, so the release has to come from this
        // thread and not from a helper.
        EXPECT_TRUE(ReleaseMutex(created));
        EXPECT_EQ(waitElsewhere(opened, 1000), WAIT_OBJECT_0) << "waited for and released through the opened one";
        CloseHandle(opened);
        CloseHandle(created);
    }
}

TEST(NamedMutex, OnlyTheOwnerReleasesAndAWaiterGetsItThen) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "ZqConformanceMutexB");
    ASSERT_NE(mutex, nullptr);
    DWORD released = TRUE;
    DWORD error = 0;
    std::thread([&] {
        released = ReleaseMutex(mutex);
        // The last error belongs to the thread that made the call, so it must be read here and not
        // after the join.
        error = GetLastError();
    }).join();
    EXPECT_FALSE(released);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_OWNER));

    std::atomic<DWORD> result{WAIT_FAILED};
    std::thread waiter([&] {
        // The limit of 5 seconds makes a missed wake-up fail the test instead of hanging it.
        result = WaitForSingleObject(mutex, 5000);
        if (result == WAIT_OBJECT_0) ReleaseMutex(mutex);
    });
    // Gives the waiter time to block. If it starts later than this, the next check still passes,
    // because result keeps its initial WAIT_FAILED.
    Sleep(50);
    EXPECT_EQ(result.load(), WAIT_FAILED) << "still waiting";
    EXPECT_TRUE(ReleaseMutex(mutex));
    waiter.join();
    EXPECT_EQ(result.load(), WAIT_OBJECT_0);
    CloseHandle(mutex);
}

TEST(NamedMutex, AnOwnerThreadThatEndsAbandonsIt) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "ZqConformanceMutexC");
    ASSERT_NE(mutex, nullptr);
    // With false, the thread takes the mutex and ends without releasing it.
    EXPECT_EQ(waitElsewhere(mutex, 1000, false), WAIT_OBJECT_0);
    // An abandoned wait still grants ownership, so a release is due. The state is reported once:
    // after that release the next wait gives WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), static_cast<DWORD>(WAIT_ABANDONED));
    EXPECT_EQ(waitElsewhere(mutex, 50), static_cast<DWORD>(WAIT_TIMEOUT)) << "the abandoned wait took it";
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(waitElsewhere(mutex, 50), WAIT_OBJECT_0);
    CloseHandle(mutex);
}

TEST(NamedMutex, GoesAwayWithItsLastHandle) {
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "ZqConformanceMutexD");
    ASSERT_NE(mutex, nullptr);
    // This was the one handle to the mutex, so closing it destroys the object; had it survived,
    // the create below would report ERROR_ALREADY_EXISTS.
    ASSERT_TRUE(CloseHandle(mutex));
    SetLastError(12345);
    mutex = CreateMutexA(nullptr, FALSE, "ZqConformanceMutexD");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(mutex);
}

}  // namespace
