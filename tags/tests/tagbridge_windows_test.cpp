// The Windows bridge's native method under Wine, over a stand-in JVM: the preloaded registry
// tag, tag libraries built with this compiler (their exceptions cross the DLL boundary), the
// failure texts and the text conversion.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "fake_jvm.h"

namespace {

using zq_test::FakeJvm;
using ProcessRequest = void(JNICALL*)(JNIEnv*, jobject);

// The bridge is loaded once for the whole suite and never freed, so libraries that one case brings
// into the process can still be there for the next. That makes the order of the cases matter.
class WindowsBridge : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bridge_ = LoadLibraryA("tagbridge.dll");
        ASSERT_NE(nullptr, bridge_);
        // The step through void* avoids the compiler warning about casting FARPROC straight to an
        // unrelated function pointer type.
        process_ = reinterpret_cast<ProcessRequest>(
            reinterpret_cast<void*>(GetProcAddress(bridge_, "Java_zarquellon_tagext_NativeZqx_processRequest")));
        ASSERT_NE(nullptr, process_);
    }
    static HMODULE bridge_;
    static ProcessRequest process_;
};
HMODULE WindowsBridge::bridge_;
ProcessRequest WindowsBridge::process_;

// First: no other case has loaded the fixture yet.
TEST_F(WindowsBridge, WithoutALocalFrameBuildsNoRequest) {
    FakeJvm jvm;
    // With the frame refused, the three checks follow how far the call got: reading the tag
    // object, running the tag, loading its library.
    jvm.refuseLocalFrame = true;
    process_(jvm.env(), jvm.tag("win_fixture_tag", "Count", "YES"));
    EXPECT_EQ(0, jvm.fieldReads) << "the tag object is not read";
    EXPECT_EQ(u"", jvm.output) << "no tag ran";
    // GetModuleHandleA only looks among modules already in the process and loads nothing itself.
    // An earlier case that used win_fixture_tag could make this check fail.
    EXPECT_EQ(nullptr, GetModuleHandleA("win_fixture_tag.dll")) << "nothing loaded";
}

TEST_F(WindowsBridge, RunsThePreloadedRegistryTagWhateverTheCaseAndKeepsIt) {
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZqBridgeTest", 0, nullptr, 0, KEY_ALL_ACCESS,
                                             nullptr, &key, nullptr));
    // The size counts the terminator: 13 characters of "from registry" plus one.
    RegSetValueExA(key, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("from registry"), 14);
    RegCloseKey(key);
    // This lookup takes no reference on the module, so the test itself does not keep the library
    // loaded and the comparison in the loop stays meaningful.
    HMODULE preloaded = GetModuleHandleA("registrytag.dll");
    ASSERT_NE(nullptr, preloaded) << "loaded with the bridge";
    // Each spelling gets a fresh FakeJvm, so a value left by the round before cannot satisfy the
    // check on "out".
    for (const char* name : {"RegistryTag", "registrytag", "REGISTRYTAG"}) {
        FakeJvm jvm;
        jvm.attributes = {{u"ACTION", u"GET"}, {u"BRANCH", u"HKEY_CURRENT_USER\\Software\\ZqBridgeTest"},
                          {u"ENTRY", u"v"}, {u"VARIABLE", u"out"}};
        process_(jvm.env(), jvm.tag(name, "ProcessTagRequest", "NO"));
        EXPECT_EQ("", jvm.pendingClass()) << jvm.pendingText("error");
        EXPECT_EQ(u"from registry", jvm.variables[u"out"]) << name;
        EXPECT_EQ(preloaded, GetModuleHandleA("registrytag.dll")) << "never unloaded";
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\ZqBridgeTest");
}

// The tag-author kit's example through the Windows bridge.
TEST_F(WindowsBridge, RunsTheKitsExampleTag) {
    // COUNT 2 repeats the greeting in the output, while the GREETING variable holds it once.
    FakeJvm jvm;
    jvm.attributes = {{u"NAME", u"World"}, {u"COUNT", u"2"}};
    process_(jvm.env(), jvm.tag("hellotag", "ProcessTagRequest", "NO"));
    EXPECT_EQ("", jvm.pendingClass()) << jvm.pendingText("error");
    EXPECT_EQ(u"Hello, World!Hello, World!", jvm.output);
    EXPECT_EQ(u"Hello, World!", jvm.variables[u"GREETING"]);

    // With no attributes set, the expected text is the three pieces that getRequiredAttribute
    // joins, with NAME in the middle.
    FakeJvm missing;
    process_(missing.env(), missing.tag("hellotag", "ProcessTagRequest", "NO"));
    EXPECT_EQ("java/lang/IllegalArgumentException", missing.pendingClass());
    EXPECT_EQ("Required attribute NAME was not supplied.", missing.pendingText("error"));

    FakeJvm bad;
    bad.attributes = {{u"NAME", u"x"}, {u"COUNT", u"none"}};
    process_(bad.env(), bad.tag("hellotag", "ProcessTagRequest", "NO"));
    EXPECT_EQ("zarquellon/tagext/DerivedNativeZQXException", bad.pendingClass());
    EXPECT_EQ("ZQX_HELLO: COUNT must be a positive number", bad.pendingText("error"));
    EXPECT_EQ("none", bad.pendingText("diagnostics"));
}

// Every row must end in the same Java exception class; only the error and diagnostics texts tell
// the causes apart. In the last three rows, where the entry point or library cannot be found, the
// diagnostics name the library.
TEST_F(WindowsBridge, FailuresBecomeTagExceptions) {
    // A null errorAttribute leaves ERROR unset, and a null procedure stands for a tag without a
    // procedure name. "NULL" in the diagnostics column is that literal text, not a null pointer.
    struct Case {
        const char* library;
        const char* procedure;
        const char* errorAttribute;
        std::string error;
        std::string diagnostics;
    } cases[] = {
        {"win_fixture_tag", "Throw", "thrown", "thrown", "NULL"},
        {"win_fixture_tag", "Rethrow", nullptr, "inner error", "inner diagnostics"},
        {"win_fixture_tag", "Foreign", nullptr, "Errors occurred during ZQX call", "NULL"},
        {"win_fixture_tag", "NoSuchEntry", nullptr, "Native ZQX library does not have a NoSuchEntry entry point.",
         "win_fixture_tag"},
        {"win_fixture_tag", nullptr, nullptr, "Native ZQX library does not have a entry point", "win_fixture_tag"},
        {"no_such_tag_library", "Count", nullptr, "Unable to load library", "no_such_tag_library"},
    };
    for (const Case& c : cases) {
        FakeJvm jvm;
        if (c.errorAttribute) jvm.attributes[u"ERROR"] = FakeJvm::fromUtf8(c.errorAttribute);
        process_(jvm.env(), jvm.tag(c.library, c.procedure, "YES"));
        EXPECT_EQ("zarquellon/tagext/DerivedNativeZQXException", jvm.pendingClass()) << c.error;
        EXPECT_EQ(c.error, jvm.pendingText("error"));
        EXPECT_EQ(c.diagnostics, jvm.pendingText("diagnostics"));
    }
}

// The tag sees one byte per character when the whole text fits Latin-1, so U+00E9 arrives as e9.
// One character beyond that, such as U+20AC, turns the whole text into UTF-8: U+00EF then arrives
// as c3af instead of ef.
TEST_F(WindowsBridge, HandsTagsLatin1OrUtf8AndReadsBackEither) {
    struct Case {
        std::u16string text;
        std::u16string bytes;  // hex of what the tag saw
    } cases[] = {
        {u"caf\u00e9", u"636166e9"},
        {u"na\u00efve \u20ac", u"6e61c3af766520e282ac"},
    };
    for (const Case& c : cases) {
        FakeJvm jvm;
        jvm.attributes[u"TEXT"] = c.text;
        process_(jvm.env(), jvm.tag("win_fixture_tag", "Echo", "YES"));
        EXPECT_EQ("", jvm.pendingClass());
        EXPECT_EQ(c.bytes, jvm.variables[u"BYTES"]);
        // The way back has to recognise either form: 636166e9 is not valid UTF-8 and so is read as
        // Latin-1, while the second row's bytes are valid UTF-8.
        EXPECT_EQ(c.text, jvm.variables[u"ECHO"]);
    }
}

TEST_F(WindowsBridge, BuildsQueries) {
    FakeJvm jvm;
    process_(jvm.env(), jvm.tag("win_fixture_tag", "BuildQuery", "YES"));
    // Fatal checks guard the two sizes, because the lines after them index into the vectors and
    // would read out of bounds on a short result.
    ASSERT_EQ(1u, jvm.queries.size());
    EXPECT_EQ(u"big", jvm.queries[0]->text);
    EXPECT_EQ((std::vector<std::string>{"A", "B", "C", "D", "E"}), jvm.queries[0]->columns);
    ASSERT_EQ(10000u, jvm.queries[0]->rows.size());
    // Indexes count from zero here, so this is column E of the last of the 10000 rows.
    EXPECT_EQ(u"cell value", jvm.queries[0]->rows[9999][4]);
}

}  // namespace
