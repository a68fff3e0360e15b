// Checks shared by the named-object cases of both builds and the Linux layer's
// between-process cases.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

namespace zq_test {

constexpr DWORD kBlockSize = 152;

inline HANDLE createBlock(const char* name) {
    return CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBlockSize, name);
}

// The name no longer opens, and creating it gives a new zero-filled block; its handle and
// a writable view of it are returned.
inline void expectGoneThenNew(const char* name, HANDLE& created, unsigned char*& view) {
    SetLastError(0);
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, name), nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << name;
    SetLastError(12345);
    created = createBlock(name);
    ASSERT_NE(created, nullptr) << name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)) << "a new object: " << name;
    view = static_cast<unsigned char*>(MapViewOfFile(created, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr) << name;
    for (DWORD i = 0; i < kBlockSize; ++i) ASSERT_EQ(view[i], 0) << name << " byte " << i;
}

}  // namespace zq_test
