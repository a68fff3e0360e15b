// The folder search behind Scan, over a small tree under Wine: every file of the name, by
// its full path, depth first, with the recycle bins and the links to folders left out.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "drive_scan.h"

namespace {

const char* const kFolders[] = {"", "\\a", "\\b", "\\b\\c", "\\b\\$RECYCLE.BIN", "\\Recycled"};
const char* const kFiles[] = {"\\jvm.dll",         "\\a\\jvm.dll",   "\\a\\jvm.dll.bak", "\\b\\c\\JVM.DLL",
                              "\\b\\$RECYCLE.BIN\\jvm.dll", "\\Recycled\\jvm.dll", "\\b\\javai.dll"};

std::string makeTree() {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    const std::string root = std::string(temp) + "zq-vmregistrar-scan-" + std::to_string(GetCurrentProcessId());
    for (const char* folder : kFolders) CreateDirectoryA((root + folder).c_str(), nullptr);
    for (const char* file : kFiles) {
        CloseHandle(CreateFileA((root + file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    }
    return root;
}

void removeTree(const std::string& root) {
    for (const char* file : kFiles) DeleteFileA((root + file).c_str());
    for (size_t i = std::size(kFolders); i-- > 0;) RemoveDirectoryA((root + kFolders[i]).c_str());
}

TEST(DriveScan, FindsEveryCopyBelowTheFolderButInRecycleBins) {
    const std::string root = makeTree();
    char before[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof before, before);
    std::vector<std::string> found;
    vmregistrar::searchDirectory(root, "jvm.dll", [&](const std::string& path) { found.push_back(path); });
    char after[MAX_PATH] = {};
    GetCurrentDirectoryA(sizeof after, after);
    SetCurrentDirectoryA(before);

    // The folder comes before its subfolders; their order is the file system's.
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found.front(), root + "\\jvm.dll");
    std::sort(found.begin(), found.end());
    // "Recycled" has no "RECYCLE" in capitals: it is searched (the test is case-sensitive).
    EXPECT_EQ(found, (std::vector<std::string>{root + "\\Recycled\\jvm.dll", root + "\\a\\jvm.dll",
                                               root + "\\b\\c\\JVM.DLL", root + "\\jvm.dll"}));
    // The current directory stays where the search ended: a folder of the tree.
    EXPECT_EQ(std::string(after).rfind(root, 0), 0u) << after;

    removeTree(root);
    EXPECT_EQ(GetFileAttributesA(root.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
