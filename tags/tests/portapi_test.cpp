// The Unix port layer: _ltoa and the library-name rewrite.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "unix_portapi.h"

namespace {

TEST(PortApi, LtoaWritesEachBase) {
    // Base 10 keeps the sign and all 64 bits. In bases 8 and 16, -1 is written as its low 32 bits:
    // in octal, ten 7s of three bits each after a 3 for the top two. Bases 1 and 37 are out of
    // range and give an empty string.
    struct Case {
        long value;
        int base;
        const char* text;
    } cases[] = {
        {0, 10, "0"},
        {-12, 10, "-12"},
        {123456789, 10, "123456789"},
        {LONG_MIN, 10, "-9223372036854775808"},
        {255, 16, "ff"},
        {-1, 16, "ffffffff"},          // the low 32 bits
        {0x1234567890L, 16, "34567890"},
        {8, 8, "10"},
        {-1, 8, "37777777777"},
        {5, 2, "101"},
        {-5, 2, "101"},                // the sign only in base 10
        {35, 36, "z"},
        {7, 1, ""},
        {7, 37, ""},
        {LONG_MAX, 2, "11111111111111111111111111111111"},  // at most 32 digits
    };
    for (const Case& c : cases) {
        // The old content shows that the out-of-range bases really write an empty string instead
        // of leaving the buffer alone.
        char buffer[80] = "junk";
        EXPECT_EQ(buffer, _ltoa(c.value, buffer, c.base));
        EXPECT_STREQ(c.text, buffer) << c.value << " base " << c.base;
    }
}

TEST(PortApi, RewritesOnlyAWindowsLibraryExtension) {
    // The extension must be all lower or all upper case and come last; the result keeps its case.
    // Dots in directory names do not count.
    struct Case {
        const char* name;
        const char* rewritten;  // NULL: no rewrite
    } cases[] = {
        {"mytag.dll", "mytag.so"},
        {"mytag.DLL", "mytag.SO"},
        {"/opt/a.b/mytag.dll", "/opt/a.b/mytag.so"},
        {"mytag.Dll", nullptr},
        {"mytag.dll.txt", nullptr},
        {"mytag", nullptr},
        {"mytag.", nullptr},
    };
    for (const Case& c : cases) {
        char out[1024];
        bool done = zqx_port::rewriteWindowsExtension(c.name, out);
        EXPECT_EQ(c.rewritten != nullptr, done) << c.name;
        // After a refusal nothing is assumed about what out holds.
        if (done) {
            EXPECT_STREQ(c.rewritten, out);
        }
    }
    char out[1024];
    // The limit applies to the name before rewriting: 1019 + 4 = 1023 characters plus the
    // terminator fill 1024 bytes. One more is refused, although its .so form would be a character
    // shorter.
    std::string longest(1019, 'a');
    EXPECT_TRUE(zqx_port::rewriteWindowsExtension((longest + ".dll").c_str(), out));
    EXPECT_FALSE(zqx_port::rewriteWindowsExtension((longest + "a.dll").c_str(), out)) << "1024 characters do not fit";
}

TEST(PortApi, LoaderNames) {
    EXPECT_EQ(nullptr, LoadLibrary("/nonexistent/libnothing.so"));
    // The process already uses the C library, so this handle only adds a reference, and
    // FreeLibrary drops it again.
    void* self = LoadLibrary("libc.so.6");
    ASSERT_NE(nullptr, self);
    EXPECT_NE(nullptr, GetProcAddress(self, "strlen"));
    EXPECT_EQ(nullptr, GetProcAddress(self, "no_such_symbol_here"));
    EXPECT_TRUE(FreeLibrary(self));
}

}  // namespace
