// Named mappings and mutexes of the Linux layer between processes: one block seen by two
// processes, a mutex abandoned by a process that dies holding it, and the objects of a dead
// process gone as Windows closes a dead process's handles.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <sys/wait.h>
#include <unistd.h>

#include "named_block_checks.h"

namespace {

using zq_test::createBlock;
constexpr DWORD kSize = zq_test::kBlockSize;

// Runs body in a child process; returns its exit status.
template <typename F>
int inChild(F body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(NamedObjectsBetweenProcesses, AChildWritesTheBlockAndDiesHoldingTheMutex) {
    HANDLE block = createBlock("Global\\ZqSharingBlock");
    ASSERT_NE(block, nullptr);
    auto* view = static_cast<char*>(MapViewOfFile(block, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\ZqSharingMutex");
    ASSERT_NE(mutex, nullptr);

    int status = inChild([] {
        HANDLE b = createBlock("Global\\ZqSharingBlock");
        if (b == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return 1;
        auto* v = static_cast<char*>(MapViewOfFile(b, FILE_MAP_WRITE, 0, 0, 0));
        if (v == nullptr) return 2;
        std::strcpy(v, "from the child");
        HANDLE m = CreateMutexA(nullptr, FALSE, "Global\\ZqSharingMutex");
        if (m == nullptr || GetLastError() != ERROR_ALREADY_EXISTS) return 3;
        return WaitForSingleObject(m, 1000) == WAIT_OBJECT_0 ? 0 : 4;  // ends holding it
    });
    ASSERT_EQ(status, 0);
    EXPECT_STREQ(view, "from the child");
    EXPECT_EQ(WaitForSingleObject(mutex, 1000), static_cast<DWORD>(WAIT_ABANDONED));
    EXPECT_TRUE(ReleaseMutex(mutex));
    UnmapViewOfFile(view);
    CloseHandle(mutex);
    CloseHandle(block);
}

TEST(NamedObjectsBetweenProcesses, WhatADeadProcessAloneHeldIsGone) {
    int status = inChild([] {
        HANDLE b = createBlock("ZqSharingLeftOver");
        if (b == nullptr || GetLastError() != ERROR_SUCCESS) return 1;
        std::memset(MapViewOfFile(b, FILE_MAP_WRITE, 0, 0, 0), 0x77, kSize);
        HANDLE m = CreateMutexA(nullptr, TRUE, "ZqSharingLeftOverMutex");
        return m != nullptr ? 0 : 2;  // ends without closing anything
    });
    ASSERT_EQ(status, 0);

    HANDLE block = nullptr;
    unsigned char* view = nullptr;
    zq_test::expectGoneThenNew("ZqSharingLeftOver", block, view);
    SetLastError(12345);
    HANDLE mutex = CreateMutexA(nullptr, FALSE, "ZqSharingLeftOverMutex");
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "a new mutex, not the dead owner's";
    ReleaseMutex(mutex);
    UnmapViewOfFile(view);
    CloseHandle(mutex);
    CloseHandle(block);
}

}  // namespace
