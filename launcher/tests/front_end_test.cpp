/*
 * Checks how the launcher's front end cuts an argument text into arguments, derives the home
 * folder and jar name from the program's path, and builds the new command line and class path.
 * Expected paths are written with backslashes and pass through p, so one table serves hosts with
 * either separator. The class path test alone touches the disk and changes the working folder.
 */
#include "front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host.h"
#include "test_files.h"

namespace zq::launcher {
namespace {

using Args = std::vector<std::string>;
constexpr char S = host::kDirSep;

// A path written with "\" in the host's own spelling.
std::string p(std::string path) {
    std::replace(path.begin(), path.end(), '\\', S);
    return path;
}

// Quotes are stripped when they wrap an argument from its first character; in -Dp="a b"c they
// stay, though the blank inside does not split. A backslash before a quote keeps it from opening
// or closing a section, and "" gives an empty argument.
TEST(SplitQuotedArguments, SplitsAtBlanksAndKeepsQuotedSections) {
    const struct {
        std::string text;
        Args args;
    } cases[] = {
        {"-Xmx512m \"-Dname=a b\" -Dx=1", {"-Xmx512m", "-Dname=a b", "-Dx=1"}},
        {"  -Da=1\t-Db=2\r\n-Dc=3  ", {"-Da=1", "-Db=2", "-Dc=3"}},
        {"-Dp=\"a b\"c -Dq", {"-Dp=\"a b\"c", "-Dq"}},
        {"-Dq=\\\"x y", {"-Dq=\\\"x", "y"}},
        {"-Dq=\"a\\\" b\" z", {"-Dq=\"a\\\" b\"", "z"}},
        {"\"unclosed quoted argument", {"unclosed quoted argument"}},
        {"-Dp=\"unclosed section", {"-Dp=\"unclosed section"}},
        {"\"\" x", {"", "x"}},
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitQuotedArguments(c.text), c.args) << c.text;
}

TEST(SplitQuotedArguments, LongArgumentsAreNotCut) {
    std::string longArg = "-Dx=" + std::string(5000, 'y');
    EXPECT_EQ(SplitQuotedArguments(longArg + " z"), (Args{longArg, "z"}));
}

TEST(FrontEndNames, HomeFolderAndJarName) {
    std::string home;
    EXPECT_TRUE(GetApplicationHome(p("C:\\srv\\bin\\zqserver.exe"), home));
    EXPECT_EQ(home, p("C:\\srv"));
    // A program directly under the drive's root has no grandparent folder: the call fails and
    // clears the C:\srv left in home.
    EXPECT_FALSE(GetApplicationHome(p("C:\\zqserver.exe"), home));
    EXPECT_EQ(home, "");
    EXPECT_FALSE(GetApplicationHome("zqserver.exe", home));

    EXPECT_EQ(DeriveJarName(p("C:\\srv\\bin\\zqserver.exe")), "zqserver.jar");
    EXPECT_EQ(DeriveJarName(p("C:\\srv\\bin\\zqserver")), "zqserver.jar");
    // Just the last extension goes, so zq.server.exe gives zq.server.jar.
    EXPECT_EQ(DeriveJarName(p("C:\\srv\\bin\\zq.server.exe")), "zq.server.jar");
}

// Each option kept is followed by a blank, hence the trailing one; with none kept the text is
// empty.
TEST(FrontEndArguments, KeskJarLosesItsXOptions) {
    EXPECT_EQ(DropXOptions("-Xmx1g -Dy=2 -Djmx.invoke.getters=true"), "-Dy=2 -Djmx.invoke.getters=true ");
    EXPECT_EQ(DropXOptions("  -Xss1m  -Xrs "), "");
}

// The configuration's arguments go ahead of -jar, the user's own after it, so the user's -Xmx512m
// reaches the program and not the JVM.
TEST(FrontEndArguments, RebuiltCommandLine) {
    const Args old = {"server.exe", "start", "-Xmx512m", "foo"};
    const std::string jar = p("C:\\srv\\lib\\server.jar");
    const std::string listSep(1, host::kListSep);
    EXPECT_EQ(BuildLauncherArguments(old, jar, std::string("-Xmx1g \"-Dn=a b\""), std::string("lib")),
              (Args{"server.exe", "-Xmx1g", "-Dn=a b", "-Djava.class.path=lib" + listSep + jar, "-jar", jar, "start",
                    "-Xmx512m", "foo"}));
    EXPECT_EQ(BuildLauncherArguments({"server.exe"}, jar, std::nullopt, std::nullopt),
              (Args{"server.exe", "-Djava.class.path=" + jar, "-jar", jar}));
}

TEST(ExpandClassPath, AddsJarsThenZipsOfEachEntry) {
    testing::ScratchFolder dir("classpath");
    dir.write("lib/a.jar", "");
    dir.write("lib/b.zip", "");
    dir.write("lib/c.txt", "");
    dir.write("classes/x.class", "");
    // The working folder belongs to the whole process, so it is saved here and put back at the
    // end.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    const std::string L(1, host::kListSep);
    // Relative entries are looked up in the working folder.
    EXPECT_EQ(ExpandClassPath("lib" + L + L + "classes"),
              "lib" + L + p("lib\\a.jar") + L + p("lib\\b.zip") + L + "classes");
    EXPECT_EQ(ExpandClassPath(""), "");
    // Longer than the 64 KB the original buffer held.
    std::string many;
    // The names come to 94,890 bytes with one-byte separators: 8000 times 8, plus 30,890 digits.
    for (int i = 0; i < 8000; ++i) many += "missing" + std::to_string(i) + L;
    // Missing entries stay as they are; "lib" adds 3 bytes, and its jar and zip 9 each plus a
    // separator.
    EXPECT_EQ(ExpandClassPath(many + "lib").size(), many.size() + 3 + 2 * (L.size() + 9));
    std::filesystem::current_path(before);
}

}  // namespace
}  // namespace zq::launcher
