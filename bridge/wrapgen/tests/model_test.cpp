/*
 * Loads type libraries through CLibrary::Load into a process-wide model and checks what
 * GetTypeLists then holds: as one text dump, option by option, and for libraries that Wine ships.
 * The list of registered libraries, the options and the model are shared state, so a test sets
 * options and registers libraries first, then loads, then looks. The base fixture resets all three
 * around each test, and a loop that loads several times has to call reset itself. The find helpers
 * return pointers into the model's own lists, so none may be used past a reset.
 */
#include <algorithm>
#include <fstream>
#include <sstream>

#include "model_dump.h"
#include "model_fixture.h"

namespace {

using namespace wrapgen;
using wrapgen::testing::dumpModel;
using wrapgen::testing::hostPath;
using wrapgen::testing::modelViolations;

// The same spelling is the registration key and the text expected in the first load message, so
// the path is converted once, here. On Windows "/b/f.tlb" becomes "Z:\b\f.tlb".
const std::string kFixture = hostPath(ZQ_MODEL_FIXTURE_TLB);

// Binary mode keeps line ends as they are, matching the binary write in expectDump. A file that
// cannot be opened gives an empty string, which then shows up as a difference from the dump.
std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// On a difference the whole dump goes to a file beside the test, and the report names the
// first line that differs.
void expectDump(const std::string& dump, const char* expectedFile, const char* actualFile) {
    const std::string expected = readFile(expectedFile);
    if (dump == expected) return;
    std::ofstream(actualFile, std::ios::binary) << dump;
    std::istringstream a(dump), e(expected);
    std::string lineA, lineE;
    int line = 1;
    while (std::getline(a, lineA) && std::getline(e, lineE) && lineA == lineE) ++line;
    ADD_FAILURE() << "dump differs from " << expectedFile << " at line " << line << ":\n  got:      " << lineA
                  << "\n  expected: " << lineE << "\n(whole dump in " << actualFile << ")";
}

// Counts what a load reports.
struct Sink : COutputEvents {
    int steps = 0;
    // Stays -1 until SetRange is called. As steps starts at 0, a load that reports nothing at all
    // still fails the comparison of steps with range.
    long range = -1;
    std::vector<std::string> messages;
    void Step() override { ++steps; }
    void SetRange(long count) override { range = count; }
    void Message(signed char kind, std::string text, std::string detail) override {
        // Checked inside the callback, so a message of another kind, or one with a detail text,
        // fails whichever test passed the sink, the failing load included.
        EXPECT_EQ(kind, 0);
        EXPECT_EQ(detail, "");
        messages.push_back(text);
    }
};

// The helpers are public and static because the checks in kOptionCases are plain functions outside
// the class and reach the model only through them.
class Model : public wrapgen::testing::ModelTest {
public:
    // Registers the fixture anew on each call, since reset empties the registry. The CLibrary is a
    // local: the model it fills lives in the global lists and outlasts it.
    static HRESULT loadFixture(COutputEvents* sink = nullptr) {
        AddTypelibPackage(kFixture, "fixture");
        AddTypelibOutputDir(kFixture, "out");
        CLibrary library;
        return library.Load(sink);
    }
    // Returns null when no interface has the name; several option cases rely on that to show that
    // an interface was left out.
    static CInterface* findInterface(const std::string& name) {
        for (const auto& itf : GetTypeLists().interfaces) {
            if (itf->name == name) return itf.get();
        }
        return nullptr;
    }
    static CClass* findClass(const std::string& name) {
        for (const auto& c : GetTypeLists().coclasses) {
            if (c->name == name) return c.get();
        }
        return nullptr;
    }
    // The member list can hold null entries, hence the test before the name is read. The first
    // match wins, so a repeated name cannot be detected here. The interface itself must not be
    // null.
    static const CMember* findMember(const CInterface* itf, const std::string& name) {
        for (const auto& m : itf->members) {
            if (m && m->name == name) return m.get();
        }
        return nullptr;
    }
};

TEST_F(Model, FixtureDumpMatchesExpectedText) {
    Sink sink;
    ASSERT_EQ(loadFixture(&sink), S_OK);
    expectDump(dumpModel(), ZQ_MODEL_EXPECTED_DUMP, "modelfixture.actual");
    EXPECT_EQ(modelViolations(), "");
    // The number of steps announced must be the number made, neither fewer nor more.
    EXPECT_EQ(sink.steps, sink.range);
    ASSERT_FALSE(sink.messages.empty());
    EXPECT_EQ(sink.messages[0], kFixture);
}

}  // namespace

namespace {

// One option changed against the defaults, and what it changes in the fixture's model.
struct OptionCase {
    const char* what;
    long option;
    bool value;
    // A plain function pointer, so the lambdas in the table cannot capture anything. A failed
    // ASSERT inside one leaves only that lambda; the loop goes on to the next case.
    void (*check)();
    bool javaClean = true;  // false: the option lets names repeat, as the user asked
};

const OptionCase kOptionCases[] = {
    {"dispOnly builds duals from their dispatch side and drops vtable interfaces", kDispOnly, true, [] {
         const CInterface* shape = Model::findInterface("IShape");
         ASSERT_NE(shape, nullptr);
         // The dual interface stays in the model but is described from its dispatch side, while
         // the two interfaces looked up below must be gone altogether.
         EXPECT_FALSE(shape->vtable);
         EXPECT_EQ(shape->kind, TKIND_DISPATCH);
         EXPECT_EQ(Model::findInterface("ICalc"), nullptr);
         EXPECT_EQ(Model::findInterface("IRaw"), nullptr);
         EXPECT_NE(Model::findMember(shape, "isVisible"), nullptr);
         EXPECT_EQ(Model::findClass("Shape")->implemented.size(), 1u);
     }},
    {"renameConflictingInterfaceMethods renames a repeat with another return type", kRenameConflictingInterfaceMethods,
     true, [] {
         // Both interfaces have an item: the first keeps the plain name, and the second gets its
         // own interface name in front, ISecond_item.
         EXPECT_NE(Model::findMember(Model::findInterface("IFirst"), "item"), nullptr);
         EXPECT_NE(Model::findMember(Model::findInterface("ISecond"), "ISecond_item"), nullptr);
         // Same parameters and the same return type: left alone.
         EXPECT_NE(Model::findMember(Model::findInterface("ISecond"), "shared"), nullptr);
     }},
    {"implementConflictingInterfaces makes no conflict list", kImplementConflictingInterfaces, true,
     [] { EXPECT_TRUE(Model::findClass("Pair")->conflicting.empty()); }},
    {"omitRestrictedMethods skips restricted functions", kOmitRestrictedMethods, true,
     [] { EXPECT_EQ(Model::findMember(Model::findInterface("IShape"), "get_NewEnum"), nullptr); }},
    {"dontRenameSame keeps repeated names", kDontRenameSame, true, [] {
         const CInterface* shape = Model::findInterface("IShape");
         EXPECT_EQ(Model::findMember(shape, "item2"), nullptr);
         // Both functions must be found under the one name, and findMember would stop at the
         // first, so they are counted. Two equal names are also why this row sets javaClean to
         // false.
         int items = 0;
         for (const auto& m : shape->members) items += m && m->name == "item";
         EXPECT_EQ(items, 2);
     },
     false},
    {"m_lcMemberNames off keeps the first letter", kLowerCaseMemberNames, false, [] {
         const CInterface* shape = Model::findInterface("IShape");
         // The library spells Item and item alike (its names are case-insensitive).
         EXPECT_NE(Model::findMember(shape, "Item"), nullptr);
         EXPECT_NE(Model::findMember(shape, "Item2"), nullptr);
         EXPECT_NE(Model::findMember(shape, "GetProxyzz_"), nullptr);
         EXPECT_NE(Model::findMember(shape, "isOpen"), nullptr);
         // No clash text here: Java is case-sensitive, so GetClass does not collide with Object's
         // final getClass.
         EXPECT_NE(Model::findMember(shape, "GetClass"), nullptr);
     }},
    {"attemptNonDual off leaves out interfaces without oleautomation", kAttemptNonDual, false, [] {
         EXPECT_EQ(Model::findInterface("IRaw"), nullptr);
         EXPECT_NE(Model::findInterface("ICalc"), nullptr);
         // A coclass takes only dispinterfaces then, dual ones included.
         ASSERT_EQ(Model::findClass("Shape")->implemented.size(), 1u);
         EXPECT_EQ(Model::findClass("Shape")->implemented[0]->name, "IShape");
     }},
    {"noDispInterfaces leaves out dispinterfaces without vtable calls", kNoDispInterfaces, true, [] {
         const CClass* shape = Model::findClass("Shape");
         EXPECT_TRUE(shape->sources.empty());
         EXPECT_EQ(shape->defaultSource, nullptr);
         // DEvents is still in the model; it only loses its role as an event source, both here and
         // in the coclass.
         EXPECT_FALSE(Model::findInterface("DEvents")->source);
     }},
    {"arraysAsObjects types SAFEARRAYs as Object", kArraysAsObjects, true, [] {
         const CMember* fill = Model::findMember(Model::findInterface("ICalc"), "fill");
         ASSERT_NE(fill, nullptr);
         EXPECT_EQ(fill->returnValue.GetJavaType(), "Object");
         // Only the Java type widens to Object. The vartype still records an array of BSTR, and a
         // pointer to a SAFEARRAY shows as one more array level, Object[].
         EXPECT_EQ(fill->returnValue.vartype, VT_BSTR | VT_ARRAY);
         EXPECT_EQ(fill->parameters[0].GetJavaType(), "Object[]");
         EXPECT_TRUE(fill->parameters[0].pointerToSafeArray);
         EXPECT_EQ(fill->parameters[2].GetJavaType(), "Object");
         EXPECT_EQ(fill->parameters[2].vtTag, "Array");
     }},
    {"treatInStarAsIn makes in-pointers plain values", kTreatInStarAsIn, true, [] {
         const CMember* ptrs = Model::findMember(Model::findInterface("ICalc"), "ptrs");
         ASSERT_NE(ptrs, nullptr);
         EXPECT_EQ(ptrs->parameters[0].GetJavaType(), "int");
         // This parameter keeps its array type under the option, while parameter 0 becomes a plain
         // int.
         EXPECT_EQ(ptrs->parameters[1].GetJavaType(), "int[]");
         EXPECT_EQ(ptrs->parameters[2].GetJavaType(), "Object");
     }},
};

TEST_F(Model, EachOptionChangesWhatItSteers) {
    for (const OptionCase& c : kOptionCases) {
        SCOPED_TRACE(c.what);
        // SetUp runs once for the whole test, so without this the previous row's option and model
        // would still be in force. It must come before setOption, as it restores the defaults.
        reset();
        setOption(c.option, c.value);
        ASSERT_EQ(loadFixture(), S_OK);
        c.check();
        if (c.javaClean) {
            EXPECT_EQ(modelViolations(), "");
        }
    }
}

TEST_F(Model, ClashPrefixIsTheOption) {
    // Set before the load, because names are settled while the model is built. The text goes in
    // front of the Java keyword default, giving qq_default, but behind getProxy, giving
    // getProxyqq_.
    processOptions().clashPrefix = "qq_";
    ASSERT_EQ(loadFixture(), S_OK);
    const CInterface* shape = findInterface("IShape");
    EXPECT_NE(findMember(shape, "qq_default"), nullptr);
    EXPECT_NE(findMember(shape, "getProxyqq_"), nullptr);
}

TEST_F(Model, ControlsGetAwtRenamesWhenAsked) {
    const std::string key = "CLSID\\{7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e20}\\Control";
    HKEY created = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, nullptr),
              ERROR_SUCCESS);
    // Only the key's existence matters to the load, so the handle is not kept.
    RegCloseKey(created);
    setOption(kAwtForOcxs, true);
    ASSERT_EQ(loadFixture(), S_OK);
    EXPECT_TRUE(findClass("Shape")->control);
    // Pair has no such key, so the option alone does not turn a class into a control.
    EXPECT_FALSE(findClass("Pair")->control);
    EXPECT_NE(findMember(findInterface("IShape"), "zz_show"), nullptr);
    EXPECT_NE(findMember(findInterface("IShape"), "zz_move"), nullptr);
    // show and move are methods of java.awt.Component and get the clash text; scale is not one and
    // keeps its name.
    EXPECT_NE(findMember(findInterface("IShape"), "scale"), nullptr);
    // Off: the key is not looked at.
    reset();
    ASSERT_EQ(loadFixture(), S_OK);
    EXPECT_FALSE(findClass("Shape")->control);
    EXPECT_NE(findMember(findInterface("IShape"), "show"), nullptr);
    // Deleted last, because the second load needs the key still present to show that the option
    // decides and not the registry.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
}

TEST_F(Model, TypesAreBuiltOnceAndFreeTypeModelEmptiesTheModel) {
    // Naming the library twice loads it twice: every type stays one object.
    const std::string copy = "modelfixture-copy.tlb";
    // FALSE lets the copy replace one left behind by an earlier run.
    ASSERT_TRUE(CopyFileA(kFixture.c_str(), copy.c_str(), FALSE));
    AddTypelibPackage(copy, "fixture");
    ASSERT_EQ(loadFixture(), S_OK);
    const std::string once = dumpModel();
    EXPECT_EQ(GetTypelibList().size(), 1u);
    // Empties the type lists but leaves the libraries registered, which is why the Load below
    // needs no new registration and must give the same dump.
    FreeTypeModel();
    const TypeLists& lists = GetTypeLists();
    EXPECT_TRUE(lists.enums.empty() && lists.coclasses.empty() && lists.interfaces.empty() && lists.records.empty() &&
                lists.modules.empty());
    CLibrary library;
    ASSERT_EQ(library.Load(nullptr), S_OK);
    EXPECT_EQ(dumpModel(), once);
    DeleteFileA(copy.c_str());
}

TEST_F(Model, ALibraryThatNoLongerLoadsIsNamedInTheError) {
    const std::string gone = "modelfixture-gone.tlb";
    ASSERT_TRUE(CopyFileA(kFixture.c_str(), gone.c_str(), FALSE));
    AddTypelibOutputDir(gone, "out");
    // Deleted only after it was registered, so that the failure comes from Load and not from the
    // registration.
    ASSERT_TRUE(DeleteFileA(gone.c_str()));
    Sink sink;
    CLibrary library;
    EXPECT_TRUE(FAILED(library.Load(&sink)));
    EXPECT_TRUE(GetTypeLists().interfaces.empty());
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].find(gone), std::string::npos) << sink.messages[0];
    EXPECT_EQ(library.key, gone);
    // With a second library in the list the broken one is skipped.
    FreeTypeModel();
    // The deleted library is still registered at this point, so the load meets one library that
    // fails and one that works, and succeeds.
    AddTypelibPackage("stdole2.tlb", "ole");
    EXPECT_EQ(library.Load(nullptr), S_OK);
    EXPECT_NE(findInterface("Font"), nullptr);
}

// Records without a GUID of their own, as stdole2's: each has its own instance size (looked up
// by GUID_NULL, the record information was another record's, 16 bytes for all three).
TEST_F(Model, RecordsWithoutAGuidHaveTheirOwnSize) {
    AddTypelibPackage("stdole2.tlb", "ole");
    CLibrary library;
    ASSERT_EQ(library.Load(nullptr), S_OK);
    // sizeof follows the pointer width of the build: DISPPARAMS has two pointers and two 32-bit
    // counts, so it takes 16 bytes in a 32-bit build and 24 in a 64-bit one.
    const struct {
        const char* name;
        ULONG size;
    } records[] = {{"GUID", sizeof(GUID)}, {"DISPPARAMS", sizeof(DISPPARAMS)}, {"EXCEPINFO", sizeof(EXCEPINFO)}};
    for (const auto& expected : records) {
        const auto& all = GetTypeLists().records;
        const auto found = std::find_if(all.begin(), all.end(), [&](const auto& r) { return r->name == expected.name; });
        ASSERT_NE(found, all.end()) << expected.name;
        EXPECT_EQ((*found)->guid, "00000000-0000-0000-0000-000000000000") << expected.name;
        EXPECT_EQ((*found)->recordSize, expected.size) << expected.name;
    }
}

// The libraries Wine ships: each loads, and every name the model gives is one javac takes.
TEST_F(Model, WineLibrariesLoadWithValidJavaNames) {
    for (const char* path : {"stdole2.tlb", "mshtml.dll", "scrrun.dll", "msxml3.dll"}) {
        SCOPED_TRACE(path);
        reset();
        ASSERT_NO_THROW(AddTypelibOutputDir(path, "out"));
        AddTypelibPackage(path, "wine.lib");
        CLibrary library;
        ASSERT_EQ(library.Load(nullptr), S_OK);
        const TypeLists& lists = GetTypeLists();
        // An empty model has no violations either, so this keeps the next check from passing on
        // nothing.
        EXPECT_GT(lists.interfaces.size() + lists.coclasses.size() + lists.enums.size(), 0u);
        EXPECT_EQ(modelViolations(), "");
        for (const auto& itf : lists.interfaces) {
            for (size_t slot = 0; slot < itf->members.size(); ++slot) {
                const CMember* m = itf->members[slot].get();
                // In an interface with a vtable the position in the list is the vtable slot: a
                // member with vtableSlot 7 must be members[7]. Null entries and members without a
                // positive slot are passed over.
                if (m != nullptr && m->vtableSlot > 0 && itf->vtable) {
                    EXPECT_EQ(static_cast<size_t>(m->vtableSlot), slot);
                }
            }
        }
    }
}

}  // namespace
