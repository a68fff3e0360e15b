#include "wrapgen/settings.h"

#include "wrapgen/settings_options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using wrapgen::CSettings;
namespace fs = std::filesystem;

const char kDefault[] =
    "<?xml version=\"1.0\"?>\n"
    "<wrapgen_settings>\n"
    "  <options>\n"
    "    <option name=\"dispOnly\" value=\"False\"/>\n"
    "    <option name=\"clashPrefix\" value=\"zz_\"/>\n"
    "    <option name=\"makeSerializable\" value=\"True\"/>\n"
    "    <option name=\"retryOnReject\" value=\"true\"/>\n"
    "  </options>\n"
    "</wrapgen_settings>\n";

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("wrapgen_settings_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string file(const char* name, const std::string& content) const {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string path(const char* name) const { return (dir_ / name).string(); }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path dir_;
};

TEST_F(SettingsTest, TheDefaultDocumentIsLoadedOnCreation) {
    CSettings s(kDefault);
    EXPECT_TRUE(s.HasXml());
    EXPECT_EQ(s.CurrentPath(), "");
    EXPECT_EQ(s.GetOptionValue("clashPrefix"), "zz_");
    EXPECT_TRUE(s.IsOptionSet("makeSerializable"));
    EXPECT_FALSE(s.IsOptionSet("dispOnly"));
    // Only the exact text "True" is set; a missing option is false and reads empty.
    EXPECT_FALSE(s.IsOptionSet("retryOnReject"));
    EXPECT_FALSE(s.IsOptionSet("m_lcMemberNames"));
    EXPECT_EQ(s.GetOptionValue("m_lcMemberNames"), "");
    EXPECT_EQ(s.GetTypelibCount(), 0);
    EXPECT_EQ(s.GetTypelibName(0), "");
}

TEST_F(SettingsTest, OptionsAndTypelibsSurviveASaveAndLoad) {
    CSettings s(kDefault);
    s.SetOptionFlag("dispOnly", true);
    s.SetOptionFlag("makeSerializable", false);
    s.SetOptionValue("clashPrefix", "a<&\"'>_\xC3\xA9");
    s.SetOptionFlag("genBeanInfo", true);  // not in the document yet: appended
    s.SetTypelib("C:\\libs\\first.tlb", "C:\\out & more", "com.example.first");
    s.SetTypelib("/libs/second.tlb", "", "");
    s.SetTypelib("", "ignored", "ignored");
    s.SetTypelib("C:\\libs\\first.tlb", "C:\\out2", "com.example.renamed");  // updates its row
    const std::string saved = path("saved.xml");
    ASSERT_TRUE(s.Save(saved));

    CSettings t(kDefault);
    ASSERT_TRUE(t.Load(saved));
    EXPECT_EQ(t.CurrentPath(), saved);
    EXPECT_TRUE(t.IsOptionSet("dispOnly"));
    EXPECT_FALSE(t.IsOptionSet("makeSerializable"));
    EXPECT_EQ(t.GetOptionValue("makeSerializable"), "False");
    EXPECT_EQ(t.GetOptionValue("clashPrefix"), "a<&\"'>_\xC3\xA9");
    EXPECT_TRUE(t.IsOptionSet("genBeanInfo"));
    ASSERT_EQ(t.GetTypelibCount(), 2);
    EXPECT_EQ(t.GetTypelibName(0), "C:\\libs\\first.tlb");
    EXPECT_EQ(t.GetTypelibOutputPath(0), "C:\\out2");
    EXPECT_EQ(t.GetTypelibPackage(0), "com.example.renamed");
    EXPECT_EQ(t.GetTypelibName(1), "/libs/second.tlb");
    EXPECT_EQ(t.GetTypelibOutputPath(1), "");
    EXPECT_EQ(t.GetTypelibPackage(1), "");
    EXPECT_EQ(t.GetTypelibName(2), "");
    EXPECT_EQ(t.GetTypelibPackage(-1), "");

    // The file's shape: declaration kept, one option element per name, children in order.
    const std::string text = read(saved);
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<option name=\"genBeanInfo\" value=\"True\"/>"), std::string::npos) << text;
    EXPECT_EQ(text.find("name=\"dispOnly\""), text.rfind("name=\"dispOnly\"")) << text;
    const auto list = text.find("<tlblist>");
    ASSERT_NE(list, std::string::npos) << text;
    EXPECT_LT(text.find("</options>"), list);
    EXPECT_LT(text.find("<outputpath>C:\\out2</outputpath>"), text.find("<javapackage>com.example.renamed</javapackage>"))
        << text;
}

TEST_F(SettingsTest, AFileThatCannotBeLoadedLeavesTheDefaultDocument) {
    for (const auto& [name, content] : {std::pair<const char*, const char*>{"missing.xml", nullptr},
                                        {"broken.xml", "<wrapgen_settings><options></wrapgen_settings>"},
                                        {"empty.xml", ""}}) {
        SCOPED_TRACE(name);
        CSettings s(kDefault);
        s.SetOptionValue("clashPrefix", "changed_");
        const std::string target = content != nullptr ? file(name, content) : path(name);
        EXPECT_FALSE(s.Load(target));
        EXPECT_EQ(s.GetOptionValue("clashPrefix"), "zz_");
        // The path is still the current file: a plain save writes the default document there.
        EXPECT_EQ(s.CurrentPath(), target);
        ASSERT_TRUE(s.Save(""));
        CSettings t(kDefault);
        EXPECT_TRUE(t.Load(target));
        EXPECT_EQ(t.GetOptionValue("clashPrefix"), "zz_");
    }
}

TEST_F(SettingsTest, SaveNeedsAPathOrACurrentFile) {
    CSettings s(kDefault);
    EXPECT_FALSE(s.Save(""));
    EXPECT_FALSE(s.Save((dir_ / "no such folder" / "x.xml").string()));
    const std::string other = path("other.xml");
    ASSERT_TRUE(s.Save(other));
    EXPECT_EQ(s.CurrentPath(), "");  // saving elsewhere does not change the current file
}

// A file without an options or tlblist element still takes new values.
TEST_F(SettingsTest, MissingSectionsAreCreatedOnWrite) {
    CSettings s(kDefault);
    ASSERT_TRUE(s.Load(file("bare.xml", "<wrapgen_settings/>")));
    EXPECT_EQ(s.GetOptionValue("dispOnly"), "");
    s.SetOptionFlag("dispOnly", true);
    s.SetTypelib("x.tlb", "out", "pkg");
    EXPECT_TRUE(s.IsOptionSet("dispOnly"));
    EXPECT_EQ(s.GetTypelibCount(), 1);

    s.RemoveAllTypelibs();
    EXPECT_EQ(s.GetTypelibCount(), 0);
    s.SetTypelib("y.tlb", "out", "pkg");
    EXPECT_EQ(s.GetTypelibCount(), 1);
    EXPECT_EQ(s.GetTypelibName(0), "y.tlb");
}

// The console reads fifteen options from the file; the rest keep their defaults, and an
// option the file lacks reads as false.
TEST_F(SettingsTest, TheConsoleTakesItsOptionsFromTheFile) {
    wrapgen::resetProcessOptions();
    CSettings s("<wrapgen_settings><options/></wrapgen_settings>");
    for (const char* name : {"retryOnReject", "arraysAsObjects", "dispOnly", "treatInStarAsIn",
                             "promptForTypelib", "dontOverwrite"}) {
        s.SetOptionFlag(name, true);
    }
    s.SetOptionFlag("attemptNonDual", false);
    s.SetOptionValue("clashPrefix", "\xC3\xA9_");
    wrapgen::CProxyGenerator g;
    wrapgen::applyConsoleSettings(g, s);
    EXPECT_TRUE(g.IsOptionSet(wrapgen::kRetryOnReject));
    EXPECT_TRUE(g.IsOptionSet(wrapgen::kArraysAsObjects));
    EXPECT_TRUE(g.IsOptionSet(wrapgen::kDontOverwrite));
    EXPECT_FALSE(g.IsOptionSet(wrapgen::kDispOnly));
    EXPECT_FALSE(g.IsOptionSet(wrapgen::kTreatInStarAsIn));
    EXPECT_FALSE(g.IsOptionSet(wrapgen::kPromptForTypelib));
    EXPECT_TRUE(g.IsOptionSet(wrapgen::kAttemptNonDual));
    EXPECT_FALSE(g.IsOptionSet(wrapgen::kLowerCaseMemberNames));  // absent from the file
    EXPECT_FALSE(g.IsOptionSet(wrapgen::kMakeSerializable));
    EXPECT_EQ(g.ClashPrefix(), "\xC3\xA9_");
    wrapgen::resetProcessOptions();
}

TEST(SettingsPath, DefaultFileIsBesideTheProgram) {
    EXPECT_EQ(wrapgen::DefaultSettingsPath("C:\\tools\\bin\\wrapgen.exe"), "C:\\tools\\bin\\wrapgen.xml");
    EXPECT_EQ(wrapgen::DefaultSettingsPath("/opt/tools/wrapgencli"), "/opt/tools/wrapgen.xml");
    EXPECT_EQ(wrapgen::DefaultSettingsPath("C:wrapgen.exe"), "C:wrapgen.xml");
    EXPECT_EQ(wrapgen::DefaultSettingsPath("wrapgen.exe"), "wrapgen.xml");
}

}  // namespace
