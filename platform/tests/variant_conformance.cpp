// VARIANT init, clear and copy: who owns what.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#include "counted_unknown.h"

// The sizes hold for 64-bit builds. A DECIMAL overlays the whole start of the VARIANT, so its
// value has to stay clear of the type tag.
TEST(Variant, LayoutIsTheWindowsX64One) {
    EXPECT_EQ(sizeof(VARIANT), 24u);
    EXPECT_EQ(sizeof(DECIMAL), 16u);
    EXPECT_EQ(offsetof(VARIANT, lVal), 8u);
    EXPECT_EQ(offsetof(VARIANT, pRecInfo), 16u);
    VARIANT v;
    VariantInit(&v);
    v.decVal.Lo64 = 7;
    // Set after the value on purpose: writing the tag must leave Lo64 intact.
    v.vt = VT_DECIMAL;  // the DECIMAL's reserved word is the VARIANT's type tag
    EXPECT_EQ(v.decVal.wReserved, VT_DECIMAL);
    EXPECT_EQ(v.decVal.Lo64, 7u);
}

TEST(Variant, InitMakesEmpty) {
    VARIANT v;
    // Fills the VARIANT with garbage first, so VT_EMPTY can only come from VariantInit.
    std::memset(&v, 0xAB, sizeof v);
    VariantInit(&v);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(Variant, ClearReleasesWhatItOwns) {
    CountedUnknown unk;
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    v.punkVal = &unk;
    // Gives the VARIANT a reference of its own; VariantClear releases that one and the count goes
    // from 2 back to 1.
    unk.AddRef();
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(unk.refs, 1u);

    // A by-reference VARIANT owns nothing.
    IUnknown* held = &unk;
    v.vt = VT_UNKNOWN | VT_BYREF;
    v.ppunkVal = &held;
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(unk.refs, 1u);

    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(OLESTR("owned"));
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(Variant, ClearRefusesUnknownTypes) {
    // 15 is a gap in the type numbers, and the last value has only flag bits set, 0xC000, with no
    // base type.
    const VARTYPE bad[] = {15, 0x7F, VT_EMPTY | VT_BYREF | 0x8000};
    for (VARTYPE vt : bad) {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        EXPECT_EQ(VariantClear(&v), DISP_E_BADVARTYPE) << "vt " << vt;
        // A refused clear leaves the tag as it was.
        EXPECT_EQ(v.vt, vt);
    }
}

TEST(Variant, CopyDuplicatesStringsAndAddsReferences) {
    VARIANT src, dst;
    VariantInit(&src);
    VariantInit(&dst);
    src.vt = VT_BSTR;
    // Five bytes are not a whole number of 2-byte characters, so a copy made by character count
    // would lose the last one.
    src.bstrVal = SysAllocStringByteLen("abcde", 5);
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(dst.vt, VT_BSTR);
    EXPECT_NE(dst.bstrVal, src.bstrVal);
    EXPECT_EQ(SysStringByteLen(dst.bstrVal), 5u);  // the byte length survives, not just the text
    EXPECT_EQ(std::memcmp(dst.bstrVal, "abcde", 5), 0);
    VariantClear(&src);

    CountedUnknown unk;
    src.vt = VT_UNKNOWN;
    // src only borrows the pointer and is not cleared afterwards; the second reference counted
    // below is dst's.
    src.punkVal = &unk;
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);  // also frees dst's old string
    EXPECT_EQ(dst.punkVal, &unk);
    EXPECT_EQ(unk.refs, 2u);
    VariantClear(&dst);
    EXPECT_EQ(unk.refs, 1u);
}

// By reference only the pointer is copied, so both VARIANTs name the same variable; an array is
// duplicated with its data, and each VARIANT must be cleared.
TEST(Variant, CopyOfByRefIsShallowAndCopyOfArrayIsDeep) {
    LONG value = 5;
    VARIANT src, dst;
    VariantInit(&src);
    VariantInit(&dst);
    src.vt = VT_I4 | VT_BYREF;
    src.plVal = &value;
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(dst.plVal, &value);

    src.vt = VT_ARRAY | VT_I4;
    src.parray = SafeArrayCreateVector(VT_I4, 0, 3);
    // dst still refers to value from the copy above, and replacing it frees nothing.
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    EXPECT_EQ(dst.vt, VT_ARRAY | VT_I4);
    EXPECT_NE(dst.parray, src.parray);
    EXPECT_NE(dst.parray->pvData, src.parray->pvData);
    EXPECT_EQ(VariantClear(&dst), S_OK);
    EXPECT_EQ(VariantClear(&src), S_OK);
}

// The source type has to be checked before the target is cleared, or dst would lose its 9 on
// failure.
TEST(Variant, CopyOfBadTypeLeavesTargetAlone) {
    VARIANT src, dst;
    VariantInit(&src);
    VariantInit(&dst);
    src.vt = 15;
    dst.vt = VT_I4;
    dst.lVal = 9;
    EXPECT_EQ(VariantCopy(&dst, &src), DISP_E_BADVARTYPE);
    EXPECT_EQ(dst.vt, VT_I4);
    EXPECT_EQ(dst.lVal, 9);
}
