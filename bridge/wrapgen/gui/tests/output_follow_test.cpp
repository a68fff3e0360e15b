// The output directory following the package as it is typed, one keystroke at a time, and
// its making before a generation.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>

#include "output_follow.h"

namespace {

using wrapgenui::FollowPackage;
using wrapgenui::kNoBase;

// Each keystroke's package in turn, from a start directory and a reset base.
std::string typeIn(std::string directory, std::initializer_list<const char*> packages) {
    size_t base = kNoBase;
    for (const char* package : packages) directory = FollowPackage(directory, package, base);
    return directory;
}

TEST(FollowPackage, KeepsTheFolderBeforeThePackage) {
    const struct {
        const char* directory;
        std::initializer_list<const char*> packages;
        const char* expected;
    } rows[] = {
        {"C:\\out\\com\\a", {"com.b"}, "C:\\out\\com\\b"},            // one letter replaced
        {"C:\\out", {"x", "x.", "x.y"}, "C:\\out\\x\\y"},              // typed from nothing
        {"C:\\out\\", {"x"}, "C:\\out\\x"},                            // trailing backslash
        {"C:\\out\\com\\a", {"com.ab"}, "C:\\out\\com\\ab"},          // one letter added
        {"C:\\out\\com\\a", {"com.", "co"}, "C:\\out\\co"},           // erased back
        {"C:\\java\\com\\acme\\x", {"com.acme.y"}, "C:\\java\\com\\acme\\y"},
        {"C:\\a\\b\\a\\b", {"a.c"}, "C:\\a\\b\\a\\c"},                 // the last occurrence
    };
    for (const auto& row : rows) EXPECT_EQ(typeIn(row.directory, row.packages), row.expected) << row.directory;
}

TEST(FollowPackage, FixesTheBaseOnTheFirstChangeOnly) {
    size_t base = kNoBase;
    EXPECT_EQ(FollowPackage("C:\\out\\p", "q", base), "C:\\out\\p\\q");
    EXPECT_EQ(base, 8u);
    // The directory now holds "\q" but the base stays where it was fixed.
    EXPECT_EQ(FollowPackage("C:\\out\\p\\q", "q.r", base), "C:\\out\\p\\q\\r");
}

TEST(MakeOutputDirectory, MakesDrivePathsOnly) {
    namespace fs = std::filesystem;
    const fs::path work = fs::temp_directory_path() / "wrapgen-output-dir";
    fs::remove_all(work);
    fs::create_directories(work);
    std::ofstream(work / "file") << "not a folder";
    const std::string base = work.string();
    const struct {
        std::string path;
        bool made;
    } rows[] = {
        {base + "\\a\\b\\c", true},      // every missing part made
        {base + "\\a\\b\\c\\", true},    // a trailing backslash
        {base, true},                       // already there
        {base + "\\file\\x", false},      // a part that is a file
        {base + "\\file", false},
        {"\\\\server\\share\\out", false},  // UNC
        {"relative\\out", false},
        {"", false},
    };
    for (const auto& row : rows) EXPECT_EQ(wrapgenui::MakeOutputDirectory(row.path), row.made) << row.path;
    EXPECT_TRUE(fs::is_directory(work / "a" / "b" / "c"));
    fs::remove_all(work);
}

}  // namespace
