// Resource libraries (PE files with a string table) and LoadStringA, as the language
// resource search and every numbered text rely on them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "string_table_image.h"

namespace {

struct ResourceLibrary : ::testing::Test {
    void SetUp() override {
        module = LoadLibraryA(ZQ_STRINGS_MODULE);
        ASSERT_NE(module, nullptr) << GetLastError();
    }
    void TearDown() override {
        if (module != nullptr) {
            EXPECT_TRUE(FreeLibrary(module));
        }
    }
    HMODULE module = nullptr;
};

struct StringCase {
    UINT id;
    int size;
    int expectedCount;
    const char* expected;
};

}  // namespace

TEST_F(ResourceLibrary, LoadStringReadsEachBlockAndCutsToTheBuffer) {
    const StringCase cases[] = {
        {1, 64, 5, "first"},
        {15, 64, 18, "last of block zero"},
        {16, 64, 18, "first of block one"},
        {10009, 64, 39, "thread 0x%1!x! was attached %2!d! times"},
        {1, 6, 5, "first"},       // exactly room for the terminator
        {1, 5, 4, "firs"},        // cut, still terminated
        {1, 1, 0, ""},
        // Converted to the ANSI code page (1252): u-umlaut, sharp s, euro sign.
        {200, 64, 7, "Gr\xfc\xdf" "e \x80"},
    };
    for (const StringCase& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(LoadStringA(module, c.id, buffer, c.size), c.expectedCount) << c.id << "/" << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.id << "/" << c.size;
    }
}

TEST_F(ResourceLibrary, MissingStringsGiveZero) {
    for (UINT id : {2u, 14u, 17u, 201u, 10008u, 40000u}) {
        char buffer[16] = "untouched";
        EXPECT_EQ(LoadStringA(module, id, buffer, sizeof buffer), 0) << id;
    }
}

TEST_F(ResourceLibrary, IsAModuleWithAPathButNoCode) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_NE(std::string(path).find("zqstrings.dll"), std::string::npos) << path;
    SetLastError(0);
    EXPECT_EQ(GetProcAddress(module, "DllMain"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
}

TEST_F(ResourceLibrary, LoadingTwiceGivesTheSameModuleUntilFreedTwice) {
    HMODULE again = LoadLibraryA(ZQ_STRINGS_MODULE);
    ASSERT_EQ(again, module);
    EXPECT_TRUE(FreeLibrary(again));
    char buffer[16];
    EXPECT_EQ(LoadStringA(module, 1, buffer, sizeof buffer), 5);  // still loaded
}

TEST(ResourceLibraryLoad, AFileThatIsNoModuleIsRefusedAsBadFormat) {
    const char* path = "./zq_junk_module.dll";
    FILE* f = std::fopen(path, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is not a module at all", f);
    std::fclose(f);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA(path), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT));
    std::remove(path);
}

// A string block need not be aligned: its texts read all the same.
TEST(ResourceLibraryLoad, StringsAtAnOddOffsetRead) {
    const char* path = "./zq_odd_strings.dll";
    zq::test::StringTableImage image;
    image.strings = {u"", u"one", u"caf\u00e9 two"};
    ASSERT_TRUE(image.write(path));
    HMODULE module = LoadLibraryA(path);
    ASSERT_NE(module, nullptr) << GetLastError();
    char text[32] = {};
    EXPECT_EQ(LoadStringA(module, 1, text, sizeof text), 3);
    EXPECT_STREQ(text, "one");
    EXPECT_EQ(LoadStringA(module, 2, text, sizeof text), 8);
    EXPECT_STREQ(text, "caf\xe9 two");
    WCHAR wide[32] = {};
    EXPECT_EQ(LoadStringW(module, 2, wide, 32), 8);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(wide)), u"caf\u00e9 two");
    EXPECT_TRUE(FreeLibrary(module));
    std::remove(path);
}

#ifndef _WIN32
// Windows (and Wine) only reserve the address space a module's headers claim, and load a
// 1.5 KB file that says it is 256 MB. The layer lays a resource library out in memory
// whole, so it refuses headers that claim more than the file's sections can fill.
TEST(ResourceLibraryLoad, AnImageLargerThanItsFileCanFillIsRefused) {
    const char* path = "./zq_claims_too_much.dll";
    zq::test::StringTableImage image;
    image.strings = {u"", u"one"};
    for (uint32_t claimed : {0x3000u, 0x100000u, 0x10000000u}) {
        image.imageSize = claimed;
        ASSERT_TRUE(image.write(path));
        SetLastError(0);
        EXPECT_EQ(LoadLibraryA(path), nullptr) << claimed;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_EXE_FORMAT)) << claimed;
    }
    std::remove(path);
}
#endif

TEST(ResourceLibraryLoad, AMissingFileIsModNotFound) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("./International/zq_absent_toolstrings.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

namespace {
const char kInThisProgram = 0;
}

// How a module finds its own file: from the address of something inside it.
TEST(ResourceLibraryLoad, TheProgramNamesItselfFromAnAddressInIt) {
    HMODULE self = nullptr;
    ASSERT_TRUE(GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   &kInThisProgram, &self));
    char path[MAX_PATH];
    ASSERT_GT(GetModuleFileNameA(self, path, sizeof path), 0u);
    EXPECT_NE(std::string(path).find("platform_conformance"), std::string::npos) << path;
}
