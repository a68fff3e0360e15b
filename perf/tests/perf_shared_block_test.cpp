// The open routine both counter sides share: one block and one mutex under the global
// names, cleared when new, kept when it exists, gone with the last handle.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, as on Windows.
#include <sddl.h>

#include <cstring>
#include <string>
#include <thread>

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
    explicit Opened(int readOnly) { result = OpenPerfSharedBlock(mapping, mutex, view, readOnly); }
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

}  // namespace
