/*
 * Checks the type library registry, which files libraries under their LIBID and gives each a
 * package, an output directory and a place in a list. Libraries are named by path through the Add
 * functions and read back through the Get functions, while ResolveExternalPackage takes an opened
 * library and may fall back on a prompt. That prompt, the interactive flag and the registry
 * outlive a single call, so the tests count on an empty registry at their start and on TearDown to
 * withdraw the prompt.
 */
#include "model_dump.h"
#include "model_fixture.h"
#include "wrapgen/text.h"
#include "wrapgen/typeinfo_blocks.h"

namespace {

using namespace wrapgen;
using wrapgen::testing::hostPath;

const std::string kFixture = hostPath(ZQ_MODEL_FIXTURE_TLB);
const char* const kFixtureLibid = "7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e01";
const char* const kStdoleLibid = "00020430-0000-0000-c000-000000000046";

zq::ComPtr<ITypeLib> load(const std::string& path) {
    zq::ComPtr<ITypeLib> lib;
    // REGKIND_NONE keeps the load from registering the library. The result code is dropped, so
    // callers see a failure only as an empty pointer.
    LoadTypeLibEx(toUtf16(path).c_str(), REGKIND_NONE, lib.put());
    return lib;
}

// A library that was never registered: written here with a LIBID of its own.
zq::ComPtr<ITypeLib> unregisteredLibrary() {
    zq::ComPtr<ICreateTypeLib2> writer;
    if (FAILED(CreateTypeLib2(SYS_WIN64, OLESTR("unregistered.tlb"), writer.put()))) return {};
    GUID libid;
    // A fresh LIBID on each run cannot match an entry in the machine's registry, which is what
    // makes the library count as unregistered.
    CoCreateGuid(&libid);
    writer->SetGuid(libid);
    writer->SetName(const_cast<LPOLESTR>(OLESTR("Unregistered")));
    if (FAILED(writer->SaveAllChanges())) return {};
    return load("unregistered.tlb");
}

// A scripted prompt that records what it was asked.
struct Prompt : TypelibPrompt {
    std::map<std::string, std::string> profile;
    std::vector<std::string> asked;  // path and suggestion
    bool cancel = false;
    std::string answer = "answered.pkg";
    // Indexing the map adds an empty entry for an unknown LIBID, so a library without a stored
    // answer gets an empty suggestion.
    std::string ProfilePackage(const std::string& libid) override { return profile[libid]; }
    void SetProfilePackage(const std::string& libid, const std::string& package) override { profile[libid] = package; }
    bool Ask(const std::string& path, std::string& package) override {
        // On entry package holds the suggestion. Recording comes before the cancel check, so a
        // cancelled question counts as asked too.
        asked.push_back(path + " | " + package);
        if (cancel) return false;
        package = answer;
        return true;
    }
};

class TypelibRegistry : public wrapgen::testing::ModelTest {
protected:
    void TearDown() override {
        // The prompts are locals of the test bodies and are gone by now, so the pointer must be
        // cleared before another test can reach it.
        SetTypelibPrompt(nullptr);
        SetInteractive(false);
        ModelTest::TearDown();
    }
};

TEST_F(TypelibRegistry, KeysAreLibidsAndAFailureIsEmpty) {
    EXPECT_EQ(GetTypelibKey(kFixture), kFixtureLibid);
    EXPECT_EQ(GetTypelibKey("stdole2.tlb"), kStdoleLibid);
    EXPECT_EQ(GetTypelibKey("no-such-library.tlb"), "");
    EXPECT_EQ(GetTypelibKey(""), "");
}

TEST_F(TypelibRegistry, ALibraryThatDoesNotOpenIsRefusedAndChangesNothing) {
    try {
        AddTypelibPackage("no-such-library.tlb", "pkg");
        ADD_FAILURE() << "no error";
    } catch (const TypelibError& e) {
        // The literal is too large for a signed 32-bit value and would be unsigned; the cast gives
        // it the type of hr.
        EXPECT_EQ(e.hr, static_cast<HRESULT>(0x80022222));
        EXPECT_EQ(e.path, "no-such-library.tlb");
    }
    EXPECT_THROW(AddTypelibOutputDir("no-such-library.tlb", "out"), TypelibError);
    EXPECT_TRUE(GetTypelibList().empty());
    // An empty output directory is not a naming at all, even of a library that does not open.
    EXPECT_NO_THROW(AddTypelibOutputDir("no-such-library.tlb", ""));
    AddTypelibOutputDir(kFixture, "");
    EXPECT_TRUE(GetTypelibList().empty());
}

TEST_F(TypelibRegistry, ALibraryNamedAgainKeepsItsPlace) {
    const std::string copy = "registry-copy.tlb";
    // The copy carries the same LIBID under a second path, so naming both must lead to one entry.
    ASSERT_TRUE(CopyFileA(kFixture.c_str(), copy.c_str(), FALSE));
    AddTypelibPackage("stdole2.tlb", "ole");
    AddTypelibPackage(kFixture, "first");
    AddTypelibOutputDir(copy, "outdir");
    AddTypelibPackage(copy, "second");
    ASSERT_EQ(GetTypelibList().size(), 2u);
    // The list keeps the path of the first naming, while GetTypelibPath follows the latest one.
    // Both namings of the copy leave the size at 2 and the fixture at index 1.
    EXPECT_EQ(GetTypelibList()[1], kFixture);
    EXPECT_EQ(GetTypelibPath(kFixtureLibid), copy);
    bool found = false;
    EXPECT_EQ(GetTypelibPackage(kFixtureLibid, &found), "second");
    EXPECT_TRUE(found);
    // Naming the copy again with a package replaces "first" but leaves the directory set just
    // before it.
    EXPECT_EQ(GetTypelibOutputDir(kFixtureLibid), "outdir");
    EXPECT_EQ(GetTypelibOutputDir(kStdoleLibid), "");
    DeleteFileA(copy.c_str());
}

TEST_F(TypelibRegistry, MainOutputIsTheFirstListedLibraryWithAnOutputDirectory) {
    std::string package = "unchanged", dir = "unchanged";
    GetMainOutput(package, dir);
    // With nothing to report, both arguments stay as the caller set them, so a caller must
    // initialise them.
    EXPECT_EQ(package, "unchanged");
    EXPECT_EQ(dir, "unchanged");
    AddTypelibPackage("stdole2.tlb", "ole");  // external: no output directory
    GetMainOutput(package, dir);
    EXPECT_EQ(dir, "unchanged");
    AddTypelibOutputDir("scrrun.dll", "scripting-out");
    AddTypelibOutputDir(kFixture, "fixture-out");
    AddTypelibPackage(kFixture, "fixture");
    // The order is now stdole2, scrrun, fixture. Until this call stdole2 had no directory and was
    // passed over; with one it wins from index 0, although its directory came last.
    AddTypelibOutputDir("stdole2.tlb", "ole-out");  // listed first, named with a directory last
    GetMainOutput(package, dir);
    EXPECT_EQ(dir, "ole-out");
    EXPECT_EQ(package, "ole");
    // The same answer every time, whatever the hash maps' order.
    for (int i = 0; i < 3; ++i) {
        std::string p, d;
        GetMainOutput(p, d);
        EXPECT_EQ(d, "ole-out");
    }
}

TEST_F(TypelibRegistry, PackagesOfNamedLibrariesAndNoPromptOutsideTheDialog) {
    Prompt prompt;
    SetTypelibPrompt(&prompt);
    setOption(kPromptForTypelib, true);
    AddTypelibPackage(kFixture, "");
    bool mapped = false;
    // An empty text alone is ambiguous: it is returned both for the unnamed package and for an
    // unknown library. Only mapped tells them apart.
    EXPECT_EQ(ResolveExternalPackage(load(kFixture).get(), mapped), "");
    EXPECT_TRUE(mapped);  // named with the unnamed package
    // A registered library nobody named, outside an interactive generation: never asked.
    EXPECT_EQ(ResolveExternalPackage(load("stdole2.tlb").get(), mapped), "");
    EXPECT_FALSE(mapped);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(ResolveExternalPackage(nullptr, mapped), "");
    EXPECT_FALSE(mapped);
}

TEST_F(TypelibRegistry, ARegisteredUnnamedLibraryIsAskedForOnce) {
    Prompt prompt;
    prompt.profile[kStdoleLibid] = "last.answer";
    SetTypelibPrompt(&prompt);
    SetInteractive(true);
    const zq::ComPtr<ITypeLib> stdole = load("stdole2.tlb");
    // Starts as true so that the check below proves the call itself cleared it.
    bool mapped = true;
    // Off: no prompt even in the dialog.
    EXPECT_EQ(ResolveExternalPackage(stdole.get(), mapped), "");
    EXPECT_FALSE(mapped);
    EXPECT_TRUE(prompt.asked.empty());

    setOption(kPromptForTypelib, true);
    EXPECT_EQ(ResolveExternalPackage(stdole.get(), mapped), "answered.pkg");
    EXPECT_TRUE(mapped);
    ASSERT_EQ(prompt.asked.size(), 1u);
    // The path part depends on the machine, so only the suggestion taken from the profile is
    // compared.
    EXPECT_NE(prompt.asked[0].find(" | last.answer"), std::string::npos) << prompt.asked[0];
    EXPECT_EQ(prompt.profile[kStdoleLibid], "answered.pkg");
    // The first answer was entered for the LIBID, so this call finds it and the count of questions
    // stays at 1.
    EXPECT_EQ(ResolveExternalPackage(stdole.get(), mapped), "answered.pkg");
    EXPECT_EQ(prompt.asked.size(), 1u);

    // An unregistered library is never asked for.
    const zq::ComPtr<ITypeLib> unregistered = unregisteredLibrary();
    ASSERT_TRUE(unregistered);
    EXPECT_EQ(ResolveExternalPackage(unregistered.get(), mapped), "");
    EXPECT_FALSE(mapped);
    EXPECT_EQ(prompt.asked.size(), 1u);
    DeleteFileA("unregistered.tlb");
}

TEST_F(TypelibRegistry, ACancelledPromptLeavesTheLibraryUnmappedOnce) {
    Prompt prompt;
    prompt.cancel = true;
    SetTypelibPrompt(&prompt);
    SetInteractive(true);
    setOption(kPromptForTypelib, true);
    const zq::ComPtr<ITypeLib> stdole = load("stdole2.tlb");
    bool mapped = true;
    EXPECT_EQ(ResolveExternalPackage(stdole.get(), mapped), "");
    EXPECT_FALSE(mapped);
    // Holds whether nothing was stored or an empty text was, since the lookup yields empty for
    // both.
    EXPECT_EQ(prompt.profile[kStdoleLibid], "");
    // The empty answer is entered: later types of the library are mapped, unnamed package.
    EXPECT_EQ(ResolveExternalPackage(stdole.get(), mapped), "");
    // The text is the same as after the first call; only the flag changes, from false to true.
    EXPECT_TRUE(mapped);
    EXPECT_EQ(prompt.asked.size(), 1u);
}

}  // namespace
