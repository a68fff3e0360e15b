// Resource libraries (PE files with a string table) and LoadStringA, as the language
// resource search and every numbered text rely on them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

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
