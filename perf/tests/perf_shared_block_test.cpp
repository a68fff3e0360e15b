// The open routine both counter sides share: one block and one mutex under the global
// names, cleared when new, kept when it exists, gone with the last handle.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, as on Windows.
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "perf_shared_block.h"

namespace {

using zq::UniqueHandle;
using zq::UniqueView;
using zq::perf::OpenPerfSharedBlock;
using zq::perf::perfBlock;
using zq::perf::PerfSharedBlock;

struct Opened {
    UniqueHandle mapping;
    UniqueHandle mutex;
    UniqueView view;
    int result = -1;
    // readOnly -1: nothing opened yet.
    explicit Opened(int readOnly) {
        if (readOnly >= 0) result = OpenPerfSharedBlock(mapping, mutex, view, readOnly);
    }
    PerfSharedBlock* block() const { return perfBlock(view); }
};

bool allZero(const PerfSharedBlock* block) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    for (size_t i = 0; i < sizeof *block; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

TEST(PerfSharedBlock, NamesCarryOneReleaseYear) {
    EXPECT_STREQ(zq::perf::kPerfBlockName, "ZARQUELLON_2021_PERF_DATA");
    EXPECT_STREQ(zq::perf::kPerfMutexName, "ZARQUELLON_2021_PERF_DATA_MUTEX");
}

// A list the system refused would leave the objects with the creator's default access.
TEST(PerfSharedBlock, AccessListsAreValidSecurityDescriptors) {
    for (const char* sddl : {zq::perf::kPerfBlockAccess, zq::perf::kPerfMutexAccess}) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        EXPECT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr))
            << sddl << ": " << GetLastError();
        zq::UniqueLocalMemory owned(descriptor);
        EXPECT_TRUE(owned) << sddl;
    }
}

TEST(PerfSharedBlock, ANewBlockIsZeroFilledUnderTheGlobalNames) {
    Opened writer(0);
    ASSERT_EQ(writer.result, zq::perf::kPerfOpened);
    ASSERT_TRUE(writer.mapping && writer.mutex && writer.view);
    EXPECT_TRUE(allZero(writer.block()));

    UniqueHandle global(OpenFileMappingA(FILE_MAP_READ, FALSE, "Global\\ZARQUELLON_2021_PERF_DATA"));
    EXPECT_TRUE(global) << "the block carries the global name";
    SetLastError(0);
    UniqueHandle mutex(CreateMutexA(nullptr, FALSE, "Global\\ZARQUELLON_2021_PERF_DATA_MUTEX"));
    ASSERT_TRUE(mutex);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "the mutex carries the global name";
}

TEST(PerfSharedBlock, TwoOpensInOneProcessShareTheBlockAndTheMutex) {
    Opened writer(0);
    Opened reader(1);
    ASSERT_EQ(writer.result, zq::perf::kPerfOpened);
    ASSERT_EQ(reader.result, zq::perf::kPerfOpened);
    EXPECT_NE(static_cast<void*>(writer.block()), static_cast<void*>(reader.block())) << "two views";
    std::strcpy(writer.block()->instanceName, "server");
    writer.block()->TemplateReqRunning.value = 17;
    EXPECT_STREQ(reader.block()->instanceName, "server");
    EXPECT_EQ(reader.block()->TemplateReqRunning.value, 17);

    zq::perf::PerfMutexLock held(writer.mutex.get());
    ASSERT_TRUE(held.owned());
    bool otherGotIt = true;
    std::thread([&] { otherGotIt = zq::perf::PerfMutexLock(reader.mutex.get(), 20).owned(); }).join();
    EXPECT_FALSE(otherGotIt) << "one mutex behind both handles";
}

TEST(PerfSharedBlock, AnExistingBlockIsNotCleared) {
    Opened first(0);
    ASSERT_EQ(first.result, zq::perf::kPerfOpened);
    std::strcpy(first.block()->instanceName, "kept");
    first.block()->BytesIn.value = 99;
    for (int readOnly : {0, 1}) {
        Opened second(readOnly);
        ASSERT_EQ(second.result, zq::perf::kPerfOpened);
        EXPECT_STREQ(second.block()->instanceName, "kept");
        EXPECT_EQ(second.block()->BytesIn.value, 99);
    }
}

TEST(PerfSharedBlock, GoesAwayWhenBothSidesHaveClosedIt) {
    {
        Opened writer(0);
        Opened reader(1);
        std::strcpy(writer.block()->instanceName, "gone");
    }
    Opened next(1);
    ASSERT_EQ(next.result, zq::perf::kPerfOpened);
    EXPECT_TRUE(allZero(next.block()));
}

// Another side holding the mutex delays the open by at most its bounded wait.
TEST(PerfSharedBlock, OpensWithoutTheMutexWhenAnotherSideHoldsIt) {
    Opened holder(0);
    ASSERT_EQ(holder.result, zq::perf::kPerfOpened);
    std::strcpy(holder.block()->instanceName, "held");
    zq::perf::PerfMutexLock held(holder.mutex.get());
    ASSERT_TRUE(held.owned());
    int result = -1;
    std::string name;
    std::thread([&] {
        Opened other(1);
        result = other.result;
        if (other.view) name = other.block()->instanceName;
    }).join();
    EXPECT_EQ(result, zq::perf::kPerfOpened);
    EXPECT_EQ(name, "held");
}

// The calls the open routine makes, recorded as "<call> <name> <rights>"; a global name can
// be refused as it is for an account the access lists leave out.
std::vector<std::string> calls;
enum class GlobalNames { Allowed, NotOpened, NotCreated } globalNames = GlobalNames::Allowed;

bool refused(LPCSTR name, GlobalNames when) {
    if (globalNames != when || std::strncmp(name, "Global\\", 7) != 0) return false;
    SetLastError(ERROR_ACCESS_DENIED);
    return true;
}

std::string rights(DWORD access) {
    char text[16];
    std::snprintf(text, sizeof text, " %lx", static_cast<unsigned long>(access));
    return text;
}

HANDLE WINAPI openMapping(DWORD access, BOOL inherit, LPCSTR name) {
    calls.push_back("open " + std::string(name) + rights(access));
    if (refused(name, GlobalNames::NotOpened)) return nullptr;
    return OpenFileMappingA(access, inherit, name);
}
HANDLE WINAPI createMapping(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD high, DWORD low,
                            LPCSTR name) {
    calls.push_back("create " + std::string(name));
    if (refused(name, GlobalNames::NotCreated)) return nullptr;
    return CreateFileMappingA(file, security, protect, high, low, name);
}
HANDLE WINAPI openMutex(DWORD access, BOOL inherit, LPCSTR name) {
    calls.push_back("open " + std::string(name) + rights(access));
    if (refused(name, GlobalNames::NotOpened)) return nullptr;
    return OpenMutexA(access, inherit, name);
}
HANDLE WINAPI createMutex(LPSECURITY_ATTRIBUTES security, BOOL owner, LPCSTR name) {
    calls.push_back("create " + std::string(name));
    if (refused(name, GlobalNames::NotCreated)) return nullptr;
    return CreateMutexA(security, owner, name);
}
const zq::perf::PerfObjectCalls recording{openMapping, createMapping, openMutex, createMutex};

// Existing objects are opened with only the rights each side needs, never created again
// with the creator's rights: under another account those would be refused and the side
// would end up on the plain name, apart from the other. Wine runs every program as one
// account and grants its owner everything, so the order is checked here, in both builds.
TEST(PerfSharedBlock, OpensWhatExistsWithTheRightsItNeedsAndCreatesOnlyWhatIsMissing) {
    const std::string block = "Global\\ZARQUELLON_2021_PERF_DATA", mutex = block + "_MUTEX";
    const std::string plainBlock = "ZARQUELLON_2021_PERF_DATA", plainMutex = plainBlock + "_MUTEX";
    const std::string writer = rights(FILE_MAP_READ | FILE_MAP_WRITE), reader = rights(FILE_MAP_READ),
                      waiter = rights(SYNCHRONIZE | MUTEX_MODIFY_STATE);
    UniqueHandle mapping, lock;
    UniqueView view;

    calls.clear();
    ASSERT_EQ(OpenPerfSharedBlock(mapping, lock, view, 0, recording), zq::perf::kPerfOpened);
    EXPECT_EQ(calls, (std::vector<std::string>{"open " + block + writer, "create " + block, "open " + mutex + waiter,
                                               "create " + mutex}));
    std::strcpy(perfBlock(view)->instanceName, "first");
    for (int readOnly : {1, 0}) {
        calls.clear();
        Opened other(-1);
        ASSERT_EQ(OpenPerfSharedBlock(other.mapping, other.mutex, other.view, readOnly, recording),
                  zq::perf::kPerfOpened);
        EXPECT_EQ(calls, (std::vector<std::string>{"open " + block + (readOnly ? reader : writer),
                                                   "open " + mutex + waiter}));
        EXPECT_STREQ(other.block()->instanceName, "first") << "the same block, not cleared";
    }
    view.reset();
    mapping.reset();
    lock.reset();

    // Where the global names are out of reach, the plain names, the same way.
    const std::pair<GlobalNames, std::vector<std::string>> fallbacks[] = {
        {GlobalNames::NotOpened,
         {"open " + block + writer, "open " + plainBlock + writer, "create " + plainBlock, "open " + mutex + waiter,
          "open " + plainMutex + waiter, "create " + plainMutex}},
        {GlobalNames::NotCreated,
         {"open " + block + writer, "create " + block, "open " + block + writer, "open " + plainBlock + writer,
          "create " + plainBlock, "open " + mutex + waiter, "create " + mutex, "open " + mutex + waiter,
          "open " + plainMutex + waiter, "create " + plainMutex}},
    };
    for (const auto& [when, expected] : fallbacks) {
        globalNames = when;
        calls.clear();
        Opened opened(-1);
        EXPECT_EQ(OpenPerfSharedBlock(opened.mapping, opened.mutex, opened.view, 0, recording), zq::perf::kPerfOpened);
        EXPECT_EQ(calls, expected);
    }
    globalNames = GlobalNames::Allowed;
}

}  // namespace
