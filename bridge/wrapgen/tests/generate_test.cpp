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
const std::string kCoclass = hostPath(ZQ_COCLASS_TLB);
const std::string kTally = hostPath(ZQ_TALLY_TLB);
const fs::path kGolden = hostPath(ZQ_GOLDEN_DIR);
const fs::path kGenerated = hostPath(ZQ_GENERATED_DIR);
constexpr const char* kDate = "12/24/2026 10:30:00 AM";
const fs::path kMemoryOut = kGenerated.parent_path() / "memory_out";  // stays empty
// The member-description files go through the XML document object, a COM class.
[[maybe_unused]] const HRESULT kComReady = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);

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

// The coclass fixture's controls: a class is a control when its Control key exists.
class ControlKeys {
public:
    ControlKeys() {
        for (const char* key : kKeys) {
            HKEY made = nullptr;
            if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &made, nullptr) == ERROR_SUCCESS)
                RegCloseKey(made);
        }
    }
    ~ControlKeys() {
        for (const char* key : kKeys) RegDeleteKeyA(HKEY_CLASSES_ROOT, key);
    }
    ControlKeys(const ControlKeys&) = delete;
    ControlKeys& operator=(const ControlKeys&) = delete;

private:
    static constexpr const char* kKeys[] = {
        "CLSID\\{7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e50}\\Control",  // Gauge
        "CLSID\\{7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e51}\\Control",  // Knob
        "CLSID\\{7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e52}\\Control",  // Secret (hidden)
    };
};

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

    // The coclass fixture's run: controls with BeanInfo, public class identifiers.
    std::unique_ptr<CProxyGenerator> controlGenerator() {
        auto g = generator();
        for (const long id : {kAwtForOcxs, kGenBeanInfo, kMakeClsidsPublic}) g->SetOption(id, *flag(true).get());
        return g;
    }

    // An in-memory run: every file to the sink (member descriptions too), nothing into the
    // output folder, which need not exist.
    void generateToMemory(CProxyGenerator& g, const std::string& library, const std::string& package) {
        fs::remove_all(kMemoryOut);
        g.SetWriteToDisk(false);
        g.Generate(library, package, kMemoryOut.string());
        EXPECT_FALSE(fs::exists(kMemoryOut));
    }

    // The files the sink received against a golden folder; ZQ_UPDATE_GOLDEN=1 rewrites it.
    void expectGolden(const fs::path& golden, const std::string& library, const char* libraryName) {
        std::set<std::string> names;
        for (auto [name, text] : sink.files) {
            // The library's path depends on where the build lives.
            for (size_t at; (at = text.find(library)) != std::string::npos;) text.replace(at, library.size(), libraryName);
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

    // One file's text from an in-memory run; empty when it was not generated.
    std::string fileText(const std::string& name) const {
        for (const auto& [file, text] : sink.files) {
            if (file == name) return text;
        }
        return {};
    }
};


// The fixtures in both proxy forms, file by file against the golden files; ZQ_UPDATE_GOLDEN=1
// rewrites them. Each file reaches the sink once, and every type counts one step.
TEST_F(Generate, FixtureMatchesTheGoldenFilesInBothForms) {
    const struct {
        const std::string& library;
        const char* libraryName;
        bool dispOnly;
        const char* package;
        fs::path golden;
    } runs[] = {
        {kFixture, "modelfixture.tlb", false, "fixture", kGolden / "vtable"},
        {kFixture, "modelfixture.tlb", true, "fixture", kGolden / "dispatch"},
        // Each form in a package of its own, in a folder named by it: the Linux build compiles
        // both and calls the library's C++ server through them.
        {kTally, "tallyfixture.tlb", false, "tallyvtbl", kGolden / "tally" / "tallyvtbl"},
        {kTally, "tallyfixture.tlb", true, "tallydisp", kGolden / "tally" / "tallydisp"},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.golden.string());
        reset();
        sink = RecordingSink{};
        auto g = generator(run.dispOnly);
        generateToMemory(*g, run.library, run.package);
        EXPECT_EQ(sink.steps, sink.range);
        EXPECT_EQ(sink.messages.back(), "Finished");
        expectGolden(run.golden, run.library, run.libraryName);
    }
}

// Controls (one with BeanInfo and events, one without events, a hidden one), a class with a
// conflicting interface and a class on IUnknown alone, against their golden files.
TEST_F(Generate, CoclassFixtureMatchesTheGoldenFiles) {
    const ControlKeys controls;
    auto g = controlGenerator();
    generateToMemory(*g, kCoclass, "controls");
    EXPECT_EQ(sink.steps, sink.range);
    expectGolden(kGolden / "coclass", kCoclass, "coclassgen.tlb");
    EXPECT_NE(fileText("GaugeBeanInfo.java"), "");
    EXPECT_EQ(fileText("KnobBeanInfo.java").find("EventSetDescriptor("), std::string::npos);  // no default events
    EXPECT_NE(fileText("Secret.java"), "");
    EXPECT_EQ(fileText("SecretBeanInfo.java"), "");  // hidden
    EXPECT_EQ(fileText("BothBeanInfo.java"), "");    // not a control
}

// The options that shape a coclass class, each against the text it must or must not produce.
TEST_F(Generate, CoclassOptions) {
    const struct {
        std::vector<long> options;
        const char* file;
        std::vector<std::string> present, absent;
    } cases[] = {
        // The second interface shares shared(int): left out of implements, no delegates.
        {{}, "Both.java",
         {" implements com.orvik.braxonia.RemoteObjRef, controls.ILeft /*, controls.IRight */ {",
          " *   <LI>controls.IRight: access this interface by calling getAsIRight()\n",
          "    d_IRightProxy = new controls.IRightProxy(d_ILeftProxy);\n",
          "  public controls.IRight getAsIRight() { return d_IRightProxy; }\n"},
         {"right  (", "getClsid", "AuthInfo authInfo"}},
        // Implemented anyway: the second shared(int) is renamed and calls its own proxy's shared.
        {{kImplementConflictingInterfaces}, "Both.java",
         {", controls.ILeft, controls.IRight {", "  public void shared2  (", "      d_IRightProxy.shared(x);\n",
          "  public void right  ("},
         {"/*, controls.IRight */"}},
        {{kImplementConflictingInterfaces, kReuseMethods}, "Both.java", {"  public void right  ("}, {"shared2"}},
        {{kImplementConflictingInterfaces, kDontRenameSame}, "Both.java", {"      d_IRightProxy.shared(x);\n"}, {"shared2"}},
        {{kMakeClsidsPublic}, "Both.java",
         {"  public static String getClsid() { return \"{7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e53}\"; }\n"}, {}},
        {{kDeprecatedConstructors}, "Both.java",
         {"    this(\"localhost\", null);\n", "    this(host, null);\n",
          "  public Both(String host, AuthInfo authInfo) throws java.io.IOException, java.net.UnknownHostException {\n"
          "    d_ILeftProxy = new controls.ILeftProxy(CLSID, host, authInfo);\n"
          "    d_IRightProxy = new controls.IRightProxy(d_ILeftProxy);\n  }\n"},
         {}},
        // IUnknown alone: the plain dispatch object, made on IUnknown's IID by the host form too.
        {{}, "Bare.java",
         {"  private com.orvik.braxonia.Dispatch d_dispatchProxy = null;\n",
          "    d_dispatchProxy = new com.orvik.braxonia.Dispatch(obj);\n",
          "    d_dispatchProxy = new com.orvik.braxonia.Dispatch(CLSID, \"00000000-0000-0000-C000-000000000046\", host, null);\n",
          "    com.orvik.braxonia.Cleaner.release(d_dispatchProxy);\n", " implements com.orvik.braxonia.RemoteObjRef {"},
         {"getAs"}},
        {{kDeprecatedConstructors}, "Bare.java",
         {"    d_dispatchProxy = new com.orvik.braxonia.Dispatch(CLSID, \"00000000-0000-0000-C000-000000000046\", host, authInfo);\n"},
         {}},
        // Not creatable: only the constructor from a returned reference.
        {{}, "Pair.java", {"  public Pair(Object obj) throws java.io.IOException {\n"}, {"  public Pair()", "String host"}},
    };
    for (const auto& c : cases) {
        reset();
        sink = RecordingSink{};
        auto g = generator();
        for (const long id : c.options) g->SetOption(id, *flag(true).get());
        const bool model = std::string(c.file) == "Pair.java";
        generateToMemory(*g, model ? kFixture : kCoclass, model ? "fixture" : "controls");
        const std::string text = fileText(c.file);
        ASSERT_NE(text, "") << c.file;
        for (const std::string& piece : c.present) EXPECT_NE(text.find(piece), std::string::npos) << c.file << ": " << piece;
        for (const std::string& piece : c.absent) EXPECT_EQ(text.find(piece), std::string::npos) << c.file << ": " << piece;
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
        bool controls = false;
        bool omitRestricted = false;
    } runs[] = {
        {"fixture_vtable", kFixture, "fixture", false}, {"fixture_dispatch", kFixture, "fixture", true},
        {"fixture_omitted", kFixture, "fixture", false, false, true},  // a member description with a gap
        {"coclass", kCoclass, "controls", false, true},
        {"hostile", kHostile, "hostile", false},         {"stdole2", "stdole2.tlb", "ole", false},
        {"scrrun", "scrrun.dll", "scripting", false},    {"msxml3", "msxml3.dll", "xml", false},
        {"mshtml", "mshtml.tlb", "html", false},
    };
    const ControlKeys controls;
    for (const auto& run : runs) {
        reset();
        const fs::path dir = freshDir(run.dir);
        auto g = run.controls ? controlGenerator() : generator(run.dispOnly);
        g->SetOption(kOmitRestrictedMethods, *flag(run.omitRestricted).get());
        g->Generate(run.library, run.package, dir.string());
        size_t count = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            const std::string name = entry.path().filename().string();
            ASSERT_TRUE(entry.is_regular_file()) << name;
            // A Java file, or a proxy's member descriptions as the XML document object saves them.
            const std::string described = ".MemberDesc.xml";
            const bool memberDesc = name.size() > described.size() &&
                                    name.compare(name.size() - described.size(), described.size(), described) == 0;
            const std::string stem = memberDesc ? name.substr(0, name.size() - described.size()) : entry.path().stem().string();
            EXPECT_TRUE(isJavaIdentifier(stem) && !isDeviceName(stem)) << name;
            if (memberDesc) {
                EXPECT_TRUE(fs::exists(dir / (stem + ".java"))) << name;
                continue;
            }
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

// Member descriptions: only proxies called through the virtual table get one, and a slot no
// member takes (here the restricted _NewEnum, left out) keeps its place with an empty element.
TEST_F(Generate, MemberDescriptionsKeepTheSlots) {
    auto g = generator(true);
    generateToMemory(*g, kFixture, "fixture");
    for (const auto& [name, text] : sink.files) EXPECT_EQ(name.find(".MemberDesc.xml"), std::string::npos) << name;

    reset();
    sink = RecordingSink{};
    g = generator();
    g->SetOption(kOmitRestrictedMethods, *flag(true).get());
    generateToMemory(*g, kFixture, "fixture");
    EXPECT_EQ(fileText("DEventsProxy.MemberDesc.xml"), "");
    EXPECT_NE(fileText("ICalcProxy.MemberDesc.xml"), "");
    const std::string text = fileText("IShapeProxy.MemberDesc.xml");
    // Slots 7 (isVisible) to 18 (item2) come first; _NewEnum's slot 19 is the 13th element.
    const size_t gap = text.find("<MemberDesc/>");
    ASSERT_NE(gap, std::string::npos) << text;
    size_t before = 0;
    for (size_t at = 0; (at = text.find("<MemberDesc name=", at)) < gap; ++at) ++before;
    EXPECT_EQ(before, 12u);
    EXPECT_EQ(text.find("<MemberDescList><MemberDesc name=\"isVisible\">"), 0u) << text;
    EXPECT_NE(text.find("<MemberDesc name=\"item2\">"), std::string::npos) << text;
    EXPECT_EQ(text.find("<MemberDesc/>", gap + 1), std::string::npos) << text;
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
