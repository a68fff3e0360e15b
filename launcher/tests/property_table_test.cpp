/*
 * Checks how configuration text becomes a table of pairs, how references in braces are resolved
 * against that table and the built-in values, and how files are loaded. The fixture sends the
 * table code's messages into a global list, and the tests compare them literally, including their
 * line ends. Most tests walk through a table of cases, from input text to expected pairs or value.
 * Tests that check messages in several steps clear the list in between.
 */
#include "property_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "test_files.h"

namespace zq::launcher {
namespace {

// The sink is a free function without access to the fixture, so the messages go to a global list
// that SetUp empties before each test.
std::vector<std::string> g_messages;
void capture(const std::string& text) { g_messages.push_back(text); }

class PropertyTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_messages.clear();
        setPropertyMessageSink(capture);
    }
    void TearDown() override { setPropertyMessageSink(nullptr); }
    // The messages other than the per-pair trace and the load trace.
    static std::vector<std::string> problems() {
        // rfind with position 0 is a test for a prefix. Messages that start with two spaces or
        // with the load trace are left out, so a test names only the complaints it expects.
        std::vector<std::string> out;
        for (const auto& m : g_messages)
            if (m.rfind("  ", 0) != 0 && m.rfind("loadProperties(", 0) != 0) out.push_back(m);
        return out;
    }
};

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Pairs and problems are both compared in full and in order, so an empty problems list asserts
// that nothing was complained about.
struct FileCase {
    const char* what;
    std::string text;
    Pairs pairs;
    std::vector<std::string> problems;
};

TEST_F(PropertyTest, ParsesFilesIntoTheExactPairs) {
    // The literals are split after \x1a because a hex escape takes in every hex digit that
    // follows, so the b or 2 would become part of it. C++ escapes come off first: C:\\jre here is
    // C:\jre in the file, and the parser then drops the single backslash and gives C:jre.
    const FileCase cases[] = {
        {"comment and empty line first, last line without end", "# comment\n\nk=v\nlast=x", {{"k", "v"}, {"last", "x"}}, {}},
        {"CR LF line ends", "a=1\r\nb=2\r\n", {{"a", "1"}, {"b", "2"}}, {}},
        {"Ctrl-Z at a line start ends the data", "a=1\n\x1a" "b=2\n", {{"a", "1"}}, {}},
        {"Ctrl-Z inside a line ends the data", "a=1\x1a" "2\nb=3\n", {{"a", "1"}}, {}},
        {"backslash escapes", "p=C:\\jre\nq=C:\\\\jre\nr=C:/jre\n", {{"p", "C:jre"}, {"q", "C:\\jre"}, {"r", "C:/jre"}}, {}},
        {"line without =", "noequals\na=1\n", {{"a", "1"}}, {"property noequals has no value. skipping.\r\n"}},
        {"last line without = and without end is dropped", "a=1\nlast", {{"a", "1"}}, {}},
        {"key is everything before the first =", " k = v=w\n", {{" k ", " v=w"}}, {}},
        {"duplicates are both kept", "java.home=x\njava.home=y\n", {{"java.home", "x"}, {"java.home", "y"}}, {}},
        {"a lone CR in a value is dropped", "a=1\r2\n", {{"a", "12"}}, {}},
        {"an escaped line end continues the value", "a=x\\\ny\nb=2\n", {{"a", "x\ny"}, {"b", "2"}}, {}},
        {"empty value", "a=\n", {{"a", ""}}, {}},
        {"references are kept raw", "a={b}\n", {{"a", "{b}"}}, {}},
    };
    for (const FileCase& c : cases) {
        // All rows share one test, so the messages of the previous row must go first.
        g_messages.clear();
        PropertyTable table = parseProperties(c.text);
        EXPECT_EQ(table.pairs, c.pairs) << c.what;
        EXPECT_EQ(problems(), c.problems) << c.what;
    }
}

TEST_F(PropertyTest, TableHoldsAtMost8192Pairs) {
    std::string text;
    // The loop runs to 8192 inclusive and writes 8193 lines. The last one, k8192, is refused, and
    // k8191 stays the last pair.
    for (int i = 0; i <= 8192; ++i) text += "k" + std::to_string(i) + "=v\n";
    PropertyTable table = parseProperties(text);
    ASSERT_EQ(table.pairs.size(), 8192u);
    EXPECT_EQ(table.pairs.back().first, "k8191");
    EXPECT_EQ(problems(), std::vector<std::string>{"propertyTable full when trying to add k8192 = v\r\n"});

    g_messages.clear();
    // A new key in a full table gives -1, while an existing key is replaced in place and gives its
    // index.
    EXPECT_EQ(setProperty(&table, "another", "v"), -1);
    EXPECT_EQ(setProperty(&table, "k5", "new"), 5);  // replacing still works when full
    EXPECT_EQ(table.pairs[5].second, "new");
    EXPECT_EQ(problems(), std::vector<std::string>{"propertyTable full when trying to add another = v\r\n"});
}

TEST_F(PropertyTest, SetPropertyReplacesOrAppends) {
    PropertyTable table;
    // The result is the index of the pair. Setting a again gives 0 and keeps it ahead of b, so a
    // replacement does not change the order.
    EXPECT_EQ(setProperty(&table, "a", "1"), 0);
    EXPECT_EQ(setProperty(&table, "b", "2"), 1);
    EXPECT_EQ(setProperty(&table, "a", "3"), 0);
    EXPECT_EQ(table.pairs, (Pairs{{"a", "3"}, {"b", "2"}}));
    EXPECT_EQ(setProperty(nullptr, "a", "1"), -1);
    EXPECT_EQ(problems(), std::vector<std::string>{"setProperty: null kesk_request\r\n"});
}

TEST_F(PropertyTest, MessagesAreCutTo1020Characters) {
    // The key alone is longer than the limit. The text is cut to 1020 characters and the line end
    // is added after the cut, which makes 1022.
    std::string key(2000, 'k');
    parseProperties(key + "\n");
    ASSERT_EQ(problems().size(), 1u);
    EXPECT_EQ(problems()[0].size(), 1022u);
    EXPECT_EQ(problems()[0].substr(1020), "\r\n");
}

// The file field holds configuration text, not a path. An expected nullopt means that the lookup
// finds no value.
struct LookupCase {
    const char* what;
    std::string file;
    const char* key;
    std::optional<std::string> expected;
};

TEST_F(PropertyTest, LookupSubstitutesFromTheFileThenTheBuiltIns) {
    // These values do not go through the parser, so the backslash in C:\srv is kept, whereas D:\x
    // in a case's file text loses it.
    PropertyTable builtins;
    setProperty(&builtins, "application.home", "C:\\srv");
    setProperty(&builtins, "java.args", "-Djmx.invoke.getters=true");
    // In the loop case, a={b}1 needs b={a}2. The inner {a} is already being expanded and yields
    // nothing, so b is 2 and a is 21. In the rescan case, b puts a lone brace into x{b}c}y, which
    // makes x{c}y; c is unknown and is removed, leaving xy.
    const LookupCase cases[] = {
        {"references to a built-in", "java.class.path={application.home}/lib,{application.home}/classes\n",
         "java.class.path", "C:\\srv/lib,C:\\srv/classes"},
        {"{default} takes the built-in", "java.args={default}\n", "java.args", "-Djmx.invoke.getters=true"},
        {"missing from the file takes the built-in", "x=1\n", "java.args", "-Djmx.invoke.getters=true"},
        {"{default} without a built-in", "nothing={default}\n", "nothing", std::nullopt},
        {"unknown names are removed", "a=a{nothere}b\n", "a", "ab"},
        {"nested references", "a={b}-{c}\nb={c}x\nc=1\n", "a", "1x-1"},
        {"the file wins over a built-in", "application.home=D:\\x\na={application.home}\n", "a", "D:x"},
        {"a reference to a {default} value", "a=[{java.args}]\njava.args={default}\n", "a",
         "[-Djmx.invoke.getters=true]"},
        {"a self reference ends", "a=x{a}y\n", "a", "xy"},
        {"a reference loop ends", "a={b}1\nb={a}2\n", "a", "21"},
        {"a brace without a close stays", "a=p{q\n", "a", "p{q"},
        {"a value made by a reference is scanned again", "a=x{b}c}y\nb={\n", "a", "xy"},
        {"an empty value is absent", "a=\n", "a", std::nullopt},
        {"an empty result is absent", "a={nothere}\n", "a", std::nullopt},
        {"the first of duplicates", "java.home=x\njava.home=y\n", "java.home", "x"},
    };
    for (const LookupCase& c : cases) {
        PropertyTable table = parseProperties(c.file);
        EXPECT_EQ(lookupProperty(&table, &builtins, c.key), c.expected) << c.what;
    }
}

// A null built-in table switches substitution off for lookups, but an empty value still counts as
// absent. SubstituteProperties called directly still substitutes and removes unknown names.
TEST_F(PropertyTest, LookupWithoutDefaultsIsRaw) {
    PropertyTable table = parseProperties("java.home={application.home}/jre\nempty=\n");
    EXPECT_EQ(lookupProperty(&table, nullptr, "java.home"), "{application.home}/jre");
    EXPECT_EQ(lookupProperty(&table, nullptr, "empty"), std::nullopt);
    EXPECT_EQ(lookupProperty(&table, nullptr, "missing"), std::nullopt);
    EXPECT_EQ(SubstituteProperties("{a}{b}", &table, nullptr), "");
}

// Lines p0={p1}{p1}, p1={p2}{p2}, ... double the text at every step.
std::string doublingLines(int count, const std::string& last) {
    // A count of 2 with x gives p0={p1}{p1}, p1={p2}{p2} and p2=x, so p0 expands to xxxx: 2 to the
    // power of count copies of the last value.
    std::string file;
    for (int i = 0; i < count; ++i)
        file += "p" + std::to_string(i) + "={p" + std::to_string(i + 1) + "}{p" + std::to_string(i + 1) + "}\n";
    return file + "p" + std::to_string(count) + "=" + last + "\n";
}

TEST_F(PropertyTest, EachNameIsExpandedOnceAndTheResultIsBounded) {
    PropertyTable builtins;
    PropertyTable sixteen = parseProperties(doublingLines(16, "x"));
    // Sixteen doublings make 65536 characters, well below the limit of 1048576, so the full text
    // must come back.
    EXPECT_EQ(lookupProperty(&sixteen, &builtins, "p0"), std::string(1 << 16, 'x'));
    g_messages.clear();

    // 2^40 characters: refused at once, with the name asked for.
    PropertyTable forty = parseProperties(doublingLines(40, "x"));
    ::testing::internal::CaptureStderr();
    // A refused lookup gives no value, while refused text gives an empty string. The messages
    // differ too: one names the property, the other quotes the text.
    EXPECT_EQ(lookupProperty(&forty, &builtins, "p0"), std::nullopt);
    EXPECT_EQ(SubstituteProperties("[{p0}]", &forty, &builtins), "");
    // The user sees the refusal too, not only the debugger.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Error: property p0 expands to more than 1048576 characters\n"
              "Error: text [{p0}] expands to more than 1048576 characters\n");
    EXPECT_EQ(problems(), (std::vector<std::string>{"property p0 expands to more than 1048576 characters\r\n",
                                                    "text [{p0}] expands to more than 1048576 characters\r\n"}));
    // A loop among doubling lines ends as quickly.
    PropertyTable loop = parseProperties(doublingLines(40, "{p0}"));
    // The last line refers back to p0, which is still being expanded, so it yields nothing. Every
    // doubling of nothing is empty, and an empty result is absent.
    EXPECT_EQ(lookupProperty(&loop, &builtins, "p0"), std::nullopt);
}

TEST_F(PropertyTest, LoadReadsTheFileOrGivesNoTable) {
    testing::ScratchFolder dir("props");
    const std::string good = dir.write("good.config", "# c\r\njava.home=C:/jre\r\n");
    std::optional<PropertyTable> table = loadProperties(good);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->pairs, (Pairs{{"java.home", "C:/jre"}}));
    // The load trace must be the first message, ahead of the traces for the pairs.
    EXPECT_EQ(g_messages.front(), "loadProperties(" + good + ")\r\n");

    EXPECT_FALSE(loadProperties(dir.write("empty.config", "")));

    g_messages.clear();
    // Ctrl-Z as the first character ends the data before any pair, so the file gives no table
    // although it is not empty.
    const std::string ctrlZ = dir.write("ctrlz.config", "\x1a" "a=1\n");
    EXPECT_FALSE(loadProperties(ctrlZ));
    EXPECT_EQ(problems(), std::vector<std::string>{"could not read data in " + ctrlZ + "\r\n"});

    g_messages.clear();
    const std::string missing = dir.path("missing.config");
    EXPECT_FALSE(loadProperties(missing));
    ASSERT_EQ(problems().size(), 1u);
    // Only the start is compared; the reason after the colon is left open.
    EXPECT_EQ(problems()[0].rfind("could not open " + missing + ": ", 0), 0u) << problems()[0];
}

}  // namespace
}  // namespace zq::launcher
