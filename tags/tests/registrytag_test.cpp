// The registry tag against the registry itself (under Wine the real one), driven through a
// recorded request. Side effects are read back with the registry functions and, under Wine,
// with the reg tool.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fake_request.h"

namespace {

using zq_test::FakeJni;
using zq_test::FakeQuery;
using zq_test::FakeRequest;

// Must name the same key as kBaseSubkey: the tag gets this full path, while the fixture's cleanup
// passes the subkey with HKEY_CURRENT_USER. Everything below it is deleted around each test.
const char kBase[] = "HKEY_CURRENT_USER\\Software\\ZqTagTest";
const char kBaseSubkey[] = "Software\\ZqTagTest";
// Written with slashes, the form JNI uses for class names.
const char kRegistryException[] = "zarquellon/tagext/lang/RegistryException";

using Entry = void (*)(CZQXRequest*);

// One call of the tag with its own JNI environment and request. jni must stay the first member:
// the request is initialised from it and is destroyed before it.
struct TagRun {
    FakeJni jni;
    FakeRequest request{jni.env()};
};

// Fetches the system's own wording for an error code, so the expected messages hold in whatever
// language the system speaks.
std::string systemText(DWORD code) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function takes the address of the pointer in place
    // of a buffer and allocates the text, which LocalFree must release. Ignoring inserts matters
    // because no arguments are passed for them.
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_FROM_SYSTEM, nullptr,
                   code, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
    // If no message is found, text is still null and the result is empty.
    std::string result = text != nullptr ? text : "";
    if (text != nullptr) LocalFree(text);
    return result;
}

// Splits a path at its first backslash: "HKEY_CURRENT_USER\Software\X" gives that root and the
// subkey "Software\X". Without a backslash the subkey is empty, which means the root itself.
HKEY root(const std::string& path, std::string& subkey) {
    size_t slash = path.find('\\');
    std::string name = path.substr(0, slash);
    subkey = slash == std::string::npos ? "" : path.substr(slash + 1);
    // A name other than the first two falls through to HKEY_CURRENT_USER, even a misspelled one,
    // so tests should spell roots in full.
    return name == "HKEY_LOCAL_MACHINE" ? HKEY_LOCAL_MACHINE : name == "HKEY_CLASSES_ROOT" ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
}

// A key that cannot be opened for reading counts as absent, whatever the reason.
bool keyExists(const std::string& path) {
    std::string subkey;
    HKEY r = root(path, subkey);
    HKEY key;
    if (RegOpenKeyExA(r, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The value's type and bytes; type REG_NONE with "missing" when there is none.
std::pair<DWORD, std::string> readValue(const std::string& path, const char* name) {
    std::string subkey;
    HKEY r = root(path, subkey);
    HKEY key;
    // A missing key is told apart from a missing value: "missing key" here, "missing" below.
    if (RegOpenKeyExA(r, subkey.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {REG_NONE, "missing key"};
    char data[512];
    DWORD size = sizeof data, type = 0;
    // size goes in as the buffer's capacity and comes back as the number of bytes stored. A value
    // over 512 bytes fails and is reported as "missing". A null name reads the key's default
    // value.
    LONG result = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return {REG_NONE, "missing"};
    // The length is explicit because the data can contain null bytes: the string "hello" comes
    // back as six bytes, its terminator included.
    return {type, std::string(data, size)};
}

// Returns void because the ASSERT macros need that. A failed assertion leaves only this helper;
// the calling test carries on.
void writeValue(const std::string& path, const char* name, DWORD type, const void* data, DWORD size) {
    std::string subkey;
    HKEY r = root(path, subkey);
    HKEY key;
    // Opens the key if it exists, and otherwise creates it with its missing parents.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(r, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
}

void writeText(const std::string& path, const char* name, const std::string& text, DWORD type = REG_SZ) {
    // The extra byte stores the terminating null, as the registry expects of string types.
    writeValue(path, name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

// Missing parents are created too, so one call with a deep path builds the whole chain.
void makeKey(const std::string& path) {
    std::string subkey;
    HKEY r = root(path, subkey);
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(r, subkey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegCloseKey(key);
}

// The four raw bytes in memory order, to compare with what readValue returns for a REG_DWORD.
std::string dword(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

#if defined(_WIN32)
// What the registry's own command-line tool shows, one line per value, blanks squeezed;
// "not found" when it finds no such key.
std::string regQuery(const std::string& path) {
    // The quotes keep a path with blanks in one argument, and error output joins the pipe instead
    // of reaching the test's console.
    std::string command = "reg query \"" + path + "\" 2>&1";
    FILE* pipe = _popen(command.c_str(), "r");
    if (pipe == nullptr) return "no reg tool";
    std::string out;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
    // A non-zero exit status gives "not found" whatever the tool printed.
    if (_pclose(pipe) != 0) return "not found";
    std::string squeezed;
    for (char c : out) {
        if (c == '\r') continue;
        // Drops a blank after another blank or a line break, so an indented "    Name    REG_SZ
        // hello" becomes "Name REG_SZ hello". The empty() check must come before back().
        if ((c == ' ' || c == '\t') && !squeezed.empty() && (squeezed.back() == ' ' || squeezed.back() == '\n')) continue;
        squeezed += c == '\t' ? ' ' : c;
    }
    return squeezed;
}
#endif

// Loads the tag library once per suite and calls its entry point directly. run makes one call;
// quiet and raises wrap it to check the pending Java exception, which is how the tag reports
// errors. Tests then look at the registry or at the returned request.
class RegistryTag : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_ = LoadLibraryA(ZQ_REGISTRYTAG);
        ASSERT_NE(nullptr, library_);
        entry_ = reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(library_, "ProcessTagRequest")));
        ASSERT_NE(nullptr, entry_);
    }
    // Cleaning up beforehand as well removes what an interrupted run left behind. The result is
    // ignored because the key usually does not exist yet.
    void SetUp() override { RegDeleteTreeA(HKEY_CURRENT_USER, kBaseSubkey); }
    void TearDown() override { RegDeleteTreeA(HKEY_CURRENT_USER, kBaseSubkey); }

    std::unique_ptr<TagRun> run(std::vector<std::pair<std::string, std::string>> attributes) {
        // Allocated on the heap so that the request and the JNI environment it points to keep
        // their addresses when the result is returned.
        auto r = std::make_unique<TagRun>();
        for (auto& a : attributes) r->request.attribute(a.first, a.second);
        entry_(&r->request);
        return r;
    }
    // Runs the tag and expects it to raise nothing.
    std::unique_ptr<TagRun> quiet(std::vector<std::pair<std::string, std::string>> attributes) {
        auto r = run(std::move(attributes));
        EXPECT_EQ("", r->jni.pending.className) << r->jni.pending.message;
        return r;
    }
    void raises(std::vector<std::pair<std::string, std::string>> attributes, const std::string& message) {
        auto r = run(std::move(attributes));
        // Both the class and the complete message must match, down to spaces and the system's
        // text.
        EXPECT_EQ(kRegistryException, r->jni.pending.className);
        EXPECT_EQ(message, r->jni.pending.message);
    }

    static HMODULE library_;
    static Entry entry_;
    const std::string base_ = kBase;
};
HMODULE RegistryTag::library_;
Entry RegistryTag::entry_;

// The checks have an order: ACTION must be present, then known, and only then is BRANCH required.
// Lower-case "get" passes the action check, while "FETCH" fails even with a branch.
TEST_F(RegistryTag, RejectsMissingAndUnknownActions) {
    raises({}, "ACTION must be specified.");
    raises({{"ACTION", "FETCH"}, {"BRANCH", base_}}, "Unknown registrytag ACTION:FETCH");
    raises({{"ACTION", "get"}}, "Required attribute BRANCH was not supplied.");
}

TEST_F(RegistryTag, SetWritesStringsDwordsAndDefaults) {
    // Only DWORD, in either case, stores a number; other types store a string. Numbers skip
    // leading blanks, accept a sign and stop at the first non-digit, so "  -42x" gives -42 and
    // "abc" gives 0. Too large values stop at the signed 32-bit limits. An absent VALUE stores ""
    // or 0.
    struct Case {
        const char* type;
        const char* entry;  // NULL: the default value
        const char* value;  // NULL: absent
        DWORD expectedType;
        std::string expected;
    } cases[] = {
        {nullptr, "Name", "hello", REG_SZ, std::string("hello", 6)},
        {"string", "Str", "x", REG_SZ, std::string("x", 2)},
        {"whatever", "Other", "y", REG_SZ, std::string("y", 2)},
        {nullptr, "Empty", nullptr, REG_SZ, std::string("", 1)},
        {nullptr, nullptr, "default", REG_SZ, std::string("default", 8)},
        {"DWORD", "D1", "  -42x", REG_DWORD, dword(uint32_t(-42))},
        {"dword", "D2", "abc", REG_DWORD, dword(0)},
        {"DWORD", "D3", "99999999999", REG_DWORD, dword(0x7fffffff)},
        {"DWORD", "D4", "-99999999999", REG_DWORD, dword(0x80000000u)},
        {"DWORD", "D5", nullptr, REG_DWORD, dword(0)},
        {"DWORD", "D6", "+17", REG_DWORD, dword(17)},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> attributes = {{"ACTION", "Set"}, {"BRANCH", base_ + "\\Values"}};
        if (c.type) attributes.push_back({"TYPE", c.type});
        if (c.entry) attributes.push_back({"ENTRY", c.entry});
        if (c.value) attributes.push_back({"VALUE", c.value});
        quiet(attributes);
        // A null entry selects the default value here, matching the ENTRY attribute left out
        // above.
        auto [type, bytes] = readValue(base_ + "\\Values", c.entry);
        EXPECT_EQ(c.expectedType, type) << (c.entry ? c.entry : "(default)");
        EXPECT_EQ(c.expected, bytes) << (c.entry ? c.entry : "(default)");
    }
#if defined(_WIN32)
    std::string shown = regQuery(base_ + "\\Values");
    EXPECT_NE(std::string::npos, shown.find("Name REG_SZ hello\n")) << shown;
    // 0xffffffd6 is -42 as an unsigned 32-bit number: 4294967296 - 42.
    EXPECT_NE(std::string::npos, shown.find("D1 REG_DWORD 0xffffffd6\n")) << shown;
    EXPECT_NE(std::string::npos, shown.find("D3 REG_DWORD 0x7fffffff\n")) << shown;
#endif
}

// With TYPE KEY, ENTRY names a subkey to create and VALUE becomes that subkey's default value.
TEST_F(RegistryTag, SetKeyCreatesTheSubkeyWithItsDefaultValue) {
    quiet({{"ACTION", "SET"}, {"BRANCH", base_}, {"TYPE", "KEY"}, {"ENTRY", "Sub"}, {"VALUE", "v"}});
    EXPECT_EQ(std::make_pair(DWORD(REG_SZ), std::string("v", 2)), readValue(base_ + "\\Sub", nullptr));
    quiet({{"ACTION", "SET"}, {"BRANCH", base_}, {"TYPE", "key"}, {"ENTRY", "Bare"}});
    // Without VALUE the default value is still written, as an empty string of one null byte.
    EXPECT_EQ(std::make_pair(DWORD(REG_SZ), std::string("", 1)), readValue(base_ + "\\Bare", nullptr));
    raises({{"ACTION", "SET"}, {"BRANCH", base_ + "\\NoEntry"}, {"TYPE", "KEY"}, {"VALUE", "v"}},
           "Required attribute ENTRY was not supplied.");
    // "missing" and not "missing key": the branch key itself does exist after the failed call, but
    // it has no default value.
    EXPECT_EQ(std::make_pair(DWORD(REG_NONE), std::string("missing")), readValue(base_ + "\\NoEntry", nullptr))
        << "nothing written";
#if defined(_WIN32)
    std::string shown = regQuery(base_ + "\\Sub");
    EXPECT_NE(std::string::npos, shown.find("(Default) REG_SZ v\n")) << shown;
#endif
}

TEST_F(RegistryTag, GetSetsThePageVariable) {
    writeText(base_, "Text", "hello");
    // Environment references are expanded when the tag reads the value, from this process's
    // environment, so the variable set further down is in time. One that is not defined stays in
    // the text as written.
    writeText(base_, "Expand", "%ZQ_TAG_TEST_DIR%\\x", REG_EXPAND_SZ);
    writeText(base_, "BadExpand", "%ZQ_TAG_TEST_UNSET%\\x", REG_EXPAND_SZ);
    // A DWORD is read as signed, so 0xffffffff must come out as "-1".
    uint32_t all = 0xffffffffu, seven = 7;
    writeValue(base_, "All", REG_DWORD, &all, 4);
    writeValue(base_, "Seven", REG_DWORD, &seven, 4);
    writeValue(base_, "Blob", REG_BINARY, "ab", 2);
    writeText(base_ + "\\Sub", nullptr, "sub default");
    SetEnvironmentVariableA("ZQ_TAG_TEST_DIR", "C:\\dir");
    // Strings are returned with no TYPE and even with DWORD, but a DWORD is returned only with no
    // TYPE or with DWORD. Binary data and missing entries leave the variable alone. KEY reads the
    // default value of the subkey named by ENTRY.
    struct Case {
        const char* entry;
        const char* type;
        const char* expected;  // NULL: the variable stays unset
    } cases[] = {
        {"Text", nullptr, "hello"},
        {"Text", "DWORD", "hello"},
        {"Expand", nullptr, "C:\\dir\\x"},
        {"BadExpand", nullptr, "%ZQ_TAG_TEST_UNSET%\\x"},
        {"All", nullptr, "-1"},
        {"Seven", "dword", "7"},
        {"All", "STRING", nullptr},
        {"All", "any", nullptr},
        {"Blob", nullptr, nullptr},
        {"Missing", nullptr, nullptr},
        {"Sub", "KEY", "sub default"},
        {"NoSub", "KEY", nullptr},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> attributes = {
            {"ACTION", "get"}, {"BRANCH", base_}, {"ENTRY", c.entry}, {"VARIABLE", "out"}};
        if (c.type) attributes.push_back({"TYPE", c.type});
        auto r = quiet(attributes);
        auto it = r->request.variables.find("out");
        if (c.expected == nullptr) {
            // The variable must be absent altogether; an empty string would be a different result
            // for the page.
            EXPECT_EQ(r->request.variables.end(), it) << c.entry;
        } else {
            ASSERT_NE(r->request.variables.end(), it) << c.entry;
            EXPECT_EQ(c.expected, it->second) << c.entry;
        }
    }
    // The default value of the branch itself, and a missing branch: quiet.
    writeText(base_, nullptr, "branch default");
    // The run returned by quiet lives until the end of the full expression, so reading its
    // variables inside the comparison is valid.
    EXPECT_EQ("branch default", quiet({{"ACTION", "GET"}, {"BRANCH", base_}, {"VARIABLE", "out"}})->request.variables["out"]);
    EXPECT_EQ(0u, quiet({{"ACTION", "GET"}, {"BRANCH", base_ + "\\Nope"}, {"ENTRY", "x"}, {"VARIABLE", "out"}})
                      ->request.variables.size());
}

// Unlike a missing value, which stays quiet, a value too long for the tag to read raises an
// exception that names the entry.
TEST_F(RegistryTag, GetOfTooLongAValueNamesTheError) {
    writeText(base_, "Long", std::string(5000, 'x'));
    // This message has a space between "occurred." and the system's text; those from GETALL and
    // DELETE have none.
    raises({{"ACTION", "GET"}, {"BRANCH", base_}, {"ENTRY", "Long"}, {"VARIABLE", "out"}},
           "Unable to read value Long: Windows error number 234 occurred. " + systemText(234));
}

// Adds a branch with six subkeys and four values: a plain string, an expandable one, a number and
// a binary value. The listing tests compare against exactly this content.
class RegistryTagListing : public RegistryTag {
protected:
    void SetUp() override {
        // The base class clears the old keys, so this must come before anything is written.
        RegistryTag::SetUp();
        for (const char* k : {"K0", "K1", "K2", "K3", "K4", "K5"}) makeKey(base_ + "\\List\\" + k);
        writeText(base_ + "\\List", "s1", "one");
        writeText(base_ + "\\List", "s2", "%ZQ_TAG_TEST_DIR%", REG_EXPAND_SZ);
        uint32_t minus = uint32_t(-5);
        writeValue(base_ + "\\List", "v1", REG_DWORD, &minus, 4);
        // Here to be left out: no expected listing contains v2.
        writeValue(base_ + "\\List", "v2", REG_BINARY, "b", 1);
        SetEnvironmentVariableA("ZQ_TAG_TEST_DIR", "C:\\dir");
    }
    // The rows of the query "rows", one "entry/type/value" text each.
    std::vector<std::string> rows(std::vector<std::pair<std::string, std::string>> attributes) {
        // Added after the caller's attributes, so these three win over duplicates, since the
        // request keeps the last value set for a name.
        attributes.push_back({"ACTION", "GETALL"});
        attributes.push_back({"BRANCH", base_ + "\\List"});
        attributes.push_back({"NAME", "rows"});
        auto r = quiet(attributes);
        std::vector<std::string> out;
        // More than one query gives this result too. A query without rows is different and yields
        // an empty list.
        if (r->request.queries.size() != 1) return {"no query"};
        FakeQuery* q = r->request.queries[0];
        EXPECT_EQ("rows", q->name);
        EXPECT_EQ((std::vector<std::string>{"ENTRY", "TYPE", "VALUE"}), q->columns);
        for (auto& row : q->rows) out.push_back(row[0] + "/" + row[1] + "/" + row[2]);
        // Overwritten on each call, so a test must check order_ before it calls rows again.
        order_ = q->order;
        return out;
    }
    std::string order_;
};

TEST_F(RegistryTagListing, FiltersByType) {
    using Rows = std::vector<std::string>;
    // Without TYPE the listing equals that for STRING: expandable strings are included and
    // expanded, while numbers, binary data and subkeys are left out.
    EXPECT_EQ((Rows{"s1/STRING/one", "s2/STRING/C:\\dir"}), rows({}));
    // Two rows of three columns each: "132" twice.
    EXPECT_EQ("132132", order_) << "value rows set columns 1, 3, 2";
    EXPECT_EQ((Rows{"s1/STRING/one", "s2/STRING/C:\\dir"}), rows({{"TYPE", "string"}}));
    EXPECT_EQ((Rows{"v1/DWORD/-5"}), rows({{"TYPE", "DWORD"}}));
    EXPECT_EQ((Rows{"K0/KEY/", "K1/KEY/", "K2/KEY/", "K3/KEY/", "K4/KEY/", "K5/KEY/"}), rows({{"TYPE", "KEY"}}));
    EXPECT_EQ("123123123123123123", order_) << "key rows set columns 1, 2, 3";
    // A type that is not supported still creates the query, with no rows.
    EXPECT_EQ((Rows{}), rows({{"TYPE", "BINARY"}}));
}

TEST_F(RegistryTagListing, PagesSubkeysOnly) {
    using Rows = std::vector<std::string>;
    // STARTROW counts subkeys from 0, so 2 with MAXROWS 3 gives K2 to K4; values follow unpaged.
    // STARTSTR starts after the key it names, K1 giving K2 and K3, and overrides STARTROW. It is
    // case-sensitive, and an unknown name gives no rows. A STARTROW of -1, or a MAXROWS that is 0
    // or absent, turns paging off.
    struct Case {
        std::vector<std::pair<std::string, std::string>> attributes;
        Rows expected;
    } cases[] = {
        {{{"TYPE", "ANY"}, {"STARTROW", "2"}, {"MAXROWS", "3"}},
         {"K2/KEY/", "K3/KEY/", "K4/KEY/", "s1/STRING/one", "s2/STRING/C:\\dir", "v1/DWORD/-5"}},
        {{{"TYPE", "KEY"}, {"STARTSTR", "K1"}, {"MAXROWS", "2"}}, {"K2/KEY/", "K3/KEY/"}},
        {{{"TYPE", "KEY"}, {"STARTSTR", "K1"}, {"STARTROW", "4"}, {"MAXROWS", "2"}}, {"K2/KEY/", "K3/KEY/"}},
        {{{"TYPE", "KEY"}, {"STARTSTR", "K4"}, {"MAXROWS", "5"}}, {"K5/KEY/"}},
        {{{"TYPE", "KEY"}, {"STARTSTR", "k1"}, {"MAXROWS", "2"}}, {}},
        {{{"TYPE", "KEY"}, {"STARTSTR", "nope"}, {"MAXROWS", "2"}}, {}},
        {{{"TYPE", "KEY"}, {"STARTROW", "1"}, {"MAXROWS", "0"}}, {"K0/KEY/", "K1/KEY/", "K2/KEY/", "K3/KEY/", "K4/KEY/", "K5/KEY/"}},
        {{{"TYPE", "KEY"}, {"STARTROW", "-1"}, {"MAXROWS", "2"}}, {"K0/KEY/", "K1/KEY/", "K2/KEY/", "K3/KEY/", "K4/KEY/", "K5/KEY/"}},
        {{{"TYPE", "KEY"}, {"STARTROW", "2"}}, {"K0/KEY/", "K1/KEY/", "K2/KEY/", "K3/KEY/", "K4/KEY/", "K5/KEY/"}},
        {{{"TYPE", "KEY"}, {"STARTROW", "5"}, {"MAXROWS", "10"}}, {"K5/KEY/"}},
    };
    for (const Case& c : cases) {
        // Collects the attributes as text so that a failure shows which case it was.
        std::string what;
        for (auto& a : c.attributes) what += a.first + "=" + a.second + " ";
        EXPECT_EQ(c.expected, rows(c.attributes)) << what;
    }
}

// GETALL raises an exception for a missing branch, where GET stays quiet.
TEST_F(RegistryTagListing, FailsOnAMissingBranch) {
    raises({{"ACTION", "GETALL"}, {"BRANCH", base_ + "\\Nope"}, {"NAME", "rows"}},
           "Cannot open " + base_ + "\\Nope: Windows error 2 occurred." + systemText(2));
    // A Latin-1 byte in the message: the helper builds the Java string itself.
    raises({{"ACTION", "GETALL"}, {"BRANCH", base_ + "\\Caf\xe9"}, {"NAME", "rows"}},
           "Cannot open " + base_ + "\\Caf\xc3\xa9: Windows error 2 occurred." + systemText(2));
    // An unknown root gives error 3, whereas a missing key under a known root gives 2.
    raises({{"ACTION", "GETALL"}, {"BRANCH", "NOROOT\\x"}, {"NAME", "rows"}},
           "Cannot open NOROOT\\x: Windows error 3 occurred." + systemText(3));
}

TEST_F(RegistryTag, DeletesValuesAndKeyTrees) {
    writeText(base_ + "\\Del", "gone", "x");
    writeText(base_ + "\\Del", "kept", "y");
    // With ENTRY only that value goes; the key and its other values stay.
    quiet({{"ACTION", "DELETE"}, {"BRANCH", base_ + "\\Del"}, {"ENTRY", "gone"}});
    EXPECT_EQ("missing", readValue(base_ + "\\Del", "gone").second);
    EXPECT_EQ(std::string("y", 2), readValue(base_ + "\\Del", "kept").second);
    // Deleting is not repeatable: the value removed above is now an error.
    raises({{"ACTION", "DELETE"}, {"BRANCH", base_ + "\\Del"}, {"ENTRY", "gone"}},
           "Cannot delete " + base_ + "\\Del\\gone: Windows error 2 occurred." + systemText(2));
    // A missing key is reported just like a missing value, with the entry appended to the branch
    // path.
    raises({{"ACTION", "DELETE"}, {"BRANCH", base_ + "\\NoKey"}, {"ENTRY", "x"}},
           "Cannot delete " + base_ + "\\NoKey\\x: Windows error 2 occurred." + systemText(2));

    // The intermediate keys A and B come into being on the way to C, giving a tree with several
    // levels and branches.
    for (const char* k : {"\\Tree\\A\\B\\C", "\\Tree\\A\\D", "\\Tree\\E"}) makeKey(base_ + k);
    // A value in the middle of the tree shows that keys holding data are deleted as well.
    writeText(base_ + "\\Tree\\A\\B", "v", "x");
    // Without ENTRY the branch itself is deleted with everything below it; its sibling Del must
    // survive.
    quiet({{"ACTION", "delete"}, {"BRANCH", base_ + "\\Tree"}});
    EXPECT_FALSE(keyExists(base_ + "\\Tree"));
    EXPECT_TRUE(keyExists(base_ + "\\Del"));
#if defined(_WIN32)
    EXPECT_EQ("not found", regQuery(base_ + "\\Tree")) << "reg sees it gone";
    EXPECT_NE("not found", regQuery(base_ + "\\Del"));
#endif
    quiet({{"ACTION", "DELETE"}, {"BRANCH", "HKEY_CURRENT_USER"}});  // no backslash: nothing at all
    // If the bare root had been taken as a tree to delete, this key would be gone.
    EXPECT_TRUE(keyExists(base_ + "\\Del"));

    // A missing key fails, and deleting creates nothing on the way.
    raises({{"ACTION", "DELETE"}, {"BRANCH", base_ + "\\NoParent\\Child"}},
           "Cannot delete " + base_ + "\\NoParent\\Child: Windows error number 2 occurred." + systemText(2));
    // A create-or-open call on the parent would have left this key behind.
    EXPECT_FALSE(keyExists(base_ + "\\NoParent"));
}

TEST_F(RegistryTag, NamesRootsByAnyPrefixAndRewritesThe32BitView) {
    // The short, lower-case root "hkey_cu" is enough to select HKEY_CURRENT_USER.
    quiet({{"ACTION", "SET"}, {"BRANCH", "hkey_cu\\Software\\ZqTagTest\\Abbrev"}, {"ENTRY", "e"}, {"VALUE", "1"}});
    EXPECT_EQ(std::string("1", 2), readValue(base_ + "\\Abbrev", "e").second);
    // REGISTRYVERSION 32 inserts Wow6432Node after Software in the path; the rest of the branch
    // stays as given.
    quiet({{"ACTION", "SET"}, {"BRANCH", "HKEY_CURRENT_USER\\Software\\ZqTagTest\\A\\B"}, {"REGISTRYVERSION", "32"},
           {"ENTRY", "e"}, {"VALUE", "wow"}});
    EXPECT_EQ(std::string("wow", 4), readValue("HKEY_CURRENT_USER\\Software\\Wow6432Node\\ZqTagTest\\A\\B", "e").second);
    // The value must be in the rewritten place only, not under the original path as well.
    EXPECT_FALSE(keyExists(base_ + "\\A"));
    // This key lies outside kBaseSubkey, so the fixture's cleanup would not remove it.
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Wow6432Node\\ZqTagTest");
    // No root: the registry gets the whole path with no key, quietly for GET.
    EXPECT_EQ(0u, quiet({{"ACTION", "GET"}, {"BRANCH", "NOROOT\\x"}, {"VARIABLE", "out"}})->request.variables.size());
}

}  // namespace
