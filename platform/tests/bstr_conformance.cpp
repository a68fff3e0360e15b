// BSTR allocation rules, the same under Windows (Wine's oleaut32) and the Linux layer.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

// Checks the layout and length rules of BSTRs: a four-byte count of bytes stands in front of the
// text, and a terminator that the count leaves out stands behind it. Each test allocates its own
// strings and frees them, so the tests share no state.
TEST(Bstr, PrefixHoldsByteCountAndTextIsTerminated) {
    BSTR s = SysAllocString(OLESTR("abc"));
    ASSERT_NE(s, nullptr);
    DWORD prefix;
    std::memcpy(&prefix, reinterpret_cast<BYTE*>(s) - 4, 4);
    EXPECT_EQ(prefix, 6u);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(SysStringByteLen(s), 6u);
    EXPECT_EQ(s[3], 0);
    SysFreeString(s);
}

TEST(Bstr, EmbeddedNullsAndLengths) {
    const OLECHAR text[] = {'a', 0, 'b', 'c'};
    BSTR s = SysAllocStringLen(text, 4);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringLen(s), 4u);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[3], 'c');
    EXPECT_EQ(s[4], 0);
    SysFreeString(s);

    // A null source with length 0 gives a real, terminated string, unlike SysAllocString(nullptr),
    // which gives null.
    BSTR empty = SysAllocStringLen(nullptr, 0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(SysStringLen(empty), 0u);
    EXPECT_EQ(empty[0], 0);
    SysFreeString(empty);
}

TEST(Bstr, OddByteLengthKeepsItsByteCount) {
    BSTR s = SysAllocStringByteLen("hello", 5);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(SysStringByteLen(s), 5u);
    // The length in characters is rounded down: 5 bytes / 2 = 2.
    EXPECT_EQ(SysStringLen(s), 2u);
    EXPECT_EQ(std::memcmp(s, "hello", 5), 0);
    EXPECT_EQ(reinterpret_cast<char*>(s)[5], 0);
    SysFreeString(s);
}

TEST(Bstr, NullIsTheEmptyString) {
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, ReallocFromItsOwnText) {
    BSTR s = SysAllocString(OLESTR("abcdef"));
    // The new text lies inside the string being replaced, so its characters must be taken before
    // the old block goes.
    ASSERT_TRUE(SysReAllocStringLen(&s, s + 2, 3));
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(std::memcmp(s, OLESTR("cde"), 6), 0);
    ASSERT_TRUE(SysReAllocString(&s, OLESTR("xy")));
    EXPECT_EQ(SysStringLen(s), 2u);
    SysFreeString(s);
}
