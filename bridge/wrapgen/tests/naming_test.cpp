/*
 * Checks the rules that turn COM names into Java names: renaming on a clash, building accessor
 * names, and testing identifiers. The Fix functions change a string in place and take their prefix
 * from the process options, which the fixture therefore resets before and after a test. The cases
 * are mostly tables of an input and its exact result, so a new rule is best covered by adding a
 * row.
 */
#include "wrapgen/naming.h"

#include <gtest/gtest.h>

#include "wrapgen/options.h"

namespace {

using namespace wrapgen;

class Naming : public ::testing::Test {
protected:
    void SetUp() override { resetProcessOptions(); }
    void TearDown() override { resetProcessOptions(); }
};

struct RenameCase {
    // The input, given separately to both functions; the two results are not chained.
    const char* name;
    const char* reserved;  // after FixReservedName
    const char* awt;       // after FixAwtName
};

// Matching is by case, so release is renamed and Release is not. A name that ends in Proxy gets
// the prefix text at its end, so MyProxy becomes MyProxyzz_, while lower-case proxy stays. A lone
// underscore becomes zz__, the prefix plus the original character. The last rows clash with AWT
// methods and not with the language, so just the third column changes.
const RenameCase kRenames[] = {
    {"class", "zz_class", "class"},
    {"Class", "zz_Class", "Class"},
    {"Proxy", "Proxyzz_", "Proxy"},
    {"getClassProxy", "getClassProxyzz_", "getClassProxy"},
    {"MyProxy", "MyProxyzz_", "MyProxy"},
    {"proxy", "proxy", "proxy"},
    {"Prox", "Prox", "Prox"},
    {"invoke", "zz_invoke", "invoke"},
    {"release", "zz_release", "release"},
    {"Release", "Release", "Release"},
    {"getBraxoniaDispatch", "zz_getBraxoniaDispatch", "getBraxoniaDispatch"},
    {"toString", "zz_toString", "toString"},
    {"assert", "zz_assert", "assert"},
    {"StringBuffer", "zz_StringBuffer", "StringBuffer"},
    // Reserved in current Java, missing from the older list.
    {"enum", "zz_enum", "enum"},
    {"strictfp", "zz_strictfp", "strictfp"},
    {"_", "zz__", "_"},
    {"true", "zz_true", "true"},
    {"false", "zz_false", "false"},
    {"null", "zz_null", "null"},
    {"Null", "Null", "Null"},
    {"show", "show", "zz_show"},
    {"move", "move", "zz_move"},
    {"getName", "getName", "zz_getName"},
    {"isVisible", "isVisible", "zz_isVisible"},
    {"validate", "validate", "zz_validate"},
    {"Show", "Show", "Show"},
    {"Caption", "Caption", "Caption"},
};

TEST_F(Naming, ReservedAndAwtRenamesWithTheDefaultPrefix) {
    for (const RenameCase& c : kRenames) {
        // Two copies, because both functions overwrite their argument.
        std::string reserved = c.name, awt = c.name;
        FixReservedName(reserved);
        FixAwtName(awt);
        EXPECT_EQ(reserved, c.reserved) << c.name;
        EXPECT_EQ(awt, c.awt) << c.name;
    }
}

TEST_F(Naming, RenamesUseTheClashPrefixOption) {
    // Set after SetUp has restored the defaults; the functions read the option when called, so no
    // object has to be rebuilt.
    processOptions().clashPrefix = "x_";
    std::string a = "class", b = "FooProxy", c = "show";
    FixReservedName(a);
    FixReservedName(b);
    FixAwtName(c);
    EXPECT_EQ(a, "x_class");
    EXPECT_EQ(b, "FooProxyx_");
    EXPECT_EQ(c, "x_show");
}

TEST_F(Naming, EveryJavaKeywordAndLiteralIsReserved) {
    const char* const kJava[] = {
        "abstract", "assert", "boolean", "break", "byte", "case", "catch", "char", "class", "const", "continue",
        "default", "do", "double", "else", "enum", "extends", "final", "finally", "float", "for", "goto", "if",
        "implements", "import", "instanceof", "int", "interface", "long", "native", "new", "package", "private",
        "protected", "public", "return", "short", "static", "strictfp", "super", "switch", "synchronized", "this",
        "throw", "throws", "transient", "try", "void", "volatile", "while", "_", "true", "false", "null"};
    // EXPECT lets the loop run on, so one run lists all the missing words.
    for (const char* word : kJava) EXPECT_TRUE(isReservedName(word)) << word;
}

struct AccessorCase {
    const char* com;
    AccessorKind kind;
    // True for a property of boolean type, which turns the get prefix into is.
    bool boolean;
    bool lowerCase;
    const char* java;
};

// A boolean Visible gives isVisible, but IsOpen already has the prefix and gives isOpen, not
// isIsOpen, even with lowerCase off. ISO does not begin with Is in that spelling, so it becomes
// isISO. Put, Get and PutRef raise the first letter after the prefix: font gives setFontByRef.
// lowerCase therefore matters for plain methods, as the two Move rows show. An empty name leaves
// the bare prefix, get.
const AccessorCase kAccessors[] = {
    {"Caption", AccessorKind::Put, false, true, "setCaption"},
    {"Caption", AccessorKind::Get, false, true, "getCaption"},
    {"Visible", AccessorKind::Get, true, true, "isVisible"},
    {"IsOpen", AccessorKind::Get, true, true, "isOpen"},
    {"IsOpen", AccessorKind::Get, true, false, "isOpen"},
    {"ISO", AccessorKind::Get, true, true, "isISO"},
    {"isReady", AccessorKind::Get, true, false, "isReady"},
    {"Font", AccessorKind::PutRef, false, true, "setFontByRef"},
    {"font", AccessorKind::PutRef, false, false, "setFontByRef"},
    {"Move", AccessorKind::Method, false, true, "move"},
    {"Move", AccessorKind::Method, false, false, "Move"},
    {"_NewEnum", AccessorKind::Get, false, true, "get_NewEnum"},
    {"", AccessorKind::Get, false, true, "get"},
};

TEST_F(Naming, AccessorNames) {
    for (const AccessorCase& c : kAccessors) {
        EXPECT_EQ(accessorName(c.com, c.kind, c.boolean, c.lowerCase), c.java) << c.com;
    }
    EXPECT_TRUE(isEnumerationMember("_NewEnum"));
    EXPECT_TRUE(isEnumerationMember("get_NewEnum"));
    // The underscore is part of the match: the COM name and its accessor form both count, a name
    // without it does not.
    EXPECT_FALSE(isEnumerationMember("getNewEnum"));
}

TEST_F(Naming, JavaIdentifiers) {
    // Names are UTF-8 bytes, so letters outside ASCII arrive as sequences of two or three bytes
    // and must be accepted.
    for (const char* ok : {"a", "_x", "$y", "x1", "caf\xC3\xA9", "\xE5\x90\x8D\xE5\x89\x8D", "zz_class"}) {
        EXPECT_TRUE(isJavaIdentifier(ok)) << ok;
    }
    // Besides ASCII mistakes, this covers a well-formed sequence for a character that is not
    // allowed in a name, a lead byte with nothing after it, and the byte FF, which cannot occur in
    // UTF-8.
    for (const char* bad : {"", "1st", "bad name", "not-java", "a.b", "x\xE2\x80\x94y", "\xC3", "a\xFF"}) {
        EXPECT_FALSE(isJavaIdentifier(bad)) << bad;
    }
}

// A type's name becomes a file name: Windows opens a device for these whatever the extension.
TEST_F(Naming, DeviceNamesGetThePrefix) {
    // Case does not matter, and the whole name must match: COM without a digit, COM10 with two
    // digits, and Console or AUXX with extra letters stay as they are.
    const struct {
        const char* name;
        const char* fixed;
    } cases[] = {
        {"CON", "zz_CON"}, {"nul", "zz_nul"},   {"Com1", "zz_Com1"},       {"LPT9", "zz_LPT9"},
        {"CONIN$", "zz_CONIN$"}, {"COM", "COM"}, {"COM10", "COM10"}, {"Console", "Console"}, {"AUXX", "AUXX"},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        FixDeviceName(name);
        EXPECT_EQ(name, c.fixed) << c.name;
    }
}

}  // namespace
