// String sets and their growable buffer; both builds, no JVM needed.
#include <gtest/gtest.h>

#include <cstring>

#include "zqx_objects.h"

namespace {

TEST(StringSet, CopiesAndCountsFromOne) {
    CZQXStringSetJ set;
    char text[] = "abc";
    EXPECT_EQ(1, set.AddString(text));
    EXPECT_STREQ("abc", set.GetString(1));
    EXPECT_NE(text, set.GetString(1)) << "a copy";
    // A null string is stored as an empty one and still takes a position, so the count goes to 2
    // and index 3 is the first one past the end.
    EXPECT_EQ(2, set.AddString(nullptr));
    EXPECT_STREQ("", set.GetString(2));
    EXPECT_EQ(nullptr, set.GetString(0));
    EXPECT_EQ(nullptr, set.GetString(3)) << "outside the set reads nothing";
}

// The search returns the first match in insertion order: "ABC" at 2 wins over the exact "abc" at
// 3.
TEST(StringSet, FindsIgnoringAsciiCase) {
    CZQXStringSetJ set;
    EXPECT_EQ(-1, set.GetIndexForString("abc"));
    set.AddString("x");
    set.AddString("ABC");
    set.AddString("abc");
    EXPECT_EQ(2, set.GetIndexForString("abc"));
    EXPECT_EQ(1, set.GetIndexForString("X"));
    EXPECT_EQ(-1, set.GetIndexForString("\xc9"));
    EXPECT_EQ(-1, set.GetIndexForString(nullptr));
}

// Each step adds half the capacity, rounded down: 4, 6, 9, 13, 19. From 1 that half is zero, so
// growth must be at least one: 1, 2, 3. A full buffer does not grow until the next string arrives.
TEST(GrowableBuffer, GrowsByHalf) {
    struct Case {
        int capacity;
        int strings;
        int expected;
    } cases[] = {{4, 4, 4}, {4, 5, 6}, {4, 7, 9}, {4, 10, 13}, {4, 14, 19}, {64, 64, 64}, {64, 65, 96}, {64, 97, 144}, {1, 3, 3}};
    for (const Case& c : cases) {
        CZQXStringSetJ set(c.capacity);
        for (int i = 0; i < c.strings; ++i) set.AddString("s");
        EXPECT_EQ(c.expected, set.capacity()) << c.capacity << " with " << c.strings;
        EXPECT_EQ(c.strings, set.GetCount());
    }
}

// Missing diagnostics stay null, unlike a null string in a set. The object is destroyed through
// its base pointer with zqxDestroy, not delete.
TEST(Exception, KeepsItsTexts) {
    CZQXExceptionJ* e = new CZQXExceptionJ("error", nullptr);
    CZQXException* base = e;
    EXPECT_STREQ("error", base->GetError());
    EXPECT_EQ(nullptr, base->GetDiagnostics());
    zqxDestroy(base);
}

}  // namespace
