/*
 * Checks the option table and how a CProxyGenerator accepts, refuses and stores option values.
 * Tests build a Variant with one of the small helpers, pass it to SetOption, and compare snapshots
 * of the generator taken before and after, so that a change to an unrelated option is noticed too.
 * Some options live in the generator and others in process-wide state that a later generator also
 * sees. For that reason the fixture resets the process options around a test, and a loop that
 * needs fresh defaults resets them again.
 */
#include "wrapgen/options.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "zq/variant.h"

namespace {

using wrapgen::CProxyGenerator;
using wrapgen::kOptionCount;

struct Snapshot {
    // Indexed by option id. Ids that are not flags are recorded as well, with whatever IsOptionSet
    // reports for them.
    std::array<bool, kOptionCount> flags{};
    std::string prefix;
    bool operator==(const Snapshot& o) const { return flags == o.flags && prefix == o.prefix; }
};

// Reads through the public getters, so it shows the effective state of the generator whether a
// value is held per object or per process.
Snapshot snapshot(const CProxyGenerator& g) {
    Snapshot s;
    for (long id = 0; id < kOptionCount; ++id) s.flags[id] = g.IsOptionSet(id);
    s.prefix = g.ClashPrefix();
    return s;
}

// Stores b unchanged, so a test can pass a true value other than VARIANT_TRUE.
zq::Variant boolValue(VARIANT_BOOL b) {
    zq::Variant v;
    v->vt = VT_BOOL;
    v->boolVal = b;
    return v;
}

zq::Variant textValue(const OLECHAR* text) {
    zq::Variant v;
    v->vt = VT_BSTR;
    // A BSTR carries its length in front of the text, so the literal cannot be used directly.
    v->bstrVal = SysAllocString(text);
    return v;
}

// Writes lVal whatever vt says. The members share storage, so on a little-endian machine a 0 or 1
// reads the same through the narrower VT_I2 and VT_UI1 fields; with VT_EMPTY the number has no
// meaning.
zq::Variant intValue(VARTYPE vt, LONG n) {
    zq::Variant v;
    v->vt = vt;
    v->lVal = n;
    return v;
}

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { wrapgen::resetProcessOptions(); }
    void TearDown() override { wrapgen::resetProcessOptions(); }
};

TEST_F(OptionsTest, TableRowsAreInIdOrderWithUniqueNamesAndFlags) {
    const auto& table = wrapgen::optionTable();
    for (long id = 0; id < kOptionCount; ++id) {
        EXPECT_EQ(table[id].id, id);
        // Compares addresses, not contents. In the two name lookups below, this also proves the
        // names unique: if two rows shared one, the lookup could return the address of just one of
        // them.
        EXPECT_EQ(wrapgen::findOption(id), &table[id]);
        if (table[id].settingsName != nullptr) {
            EXPECT_EQ(wrapgen::findOptionBySettingsName(table[id].settingsName), &table[id]) << id;
        }
        if (table[id].consoleFlag != nullptr) {
            EXPECT_EQ(wrapgen::findOptionByConsoleFlag(table[id].consoleFlag), &table[id]) << id;
        }
    }
    EXPECT_EQ(wrapgen::findOption(-1), nullptr);
    // The first id past the end; together with -1 above it pins both edges of the range.
    EXPECT_EQ(wrapgen::findOption(kOptionCount), nullptr);
    EXPECT_EQ(wrapgen::findOptionBySettingsName("nosuchoption"), nullptr);
    EXPECT_EQ(wrapgen::findOptionByConsoleFlag("/NoSuchFlag"), nullptr);
    // Only these have no settings name or no console flag.
    EXPECT_EQ(table[0].settingsName, nullptr);
    EXPECT_EQ(table[18].settingsName, nullptr);
    EXPECT_EQ(table[4].consoleFlag, nullptr);
    EXPECT_EQ(table[7].consoleFlag, nullptr);
    // The two "(false)" flags and the explicit "(true)" one.
    EXPECT_FALSE(wrapgen::findOptionByConsoleFlag("/UpperCaseMemberNames")->flagValue);
    // A flag whose wording is negative stores false, so giving it switches its option off.
    EXPECT_FALSE(wrapgen::findOptionByConsoleFlag("/DontMakeSerializable")->flagValue);
    EXPECT_TRUE(wrapgen::findOptionByConsoleFlag("/IDispatchOnly")->flagValue);
}

TEST_F(OptionsTest, DefaultsOfANewGenerator) {
    CProxyGenerator g;
    const Snapshot s = snapshot(g);
    for (long id = 0; id < kOptionCount; ++id) {
        // Three options start on; the loop requires the rest, id 0 included, to be off.
        const bool on = id == wrapgen::kLowerCaseMemberNames || id == wrapgen::kAttemptNonDual ||
                        id == wrapgen::kMakeSerializable;
        EXPECT_EQ(s.flags[id], on) << "option " << id;
    }
    EXPECT_EQ(s.prefix, "zz_");
    EXPECT_TRUE(g.WriteToDisk());
}

// Every flag option takes VT_BOOL both ways (any non-zero is true), refuses every other
// type, and changes no other option.
TEST_F(OptionsTest, EachFlagTakesOnlyVtBoolAndSetsItselfOnly) {
    for (const auto& row : wrapgen::optionTable()) {
        if (row.kind != wrapgen::OptionKind::Flag) continue;
        SCOPED_TRACE("option " + std::to_string(row.id));
        // Some flags are process-wide, so without this the new generator could start with what an
        // earlier row left behind.
        wrapgen::resetProcessOptions();
        CProxyGenerator g;
        const Snapshot before = snapshot(g);

        // The refused values all stand for the opposite of the default. If one were accepted, the
        // flag would flip and the snapshot would differ; a value equal to the default would prove
        // nothing.
        g.SetOption(row.id, *intValue(VT_I4, row.defaultFlag ? 0 : 1).get());
        g.SetOption(row.id, *intValue(VT_I2, row.defaultFlag ? 0 : 1).get());
        g.SetOption(row.id, *intValue(VT_UI1, row.defaultFlag ? 0 : 1).get());
        g.SetOption(row.id, *textValue(row.defaultFlag ? OLESTR("False") : OLESTR("True")).get());
        g.SetOption(row.id, *intValue(VT_EMPTY, 0).get());
        VARIANT_BOOL byRef = row.defaultFlag ? VARIANT_FALSE : VARIANT_TRUE;
        VARIANT ref;
        VariantInit(&ref);
        // A by-reference boolean is refused as well: the type must be exactly VT_BOOL, not VT_BOOL
        // with another bit set.
        ref.vt = VT_BOOL | VT_BYREF;
        ref.pboolVal = &byRef;
        g.SetOption(row.id, ref);
        EXPECT_EQ(snapshot(g), before);

        Snapshot expected = before;
        // The expectation flips a single flag, so a side effect on a neighbouring option fails the
        // comparison.
        expected.flags[row.id] = !row.defaultFlag;
        // A non-zero VARIANT_BOOL other than VARIANT_TRUE still means true.
        g.SetOption(row.id, *boolValue(row.defaultFlag ? VARIANT_FALSE : VARIANT_BOOL(1)).get());
        EXPECT_EQ(snapshot(g), expected);
        // Goes back to the default, which tests the other direction: the row has now been set to
        // both values.
        g.SetOption(row.id, *boolValue(row.defaultFlag ? VARIANT_TRUE : VARIANT_FALSE).get());
        EXPECT_EQ(snapshot(g), before);
    }
}

TEST_F(OptionsTest, ClashPrefixTakesOnlyVtBstr) {
    CProxyGenerator g;
    const Snapshot before = snapshot(g);
    // Wrong types must leave the old prefix in place, not clear it.
    g.SetOption(wrapgen::kClashPrefix, *boolValue(VARIANT_TRUE).get());
    g.SetOption(wrapgen::kClashPrefix, *intValue(VT_I4, 7).get());
    EXPECT_EQ(snapshot(g), before);

    g.SetOption(wrapgen::kClashPrefix, *textValue(OLESTR("my_")).get());
    Snapshot expected = before;
    expected.prefix = "my_";
    EXPECT_EQ(snapshot(g), expected);

    // Non-ASCII text survives as UTF-8; a null BSTR is the empty text.
    g.SetOption(wrapgen::kClashPrefix, *textValue(OLESTR("\u00e9\u20ac\U0001F600_")).get());
    // The three characters take two, three and four bytes. The last is a surrogate pair in UTF-16
    // and has to be joined into one code point before it is encoded.
    EXPECT_EQ(g.ClashPrefix(), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80_");
    VARIANT nullText;
    VariantInit(&nullText);
    nullText.vt = VT_BSTR;
    nullText.bstrVal = nullptr;
    g.SetOption(wrapgen::kClashPrefix, nullText);
    EXPECT_EQ(g.ClashPrefix(), "");
}

TEST_F(OptionsTest, IdsOutsideOneToTwentyChangeNothing) {
    CProxyGenerator g;
    const Snapshot before = snapshot(g);
    // 0 and 21 lie directly beside the valid range of 1 to 20; the other two lie further out.
    for (long id : {-1L, 0L, 21L, 1000L}) {
        g.SetOption(id, *boolValue(VARIANT_TRUE).get());
        // Both boolean values are tried, because one of them might equal the current state and
        // hide a change.
        g.SetOption(id, *boolValue(VARIANT_FALSE).get());
        g.SetOption(id, *textValue(OLESTR("x_")).get());
    }
    EXPECT_EQ(snapshot(g), before);
}

TEST_F(OptionsTest, ConflictRenameLeavesMakeClsidsPublicAlone) {
    CProxyGenerator g;
    g.SetOption(wrapgen::kMakeClsidsPublic, *boolValue(VARIANT_TRUE).get());
    // Set while the other option is already on; both must then read as on, and switching this one
    // off again below must not take the other with it.
    g.SetOption(wrapgen::kRenameConflictingInterfaceMethods, *boolValue(VARIANT_TRUE).get());
    EXPECT_TRUE(g.IsOptionSet(wrapgen::kRenameConflictingInterfaceMethods));
    EXPECT_TRUE(g.IsOptionSet(wrapgen::kMakeClsidsPublic));
    g.SetOption(wrapgen::kRenameConflictingInterfaceMethods, *boolValue(VARIANT_FALSE).get());
    EXPECT_TRUE(g.IsOptionSet(wrapgen::kMakeClsidsPublic));
}

// Object options belong to one generator; the others hold for every generator of the process.
TEST_F(OptionsTest, ObjectOptionsStayWithTheirGeneratorProcessOptionsAreShared) {
    CProxyGenerator first;
    for (long id : {1L, 5L, 6L, 12L, 14L, 8L, 18L}) first.SetOption(id, *boolValue(VARIANT_TRUE).get());
    first.SetOption(wrapgen::kClashPrefix, *textValue(OLESTR("q_")).get());
    // Writing to disk is a setting of the object too; the second generator below must still have
    // it on.
    first.SetWriteToDisk(false);

    CProxyGenerator second;
    // The second generator is created after the first was changed, so an option that leaked into
    // shared state would appear here.
    for (long id : {1L, 5L, 6L, 12L, 14L}) EXPECT_FALSE(second.IsOptionSet(id)) << id;
    EXPECT_TRUE(second.IsOptionSet(wrapgen::kArraysAsObjects));
    EXPECT_TRUE(second.IsOptionSet(wrapgen::kMakeClsidsPublic));
    EXPECT_EQ(second.ClashPrefix(), "q_");
    EXPECT_TRUE(second.WriteToDisk());
    // The model's own copy of the AWT option follows any generator's setting.
    EXPECT_TRUE(wrapgen::processOptions().flags[wrapgen::kAwtForOcxs]);
}

}  // namespace
