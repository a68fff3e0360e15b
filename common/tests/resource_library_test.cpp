// The language resource search: the candidate paths in their order, the three places a
// library is found, the language choice and each module's failure report. The program
// runs twice: as an English user, and (suite JapaneseUser only) as a Japanese user.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <zq/messages.h>
#include <zq/resource_library.h>
#ifndef _WIN32
#include <zqplat/testing.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Must agree with the separator the library uses on each platform, because the paths are compared
// as whole strings.
const std::string S = "\\";
#else
const std::string S = "/";
#endif

// Returns the paths the search tries, in order. The loader notes each path and reports failure, so
// the search does not stop early and no library is loaded.
std::vector<std::string> attempts(zq::UserLanguage language) {
    std::vector<std::string> tried;
    HMODULE none = zq::loadFirstCandidate(zq::resourceLibraryCandidates("D" + S, "tool", language),
                                          [&](const char* path) {
                                              tried.push_back(path);
                                              return HMODULE{};
                                          });
    EXPECT_EQ(none, nullptr);
    return tried;
}

// Places fixture libraries next to this program under one tool word of the test's own,
// and takes them away again.
class LibrariesNextToProgram {
public:
    // The tool word becomes part of the file and folder names, so a word of its own keeps a test
    // from finding another test's libraries. The check is an EXPECT because the fatal ASSERT form
    // cannot be used in a constructor.
    explicit LibrariesNextToProgram(std::string toolWord) : tool_(std::move(toolWord)) {
        dir_ = zq::ownModuleDirectory();
        EXPECT_FALSE(dir_.empty());
    }
    // Removes the copied files first, then the tool's own folder tree, which exists just for the
    // folder forms. The shared International folder is left in place.
    ~LibrariesNextToProgram() {
        for (const fs::path& p : placed_) fs::remove(p);
        fs::remove_all(fs::path(dir_) / tool_);
    }
    const std::string& tool() const { return tool_; }

    // A relative place such as "International/<tool>englishtoolstrings.dll".
    void place(const std::string& fixture, const std::string& relative) {
        fs::path target = fs::path(dir_) / relative;
        // The folder forms lie several levels deep, so all missing parents are created before the
        // copy.
        fs::create_directories(target.parent_path());
        // Overwriting lets a file left by an interrupted run be replaced; without the option
        // copy_file would fail on it. The fixture itself must lie next to the program.
        fs::copy_file(fs::path(dir_) / fixture, target, fs::copy_options::overwrite_existing);
        placed_.push_back(target);
    }

    // Text 1 of the library the search finds: which fixture it was.
    std::string found() {
        // Goes through the public entry point, so the module directory, the user's language and
        // the real loader all take part.
        HMODULE library = LoadResourceLibrary(tool_.c_str());
        if (library == nullptr) return "none, error " + std::to_string(GetLastError());
        std::string text = zq::loadText(library, 1);
        // The text is already a copy of its own. Unloading here lets the destructor delete the
        // file, which Windows refuses while the library is loaded, and lets a second call search
        // afresh.
        FreeLibrary(library);
        return text;
    }

private:
    std::string tool_;
    std::string dir_;
    std::vector<fs::path> placed_;
};

// Text 1 of each fixture tells which one was loaded, whatever file name it was copied to.
const char* kEnglish = "zq_english_fixture.dll";
const char* kJapanese = "zq_japanese_fixture.dll";

}  // namespace

// The six forms for one language (lower case in file names, capitalised as a folder).
static std::vector<std::string> expectedPaths(const std::string& l, const std::string& L) {
    // With "/" as separator this is "D/tool/toolstrings/International/", to which forms 5 and 6
    // add the language folder.
    std::string folder = "D" + S + "tool" + S + "toolstrings" + S + "International" + S;
    return {
        "D" + S + "International" + S + "tool" + l + "toolstrings.dll",
        "D" + S + "tool" + l + "toolstrings.dll",
        "D" + S + "International" + S + "toolenglishtoolstrings.dll",
        "D" + S + "toolenglishtoolstrings.dll",
        folder + L + S + "toolstrings.dll",
        folder + "English" + S + "toolstrings.dll",
    };
}

TEST(ResourceSearch, TriesTheSixPathsInOrderForAnEnglishUser) {
    // Forms 3, 4 and 6 repeat 1, 2 and 5 and are tried again all the same.
    EXPECT_EQ(attempts(zq::UserLanguage::English), expectedPaths("english", "English"));
}

// Language does not outrank place entirely: the English files of forms 3 and 4 come before the
// Japanese folder of form 5.
TEST(ResourceSearch, TriesJapaneseFirstThenEnglishForAJapaneseUser) {
    EXPECT_EQ(attempts(zq::UserLanguage::Japanese), expectedPaths("japanese", "Japanese"));
}

// The directory alone has MAX_PATH characters, so every candidate is too long. None reaches the
// loader, and the search sets the error code itself.
TEST(ResourceSearch, PathsTooLongForTheBufferAreNotTried) {
    std::string longDir(MAX_PATH, 'd');
    std::vector<std::string> tried;
    // Cleared so that the code checked at the end can only come from this search.
    SetLastError(0);
    HMODULE none = zq::loadFirstCandidate(zq::resourceLibraryCandidates(longDir + S, "tool", zq::UserLanguage::English),
                                          [&](const char* path) {
                                              tried.push_back(path);
                                              return HMODULE{};
                                          });
    EXPECT_EQ(none, nullptr);
    EXPECT_TRUE(tried.empty());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// The places are forms 1, 2 and 5 of the search, each filled alone, so a hit proves that this very
// path was tried.
TEST(EnglishUser, FindsTheLibraryInEachOfTheThreePlaces) {
    // The language comes from the user's locale, which the test cannot set. This stops the test
    // when the program runs as another user than the suite is meant for.
    ASSERT_EQ(zq::userLanguage(), zq::UserLanguage::English);
    struct Place {
        const char* tool;
        std::string relative;
    } places[] = {
        {"zqplacea", "International" + S + "zqplaceaenglishtoolstrings.dll"},
        {"zqplaceb", "zqplacebenglishtoolstrings.dll"},
        {"zqplacec", "zqplacec" + S + "toolstrings" + S + "International" + S + "English" + S + "toolstrings.dll"},
    };
    for (const Place& p : places) {
        // Built anew in each round, so the files of one place are gone before the next is tried.
        LibrariesNextToProgram libs(p.tool);
        libs.place(kEnglish, p.relative);
        EXPECT_EQ(libs.found(), "english library") << p.relative;
    }
}

// Both files carry English names, but the one in form 2 holds the Japanese fixture. Had form 2 won
// over form 1, the text would read "japanese library".
TEST(EnglishUser, TheFirstFormThatLoadsWins) {
    LibrariesNextToProgram libs("zqorder");
    libs.place(kJapanese, "zqorderenglishtoolstrings.dll");  // form 2, marked differently
    libs.place(kEnglish, "International" + S + "zqorderenglishtoolstrings.dll");
    EXPECT_EQ(libs.found(), "english library");
}

TEST(EnglishUser, NeverTriesTheJapaneseLibrary) {
    LibrariesNextToProgram libs("zqnoja");
    libs.place(kJapanese, "International" + S + "zqnojajapanesetoolstrings.dll");
    libs.place(kJapanese, "zqnojajapanesetoolstrings.dll");
    // 126 is ERROR_MOD_NOT_FOUND: both Japanese files exist, yet no path tried for an English user
    // names them.
    EXPECT_EQ(libs.found(), "none, error 126");
}

// With no file placed all six loads fail, and the error code of the loader must still be readable
// after the search returns.
TEST(EnglishUser, FailsWithTheLastLoadError) {
    LibrariesNextToProgram libs("zqabsent");
    EXPECT_EQ(libs.found(), "none, error 126");
}

TEST(JapaneseUser, PrefersJapaneseAndFallsBackToEnglish) {
    ASSERT_EQ(zq::userLanguage(), zq::UserLanguage::Japanese);
    {
        LibrariesNextToProgram libs("zqjaboth");
        libs.place(kEnglish, "International" + S + "zqjabothenglishtoolstrings.dll");
        libs.place(kJapanese, "zqjabothjapanesetoolstrings.dll");
        // Japanese in form 2 wins over English in form 3, even though the English file lies in the
        // International folder.
        EXPECT_EQ(libs.found(), "japanese library");
    }
    {
        LibrariesNextToProgram libs("zqjaintl");  // only English, in International: form 3
        libs.place(kEnglish, "International" + S + "zqjaintlenglishtoolstrings.dll");
        EXPECT_EQ(libs.found(), "english library");
    }
    {
        LibrariesNextToProgram libs("zqjafold");  // folder form, Japanese (5) over English (6)
        std::string folder = "zqjafold" + S + "toolstrings" + S + "International" + S;
        libs.place(kEnglish, folder + "English" + S + "toolstrings.dll");
        // With just the English folder present the search gets as far as form 6, the last one.
        EXPECT_EQ(libs.found(), "english library");
        libs.place(kJapanese, folder + "Japanese" + S + "toolstrings.dll");
        // Adding the Japanese folder to the same set changes the result, because form 5 is tried
        // before form 6.
        EXPECT_EQ(libs.found(), "japanese library");
    }
}

// The expected texts are written out with 126 in place of %d. The line break at the end differs
// from module to module and is part of the text, and vmregistrarcli alone has exit code 1.
TEST(ResourceLibraryFailure, EachModuleHasItsTextAndDisplay) {
    struct Row {
        const char* module;
        const char* text;
        zq::FailureDisplay display;
        int exitCode;
    } rows[] = {
        {"nativeinvoke", "nativeinvoke Resource DLL not found errno=[126].\n", zq::FailureDisplay::MessageBox, 0},
        {"authshim", "authshim Resource DLL not found errno=[126].", zq::FailureDisplay::MessageBox, 0},
        {"wrapgen", "wrapgen Resource DLL not found errno=[126].", zq::FailureDisplay::MessageBox, 0},
        {"wrapgencli", "wrapgen Resource DLL not found errno=[126].", zq::FailureDisplay::StandardOutput, 0},
        {"configprobe", "configprobe Resource DLL not found errno=[126].", zq::FailureDisplay::StandardOutput, 0},
        {"vmregistrar", "vmregistrar Resource DLL not found errno=[126].", zq::FailureDisplay::MessageBox, 0},
        {"vmregistrarcli", "vmregistrarcli Resource DLL not found errno=[126].\n", zq::FailureDisplay::StandardOutput,
         1},
        {"typelibbinder", "typelibbinder Resource DLL not found errno=[126].", zq::FailureDisplay::StandardOutput, 0},
        {"progidbinder", "progidbinder Resource DLL not found errno=[126].", zq::FailureDisplay::StandardOutput, 0},
        {"surrogatebinder", "surrogatebinder Resource DLL not found errno=[126].\n",
         zq::FailureDisplay::StandardOutput, 0},
    };
    for (const Row& r : rows) {
        const zq::ResourceLibraryFailure* row = zq::resourceLibraryFailure(r.module);
        // Fatal, because the checks after it dereference the row.
        ASSERT_NE(row, nullptr) << r.module;
        EXPECT_EQ(zq::resourceLibraryFailureText(*row, 126), r.text);
        EXPECT_EQ(row->display, r.display) << r.module;
        EXPECT_EQ(row->exitCode, r.exitCode) << r.module;
    }
    EXPECT_STREQ(zq::resourceLibraryFailure("wrapgencli")->toolWord, "wrapgen");
    // A module without a row yields null, so callers have to check before they use the result.
    EXPECT_EQ(zq::resourceLibraryFailure("tagbridge"), nullptr);
}

// This row's text has no line break at its end, and none may be added when it is printed.
TEST(ResourceLibraryFailure, ConsoleToolsPrintTheTextAsItStands) {
    testing::internal::CaptureStdout();
    zq::showResourceLibraryFailure(*zq::resourceLibraryFailure("typelibbinder"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "typelibbinder Resource DLL not found errno=[2].");
}

#ifndef _WIN32
// Relies on the platform layer's record of message boxes, available outside Windows. On Windows
// the call would open a real box and wait for someone to close it.
TEST(ResourceLibraryFailure, LibrariesShowAnErrorBoxNamingThemselves) {
    // Drops boxes recorded by earlier tests, so that the count below covers this call alone.
    zqplat::clearShownMessageBoxes();
    zq::showResourceLibraryFailure(*zq::resourceLibraryFailure("nativeinvoke"), 126);
    auto shown = zqplat::shownMessageBoxes();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "nativeinvoke Resource DLL not found errno=[126].\n");
    EXPECT_EQ(shown[0].caption, "nativeinvoke fatal error.");
    EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
}
#endif

// An insert is filled when its number has an argument and its conversion suits that argument's
// type; otherwise it stays in the output as text. In "%1!%4 %2!d!" the second "!" closes the
// conversion "%4 %2", which is refused, so %1 stays, and reading goes on behind it: %4 gives abc
// and %2!d! gives 3.
TEST(NumberedTexts, InsertsAreCheckedAgainstTheArgumentsGiven) {
    struct Case {
        const char* pattern;
        std::string expected;
    } cases[] = {
        {"thread 0x%1!x! count %2!d!", "thread 0x1f count 3"},
        {"name %3 missing", "name %3 missing"},              // no third argument
        {"number as text %1", "number as text %1"},          // %1 would read 0x1f as a pointer
        {"text as number %4!x!", "text as number %4!x!"},    // a string shown in hex
        {"star %1!*d!", "star %1!*d!"},                      // a width that takes another argument
        {"unclosed %1!x", "unclosed %1!x"},
        {"trailing %", "trailing %"},
        {"name %4 and 100%% sure", "name abc and 100% sure"},
        // A "!" that is never closed ends the insert at its number; what follows is checked
        // as text of its own.
        {"%1!%1", "%1!%1"},
        {"%1!%5", "%1!%5"},
        {"%1!%4 %2!d!", "%1!abc 3"},
        // A conversion holding another insert or anything but flags, width, precision,
        // size and type.
        {"%4!%1!", "%4!%1!"},
        {"%4!%d%s!", "%4!ds!"},  // "%d" is FormatMessage's escape for "d"
        {"%1!5.2q!", "%1!5.2q!"},
        {"%1!l!", "%1!l!"},
        {"%1!#08lx! %4!-6.2s!|", "0x00001f ab    |"},
    };
    // All cases share four arguments, of which %4 is the one text. In the last pattern #08lx pads
    // 0x1f to eight characters including the 0x, and -6.2s cuts "abc" to "ab" and fills up to six
    // on the right.
    for (const Case& c : cases)
        EXPECT_EQ(zq::formatMessage(c.pattern, {0x1f, 3, 0, "abc"}), c.expected) << c.pattern;
    // With no arguments at all, each number is out of range and stays as text.
    EXPECT_EQ(zq::formatMessage("%1!%3", {}), "%1!%3");
    // The limit applies to the finished text: eight characters are cut to five.
    EXPECT_EQ(zq::formatMessage("abcdefgh", {}, 5), "abcde");
}
