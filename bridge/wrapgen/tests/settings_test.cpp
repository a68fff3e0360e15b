// The settings file through the system's XML document object: a table of files read, written
// back and read again; the registry mode and the import of the older registry settings.
#include "wrapgen/settings.h"
#include "wrapgen/settings_order.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host_path.h"
#include "wrapgen/options.h"
#include "wrapgen/typelib_registry.h"

namespace {

using namespace wrapgen;

#ifdef ZQ_MODEL_FIXTURE_TLB
const std::string kFixture = wrapgen::testing::hostPath(ZQ_MODEL_FIXTURE_TLB);
// Tests that depend on reading a LIBID choose their expected values by this flag.
constexpr bool kTypelibsReadable = true;
#else
// The Linux build reads no type libraries: a library path has no LIBID there.
const std::string kFixture = "modelfixture.tlb";
constexpr bool kTypelibsReadable = false;
#endif
// Root of the profile that the tests hand to CSettings; nothing else in the tests is stored below
// it except through profile_.
const char* const kProfileKey = "Software\\ZqTests\\wrapgen-settings";
// Not handed to CSettings, which finds the older settings by itself, so this text must equal the
// path it reads. clearRegistry deletes the whole tree before and after each test.
const char* const kLegacy = "Software\\Orvik\\Braxonia\\1.1\\wrapgen";

// One library entry, in the order the expected lists are written: name, output folder, Java
// package.
struct Row {
    std::string name, output, package;
    bool operator==(const Row& o) const { return name == o.name && output == o.output && package == o.package; }
};

// A snapshot of everything compared after a load. Rows are compared in order, so a library that
// changes its place counts as a difference.
struct Read {
    std::map<std::string, std::string> options;  // every settings name of the table
    std::vector<Row> rows;
    bool operator==(const Read& o) const { return options == o.options && rows == o.rows; }
};

// Uses only the public getters, so the same snapshot can be taken of a loaded file and of the copy
// written back. An option outside the table is not seen.
Read readAll(CSettings& s) {
    Read r;
    for (const OptionRow& row : optionTable()) {
        // Rows without a settings name have no place in the file and are skipped here and in each
        // expected map.
        if (row.settingsName != nullptr) r.options[row.settingsName] = s.GetOptionValue(row.settingsName);
    }
    for (int i = 0; i < s.GetTypelibCount(); ++i) {
        r.rows.push_back({s.GetTypelibName(i), s.GetTypelibOutputPath(i), s.GetTypelibPackage(i)});
    }
    return r;
}

// Takes ASCII only, since each character just gets a zero byte beside it: '<' becomes 00 3C in
// big-endian order and 3C 00 in little-endian order, after the matching byte-order mark.
std::string utf16(const std::string& ascii, bool bigEndian) {
    std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const char c : ascii) {
        // The brace form builds a two-character string and keeps the zero byte, where a C string
        // literal would end at it.
        out += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    }
    return out;
}

// Must name each option that has a settings name in optionTable: everyOptionValues takes its names
// from that table, so an option added there and not here reads empty and fails the first case.
// There is no XML declaration, because the case puts its own in front.
const char* const kEveryOption =
    "<wrapgen_settings><options>"
    "<option name=\"dispOnly\" value=\"True\"/><option name=\"clashPrefix\" value=\"pre_\"/>"
    "<option name=\"m_lcMemberNames\" value=\"False\"/><option name=\"attemptNonDual\" value=\"True\"/>"
    "<option name=\"generateDeprecatedConstructors\" value=\"True\"/><option name=\"retryOnReject\" value=\"True\"/>"
    "<option name=\"promptForTypelib\" value=\"True\"/><option name=\"arraysAsObjects\" value=\"True\"/>"
    "<option name=\"noDispInterfaces\" value=\"True\"/><option name=\"dontRenameSame\" value=\"True\"/>"
    "<option name=\"implementConflictingInterfaces\" value=\"True\"/><option name=\"dontOverwrite\" value=\"True\"/>"
    "<option name=\"treatInStarAsIn\" value=\"True\"/><option name=\"awtForOcxs\" value=\"True\"/>"
    "<option name=\"makeSerializable\" value=\"False\"/><option name=\"reuseMethods\" value=\"True\"/>"
    "<option name=\"renameConflictingInterfaceMethods\" value=\"True\"/><option name=\"genBeanInfo\" value=\"True\"/>"
    "<option name=\"omitRestrictedMethods\" value=\"True\"/>"
    "</options><tlblist>"
    "<typelib name=\"C:\\libs\\one.tlb\"><outputpath>C:\\out\\one</outputpath><javapackage>com.one</javapackage></typelib>"
    "<typelib name=\"two.dll\"><outputpath></outputpath><javapackage>com.two</javapackage></typelib>"
    "</tlblist></wrapgen_settings>";

// Plain ASCII and without a declaration, so the cases can put different encodings and byte-order
// marks around the same content and expect the same values.
const char* const kSmall =
    "<wrapgen_settings><options><option name=\"arraysAsObjects\" value=\"True\"/></options>"
    "<tlblist><typelib name=\"x.tlb\"><outputpath>out</outputpath><javapackage>p</javapackage></typelib></tlblist>"
    "</wrapgen_settings>";

struct FileCase {
    const char* what;
    std::string bytes;
    // What Load must return. The values below are checked in either case, so a failed load also
    // has a defined content.
    bool loads;
    std::map<std::string, std::string> options;  // the values that differ from "" after loading
    std::vector<Row> rows;
};

// Starts with True for each name in the table and then sets the three that kEveryOption writes
// differently.
std::map<std::string, std::string> everyOptionValues() {
    std::map<std::string, std::string> v;
    for (const OptionRow& row : optionTable()) {
        if (row.settingsName != nullptr) v[row.settingsName] = "True";
    }
    v["clashPrefix"] = "pre_";
    v["m_lcMemberNames"] = v["makeSerializable"] = "False";
    return v;
}

std::map<std::string, std::string> defaultValues() {
    std::map<std::string, std::string> v;
    for (const OptionRow& row : optionTable()) {
        if (row.settingsName == nullptr) continue;
        // A text option gives its default text as it is; a flag is spelled True or False, as in
        // the file.
        v[row.settingsName] = row.kind == OptionKind::Text ? row.defaultText : row.defaultFlag ? "True" : "False";
    }
    return v;
}

std::vector<FileCase> fileCases() {
    const std::vector<Row> everyRows = {{"C:\\libs\\one.tlb", "C:\\out\\one", "com.one"}, {"two.dll", "", "com.two"}};
    const std::vector<Row> smallRows = {{"x.tlb", "out", "p"}};
    const std::map<std::string, std::string> small = {{"arraysAsObjects", "True"}};
    // Values are expected in UTF-8 whatever the file's encoding: the Latin-1 byte E9 comes back as
    // C3 A9. The letters b and e after \xFC are written as escapes, and "\xBC" is split from
    // "ber", because both letters are hex digits and would be read as part of the escape before
    // them.
    return {
        {"every option and two libraries", std::string("<?xml version=\"1.0\"?>\n") + kEveryOption, true,
         everyOptionValues(), everyRows},
        {"UTF-8 with a byte-order mark", std::string("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + kSmall,
         true, small, smallRows},
        {"Latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><wrapgen_settings><options/><tlblist>"
         "<typelib name=\"C:\\caf\xE9\\lib.tlb\"><outputpath>C:\\\xFC\x62\x65r</outputpath><javapackage>p</javapackage>"
         "</typelib></tlblist></wrapgen_settings>",
         true, {}, {{"C:\\caf\xC3\xA9\\lib.tlb", "C:\\\xC3\xBC" "ber", "p"}}},
        {"UTF-16 little-endian with a byte-order mark", utf16(std::string("<?xml version=\"1.0\"?>") + kSmall, false),
         true, small, smallRows},
        {"UTF-16 big-endian with a byte-order mark", utf16(std::string("<?xml version=\"1.0\"?>") + kSmall, true), true,
         small, smallRows},
        {"an external entity is never fetched",
         "<?xml version=\"1.0\"?><!DOCTYPE wrapgen_settings [<!ENTITY secret SYSTEM \"secret.txt\">]>"
         "<wrapgen_settings><options/><tlblist><typelib name=\"x.tlb\"><outputpath>out</outputpath>"
         "<javapackage>&secret;</javapackage></typelib></tlblist></wrapgen_settings>",
         true, {}, {{"x.tlb", "out", ""}}},
        {"a file that does not parse keeps the default document", "<wrapgen_settings><options>", false,
         defaultValues(), {}},
        {"a missing option reads empty", "<wrapgen_settings><options/></wrapgen_settings>", true, {}, {}},
    };
}

class Settings : public ::testing::Test {
protected:
    void SetUp() override {
        // The XML document object is a COM object, so this comes before the first CSettings. The
        // tests create their CSettings as locals, which are gone again before TearDown calls
        // CoUninitialize.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // The external entity in fileCases points at this file. It has to exist, or an empty
        // package would only show that there was nothing to read.
        std::ofstream("secret.txt") << "SECRET-VALUE";
        clearRegistry();
    }
    void TearDown() override {
        clearRegistry();
        std::remove("secret.txt");
        CoUninitialize();
    }
    // The results are ignored, since a key that does not exist is the usual state before a test.
    static void clearRegistry() {
        RegDeleteTreeA(HKEY_CURRENT_USER, kProfileKey);
        RegDeleteTreeA(HKEY_CURRENT_USER, kLegacy);
    }
    // Writes one string value in a subkey of the older settings and creates the subkey when
    // needed.
    static void legacy(const std::string& key, const char* name, const std::string& value) {
        HKEY k = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kLegacy) + "\\" + key).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &k, nullptr);
        // The size of a REG_SZ value includes its terminating zero, hence the 1 added below: "y"
        // is stored as two bytes.
        RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(k);
    }
    // arraysAsObjects "y", and the fixture library as typelib0 with its package and folder.
    static void legacyFixture() {
        legacy("init", "arraysAsObjects", "y");
        legacy("init", "typelib0", kFixture);
        // Package and folder are stored under the library's LIBID, not its path. They can be
        // matched to typelib0 only by opening the library, so this must be the fixture's own
        // LIBID.
        legacy("7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e01", "javaPackage", "com.fixture");
        legacy("7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e01", "outputPath", "C:\\gen");
    }
    Profile profile_{kProfileKey};
};

TEST_F(Settings, FilesAreReadWrittenBackAndReadAgain) {
    int n = 0;
    for (const FileCase& c : fileCases()) {
        SCOPED_TRACE(c.what);
        const std::string in = "settings-in-" + std::to_string(n) + ".xml";
        // The number is raised here, after both names are built, so a case uses one number for its
        // pair: settings-in-0.xml and settings-out-0.xml.
        const std::string out = "settings-out-" + std::to_string(n++) + ".xml";
        std::ofstream(in, std::ios::binary) << c.bytes;
        // A new object for each case, so the case that does not parse finds the default document
        // and not the content of the case before.
        CSettings settings(profile_);
        ASSERT_TRUE(settings.HasXml());
        EXPECT_EQ(settings.Load(in), c.loads);
        Read expected;
        for (const OptionRow& row : optionTable()) {
            if (row.settingsName == nullptr) continue;
            const auto value = c.options.find(row.settingsName);
            // A loaded file replaces the defaults and is not merged with them: an option it does
            // not name reads empty, even one whose default is True.
            expected.options[row.settingsName] = value != c.options.end() ? value->second : "";
        }
        expected.rows = c.rows;
        const Read first = readAll(settings);
        EXPECT_TRUE(first == expected);
        // Run for all cases, though only the one with the external entity could bring the text in.
        for (const Row& r : first.rows) EXPECT_EQ(r.package.find("SECRET"), std::string::npos) << r.package;
        EXPECT_EQ(settings.IsOptionSet("m_lcMemberNames"), expected.options["m_lcMemberNames"] == "True");

        // Also done after a failed load; what is written then is the default document, and it must
        // read back the same.
        ASSERT_TRUE(settings.Save(out));
        CSettings again(profile_);
        ASSERT_TRUE(again.Load(out));
        const Read second = readAll(again);
        EXPECT_TRUE(second == first) << (second.rows.empty() ? "no rows" : second.rows[0].name + " / " + second.rows[0].output);
        std::remove(in.c_str());
        std::remove(out.c_str());
    }
}

TEST_F(Settings, OptionsAndRowsAreChangedInPlace) {
    CSettings settings(profile_);
    EXPECT_TRUE(settings.IsOptionSet("makeSerializable"));  // the default document
    settings.SetOptionFlag("makeSerializable", false);
    // The name is not in the document yet, so setting it has to add an option element.
    settings.SetOptionFlag("newOption", true);
    // Contains all five characters that XML escapes. The value must come back unescaped.
    settings.SetOptionValue("clashPrefix", "a\"b<c>&'");
    EXPECT_EQ(settings.GetOptionValue("makeSerializable"), "False");
    EXPECT_TRUE(settings.IsOptionSet("newOption"));
    EXPECT_EQ(settings.GetOptionValue("clashPrefix"), "a\"b<c>&'");
    // A name that would change an XPath query only names itself.
    EXPECT_EQ(settings.GetOptionValue("x' or '1'='1"), "");

    // An empty name is ignored. The next three calls make two rows, because the second a.tlb
    // updates row 0 in place and does not move it behind b.tlb.
    settings.SetTypelib("", "ignored", "ignored");
    settings.SetTypelib("a.tlb", "out-a", "pkg.a");
    settings.SetTypelib("b.tlb", "out-b", "pkg.b");
    settings.SetTypelib("a.tlb", "out-a2", "pkg.a2");
    ASSERT_EQ(settings.GetTypelibCount(), 2);
    EXPECT_EQ(settings.GetTypelibOutputPath(0), "out-a2");
    EXPECT_EQ(settings.GetTypelibPackage(1), "pkg.b");
    // An index outside the list, above or below, gives an empty string.
    EXPECT_EQ(settings.GetTypelibName(5), "");
    EXPECT_EQ(settings.GetTypelibName(-1), "");
    settings.RemoveAllTypelibs();
    EXPECT_EQ(settings.GetTypelibCount(), 0);
    // Removing from a list that is already empty must do no harm.
    settings.RemoveAllTypelibs();
    // Save with no path and no current file is the registry-mode flag.
    EXPECT_FALSE(settings.Save(""));
}

TEST_F(Settings, RegistryModeReadsTheOlderValuesAndWritesTheProfile) {
    legacyFixture();
    legacy("init", "dispOnly", "n");
    legacy("init", "typelib1", "other.tlb");
    CSettings settings(profile_);
    settings.SetRegistryMode(true);
    // The older values spell flags y and n; IsOptionSet has to understand these as well as True
    // and False. A value that is absent, as genBeanInfo below, reads empty.
    EXPECT_TRUE(settings.IsOptionSet("arraysAsObjects"));
    EXPECT_FALSE(settings.IsOptionSet("dispOnly"));
    EXPECT_EQ(settings.GetOptionValue("genBeanInfo"), "");
    // other.tlb is counted although no LIBID can be read for it; it only lacks package and folder.
    // The import is stricter and leaves such a library out.
    ASSERT_EQ(settings.GetTypelibCount(), 2);
    EXPECT_EQ(settings.GetTypelibName(0), kFixture);
    EXPECT_EQ(settings.GetTypelibPackage(0), kTypelibsReadable ? "com.fixture" : "");
    EXPECT_EQ(settings.GetTypelibOutputPath(0), kTypelibsReadable ? "C:\\gen" : "");
    EXPECT_EQ(settings.GetTypelibPackage(1), "");

    settings.SetOptionFlag("genBeanInfo", true);
    // Read through profile_ to show where the change went: to the profile, spelled y, and not to
    // an XML document.
    EXPECT_EQ(profile_.GetString("init", "genBeanInfo"), "y");
    settings.SetTypelib("first.tlb", "dir", "pkg");
    settings.SetTypelib("second.tlb", "dir", "pkg");
    // Numbering in the profile starts at 0 and does not continue after the two older libraries:
    // first.tlb is typelib0 and second.tlb is typelib1.
    EXPECT_EQ(profile_.GetString("init", "typelib1"), "second.tlb");
    settings.RemoveAllTypelibs();
    EXPECT_EQ(profile_.GetString("init", "typelib0"), "");
}

#ifdef ZQ_WRAPGEN_TEXTS
// The language library's default document is the one the option table gives, so a settings
// file started from either reads the same.
TEST_F(Settings, TheLanguageLibrarysDefaultDocumentIsTheOptionTables) {
    // Loaded as data only: the resources can be read, but no code of the library runs.
    HMODULE texts = LoadLibraryExA(wrapgen::testing::hostPath(ZQ_WRAPGEN_TEXTS).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(texts, nullptr);
    const std::string document = DefaultDocumentOf(texts);
    // The document is already a string of its own here, so it can be used after the library is
    // released.
    FreeLibrary(texts);
    EXPECT_EQ(document, CSettings(profile_).DefaultDocument());
    CSettings fromLibrary(profile_, document);
    EXPECT_EQ(fromLibrary.GetOptionValue("clashPrefix"), "zz_");
    EXPECT_EQ(fromLibrary.GetOptionValue("makeSerializable"), "True");
    EXPECT_EQ(DefaultDocumentOf(nullptr), "");
}
#endif

TEST_F(Settings, ImportTakesTheOlderValuesIntoTheDefaultDocument) {
    legacyFixture();
    legacy("init", "makeSerializable", "n");
    legacy("init", "clashPrefix", "old_");
    legacy("init", "typelib1", "no-such-library.tlb");
    legacy("init", "typelib3", "after-a-gap.tlb");
    CSettings settings(profile_);
    // Set so that the import has something to displace. The older values have no dontOverwrite, so
    // it must end up empty and not keep this True.
    settings.SetOptionFlag("dontOverwrite", true);
    settings.ImportRegistrySettings();
    EXPECT_EQ(settings.GetOptionValue("arraysAsObjects"), "True");
    EXPECT_EQ(settings.GetOptionValue("makeSerializable"), "False");
    EXPECT_EQ(settings.GetOptionValue("clashPrefix"), "old_");
    EXPECT_EQ(settings.GetOptionValue("dontOverwrite"), "");  // absent from the older values
    EXPECT_FALSE(settings.IsOptionSet("dontOverwrite"));
    // Only libraries with a LIBID are taken.
    ASSERT_EQ(settings.GetTypelibCount(), kTypelibsReadable ? 1 : 0);
    // Without readable type libraries there is no row left to look at.
    if (!kTypelibsReadable) return;
    EXPECT_EQ(settings.GetTypelibName(0), kFixture);
    EXPECT_EQ(settings.GetTypelibPackage(0), "com.fixture");
    EXPECT_EQ(settings.GetTypelibOutputPath(0), "C:\\gen");
}

TEST_F(Settings, ProfileIntegersAndTheDefaultFile) {
    // clearRegistry has removed the value, so the default passed in comes back. The later reads
    // pass 0, which differs from the stored number and so cannot stand in for it.
    EXPECT_EQ(profile_.GetInt("init", "autoSaveOnExit", 1), 1);
    profile_.SetInt("init", "HasImportedRegistry", 1);
    EXPECT_EQ(profile_.GetInt("init", "HasImportedRegistry", 0), 1);
    profile_.SetInt("init", "TLB_COL0_WIDTH", 120);
    EXPECT_EQ(profile_.GetInt("init", "TLB_COL0_WIDTH", 0), 120);
    const std::string path = CSettings::DefaultPath();
    // "wrapgen.xml" has 11 characters, so the separator is the twelfth from the end and something
    // must stand before it. For "C:\a\wrapgen.xml", 16 long, that is index 4.
    ASSERT_GT(path.size(), 12u);
    EXPECT_EQ(path.substr(path.size() - 11), "wrapgen.xml");
    EXPECT_TRUE(path[path.size() - 12] == '\\' || path[path.size() - 12] == '/') << path;
}

}  // namespace

namespace {

// Adds the process options to what is reset, since they outlive a single test. TearDown undoes the
// steps of SetUp in reverse order.
class SettingsOrder : public Settings {
protected:
    void SetUp() override {
        Settings::SetUp();
        resetProcessOptions();
    }
    void TearDown() override {
        resetProcessOptions();
        Settings::TearDown();
    }
};

TEST_F(SettingsOrder, TheConsoleReadsOnlyItsOptionsFromTheFile) {
    CSettings settings(profile_);
    for (const char* name : {"retryOnReject", "arraysAsObjects", "dispOnly", "treatInStarAsIn", "promptForTypelib",
                             "attemptNonDual"}) {
        // Gives each name the opposite of its default, so an option the console should not take
        // would show as a changed value: attemptNonDual is set to False and must still be on.
        settings.SetOptionFlag(name, std::string(name) != "attemptNonDual");
    }
    settings.SetOptionValue("clashPrefix", "cc_");
    CProxyGenerator generator;
    ApplyConsoleSettings(settings, generator);
    EXPECT_TRUE(generator.IsOptionSet(kRetryOnReject));
    EXPECT_TRUE(generator.IsOptionSet(kArraysAsObjects));
    EXPECT_FALSE(generator.IsOptionSet(kDispOnly));
    EXPECT_FALSE(generator.IsOptionSet(kTreatInStarAsIn));
    EXPECT_FALSE(generator.IsOptionSet(kPromptForTypelib));
    EXPECT_TRUE(generator.IsOptionSet(kAttemptNonDual));  // default kept
    EXPECT_EQ(generator.ClashPrefix(), "cc_");
}

TEST_F(SettingsOrder, TheDialogSetsItsOwnOptionsAndFixesTwo) {
    CSettings settings(profile_);
    settings.SetOptionFlag("dispOnly", true);
    settings.SetOptionFlag("treatInStarAsIn", true);
    settings.SetOptionFlag("attemptNonDual", false);
    settings.SetOptionFlag("dontOverwrite", true);
    CProxyGenerator generator;
    VARIANT on;
    on.vt = VT_BOOL;
    // VARIANT_TRUE is -1, not 1. A boolean VARIANT owns nothing, so it needs no VariantClear.
    on.boolVal = VARIANT_TRUE;
    // Turned on beforehand, as attemptNonDual is turned off in the settings, to show that
    // ApplyDialogSettings forces both to fixed values whatever they were.
    generator.SetOption(kMakeClsidsPublic, on);
    ApplyDialogSettings(settings, generator);
    // dispOnly and treatInStarAsIn come through here, though the console ignores the same two
    // settings.
    EXPECT_TRUE(generator.IsOptionSet(kDispOnly));
    EXPECT_TRUE(generator.IsOptionSet(kTreatInStarAsIn));
    EXPECT_TRUE(generator.IsOptionSet(kAttemptNonDual));
    EXPECT_FALSE(generator.IsOptionSet(kMakeClsidsPublic));
    EXPECT_FALSE(generator.IsOptionSet(kDontOverwrite));  // not one of the dialog's
}

}  // namespace
