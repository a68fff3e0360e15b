// Generation runs over the fixture libraries and Wine's own: golden files in memory mode, the
// walk's progress, the output sink on disk (CR LF, refusals, unwritable files), and every
// library generated to disk for the javac test.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "model_dump.h"
#include "model_fixture.h"
#include "wrapgen/generator.h"
#include "wrapgen/naming.h"
#include "zq/variant.h"

namespace {

using namespace wrapgen;
namespace fs = std::filesystem;
using wrapgen::testing::hostPath;

const std::string kFixture = hostPath(ZQ_MODEL_FIXTURE_TLB);
const std::string kHostile = hostPath(ZQ_HOSTILE_TLB);
const fs::path kGolden = hostPath(ZQ_GOLDEN_DIR);
const fs::path kGenerated = hostPath(ZQ_GENERATED_DIR);
constexpr const char* kDate = "12/24/2026 10:30:00 AM";

class RecordingSink : public COutputEvents {
public:
    long steps = 0, range = -1;
    std::vector<std::string> messages;
    std::vector<std::pair<std::string, std::string>> files;

    void Step() override { ++steps; }
    void SetRange(long count) override { range = count, steps = 0; }  // steps counted from the last range
    void Message(signed char, std::string text, std::string) override { messages.push_back(text); }
    void CodeGenerated(std::string name, std::string text) override { files.emplace_back(name, text); }
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every line feed preceded by a carriage return, and at least one line.
bool crLfOnly(const std::string& text) {
    size_t lines = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n') continue;
        if (i == 0 || text[i - 1] != '\r') return false;
        ++lines;
    }
    return lines > 0;
}

zq::Variant flag(bool on) {
    zq::Variant v;
    v->vt = VT_BOOL;
    v->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

fs::path freshDir(const std::string& name) {
    const fs::path dir = kGenerated / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

class Generate : public wrapgen::testing::ModelTest {
protected:
    RecordingSink sink;

    // A generator as a front end makes one, with the test's date.
    std::unique_ptr<CProxyGenerator> generator(bool dispOnly = false) {
        auto g = std::make_unique<CProxyGenerator>(&sink);
        g->Texts().date = kDate;
        g->SetOption(kDispOnly, *flag(dispOnly).get());
        return g;
    }
};

// The fixture in both proxy forms, file by file against the golden files; ZQ_UPDATE_GOLDEN=1
// rewrites them. Each file reaches the sink once, and every type counts one step.
TEST_F(Generate, FixtureMatchesTheGoldenFilesInBothForms) {
    for (const bool dispOnly : {false, true}) {
        reset();
        sink = RecordingSink{};
        const fs::path golden = kGolden / (dispOnly ? "dispatch" : "vtable");
        auto g = generator(dispOnly);
        g->SetWriteToDisk(false);
        g->Generate(kFixture, "fixture", (kGenerated.parent_path() / "memory_out").string());  // nothing written
        EXPECT_EQ(sink.steps, sink.range);
        EXPECT_EQ(sink.messages.back(), "Finished");
        std::set<std::string> names;
        for (auto [name, text] : sink.files) {
            // The library's path depends on where the build lives.
            for (size_t at; (at = text.find(kFixture)) != std::string::npos;) text.replace(at, kFixture.size(), "modelfixture.tlb");
            EXPECT_TRUE(names.insert(name).second) << name << " reported twice";
            if (std::getenv("ZQ_UPDATE_GOLDEN") != nullptr) {
                fs::create_directories(golden);
                std::ofstream(golden / name, std::ios::binary) << text;
            }
            EXPECT_EQ(text, readFile(golden / name)) << (golden / name).string();
        }
        std::set<std::string> expected;
        for (const auto& entry : fs::directory_iterator(golden)) expected.insert(entry.path().filename().string());
        EXPECT_EQ(names, expected);
    }
}

// Every library generated to disk for the javac test; the files are plain files in the output
// folder with CR LF line ends.
TEST_F(Generate, LibrariesToDiskForJavac) {
    const struct {
        const char* dir;
        std::string library;
        const char* package;
        bool dispOnly;
    } runs[] = {
        {"fixture_vtable", kFixture, "fixture", false}, {"fixture_dispatch", kFixture, "fixture", true},
        {"hostile", kHostile, "hostile", false},         {"stdole2", "stdole2.tlb", "ole", false},
        {"scrrun", "scrrun.dll", "scripting", false},    {"msxml3", "msxml3.dll", "xml", false},
        {"mshtml", "mshtml.tlb", "html", false},
    };
    for (const auto& run : runs) {
        reset();
        const fs::path dir = freshDir(run.dir);
        generator(run.dispOnly)->Generate(run.library, run.package, dir.string());
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            ASSERT_TRUE(entry.is_regular_file()) << name;
            const std::string stem = entry.path().stem().string();
            EXPECT_TRUE(isJavaIdentifier(stem) && !isDeviceName(stem)) << name;
            EXPECT_EQ(entry.path().extension(), ".java") << name;
            const std::string text = readFile(entry.path());
            EXPECT_TRUE(crLfOnly(text)) << name;
            ++count;
        }
        EXPECT_GT(count, 1u) << run.dir;
    }
    // Nothing was written beside the output folders.
    for (const auto& entry : fs::directory_iterator(kGenerated)) EXPECT_TRUE(entry.is_directory()) << entry.path();
}

TEST_F(Generate, NothingListedWritesNothing) {
    auto g = generator();
    g->SetWriteToDisk(false);
    g->Generate("", "", "");
    EXPECT_EQ(sink.range, 0);
    EXPECT_EQ(sink.steps, 0);
    EXPECT_TRUE(sink.files.empty());
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(sink.messages.back(), "Finished");
}

// dontOverwrite refuses a folder holding Java files, before loading anything; with a window up
// (interactive) the same run overwrites.
TEST_F(Generate, DontOverwriteRefusesAFolderWithJavaFiles) {
    const fs::path dir = kGenerated / "refused";
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "Old.java") << "old";
    auto g = generator();
    g->SetOption(kDontOverwrite, *flag(true).get());
    try {
        g->Generate(kFixture, "fixture", dir.string());
        ADD_FAILURE() << "no refusal";
    } catch (HRESULT hr) {
        EXPECT_EQ(hr, static_cast<HRESULT>(0x80020005));
    }
    EXPECT_TRUE(GetTypelibList().empty());
    SetInteractive(true);
    g->Generate(kFixture, "fixture", dir.string());
    SetInteractive(false);
    EXPECT_TRUE(fs::exists(dir / "IShape.java"));
    fs::remove_all(dir);
}

TEST_F(Generate, AFileThatCannotBeOpenedStopsTheRun) {
    const fs::path dir = kGenerated / "missing" / "below";
    fs::remove_all(kGenerated / "missing");
    auto g = generator();
    try {
        g->Generate(kFixture, "fixture", dir.string());
        ADD_FAILURE() << "no error";
    } catch (const OutputFileError& e) {
        EXPECT_EQ(e.path.rfind(dir.string(), 0), 0u) << e.path;
    }
}

}  // namespace
