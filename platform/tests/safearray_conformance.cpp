// SAFEARRAY descriptors, bounds order, element copy rules and type information.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "counted_unknown.h"

namespace {
using OleString = std::basic_string<OLECHAR>;
}

// SafeArrayCreate takes the bounds with dimension 1 first, but the descriptor keeps them reversed.
// The pair {3, 10} passed second therefore sits in rgsabound[0], while the bound functions still
// number the dimensions from 1 in the caller's order.
TEST(SafeArray, TwoDimensionalBoundsAreStoredRightMostFirst) {
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 10}};  // dimension 1: 1..2, dimension 2: 10..12
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(psa->cDims, 2);
    EXPECT_EQ(psa->cbElements, 4u);
    EXPECT_EQ(psa->rgsabound[0].cElements, 3u);
    EXPECT_EQ(psa->rgsabound[0].lLbound, 10);
    EXPECT_EQ(psa->rgsabound[1].cElements, 2u);
    EXPECT_EQ(psa->rgsabound[1].lLbound, 1);

    LONG lo = 0, hi = 0;
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 1, &hi), S_OK);
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
    EXPECT_EQ(SafeArrayGetLBound(psa, 2, &lo), S_OK);
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &hi), S_OK);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 12);
    // Dimension numbers run from 1 to cDims, so with two dimensions both 3 and 0 are out of range.
    EXPECT_EQ(SafeArrayGetLBound(psa, 3, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetLBound(psa, 0, &lo), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

// Fills the array through index pairs, then reads pvData directly to pin down the memory order
// that code walking the raw cells depends on.
TEST(SafeArray, IndicesNameTheLeftMostDimensionFirstAndItVariesFastest) {
    SAFEARRAYBOUND bounds[2] = {{2, 1}, {3, 10}};
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
    for (LONG j = 10; j <= 12; ++j) {
        for (LONG i = 1; i <= 2; ++i) {
            LONG idx[2] = {i, j};
            // The value spells out its own indices, so a misplaced cell shows where it came from:
            // i = 2, j = 11 gives 211.
            LONG value = i * 100 + j;
            ASSERT_EQ(SafeArrayPutElement(psa, idx, &value), S_OK);
        }
    }
    // The cell number is (i - 1) + (j - 10) * 2, so {2, 11} lands in cell 3, which must hold 211.
    const LONG* cells = static_cast<const LONG*>(psa->pvData);
    const LONG expected[6] = {110, 210, 111, 211, 112, 212};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(cells[k], expected[k]) << "cell " << k;

    // Only the first index is wrong here: 3 is one past the upper bound 2, while 10 is the lower
    // bound of dimension 2.
    LONG outside[2] = {3, 10};
    LONG value = 0;
    EXPECT_EQ(SafeArrayGetElement(psa, outside, &value), DISP_E_BADINDEX);
    // Indices count from the lower bound and not from zero, so 9 falls just below dimension 2.
    LONG below[2] = {1, 9};
    EXPECT_EQ(SafeArrayPutElement(psa, below, &value), DISP_E_BADINDEX);
    void* ptr = nullptr;
    LONG last[2] = {2, 12};
    EXPECT_EQ(SafeArrayPtrOfIndex(psa, last, &ptr), S_OK);
    // {2, 12} is 1 + 2 * 2 = 5, the last of the six cells.
    EXPECT_EQ(ptr, static_cast<void*>(static_cast<LONG*>(psa->pvData) + 5));
    SafeArrayDestroy(psa);
}

// Follows the ownership of a BSTR through put, get, overwrite and destroy; at each crossing a new
// string is made, and the side that receives it frees it.
TEST(SafeArray, StringElementsAreCopiedInAndOut) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 0, 2);
    ASSERT_NE(psa, nullptr);
    BSTR text = SysAllocString(OLESTR("first"));
    LONG idx = 0;
    ASSERT_EQ(SafeArrayPutElement(psa, &idx, text), S_OK);  // the BSTR itself, not its address
    // Reads the cell without a copy. The array owns this string, so the test must not free it.
    BSTR stored = static_cast<BSTR*>(psa->pvData)[0];
    EXPECT_NE(stored, text);
    EXPECT_EQ(OleString(stored), OleString(OLESTR("first")));
    SysFreeString(text);

    BSTR out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(psa, &idx, &out), S_OK);
    // The caller gets a string of its own, which it has to free apart from the one in the array.
    EXPECT_NE(out, stored);
    EXPECT_EQ(OleString(out), OleString(OLESTR("first")));
    SysFreeString(out);

    // Putting over an element frees the old string; an empty cell reads as null.
    BSTR second = SysAllocString(OLESTR("second"));
    ASSERT_EQ(SafeArrayPutElement(psa, &idx, second), S_OK);
    SysFreeString(second);
    idx = 1;
    // A non-null start value proves that the call writes the null itself; cell 1 was never filled
    // and is still zero from creation.
    out = reinterpret_cast<BSTR>(1);
    ASSERT_EQ(SafeArrayGetElement(psa, &idx, &out), S_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

// Counts references to see who holds one: the object starts at 1, and each copy held by an array
// or handed to a caller adds one.
TEST(SafeArray, InterfaceAndVariantElementsKeepReferences) {
    CountedUnknown unk;
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    LONG idx = 0;
    // As with a BSTR, the interface pointer itself is passed, not the address of a variable
    // holding it.
    ASSERT_EQ(SafeArrayPutElement(psa, &idx, &unk), S_OK);
    EXPECT_EQ(unk.refs, 2u);
    IUnknown* out = nullptr;
    ASSERT_EQ(SafeArrayGetElement(psa, &idx, &out), S_OK);
    // The third reference belongs to out and is released below; the array's own goes when the
    // array is destroyed.
    EXPECT_EQ(unk.refs, 3u);
    out->Release();
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(unk.refs, 1u);

    SAFEARRAY* variants = SafeArrayCreateVector(VT_VARIANT, 0, 1);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // The VARIANT borrows the pointer without AddRef, so it must not be cleared. The count of 2
    // below comes from the array's copy alone.
    v.punkVal = &unk;
    ASSERT_EQ(SafeArrayPutElement(variants, &idx, &v), S_OK);
    EXPECT_EQ(unk.refs, 2u);
    EXPECT_EQ(SafeArrayDestroy(variants), S_OK);
    EXPECT_EQ(unk.refs, 1u);
}

TEST(SafeArray, CopyIsDeep) {
    // The lower bound 5 is not the usual 0, so the test can tell that the copy took over the
    // bounds. With one element, 5 is also the only valid index.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, 5, 1);
    LONG idx = 5;
    BSTR text = SysAllocString(OLESTR("copied"));
    SafeArrayPutElement(psa, &idx, text);
    SysFreeString(text);
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(static_cast<BSTR*>(copy->pvData)[0], static_cast<BSTR*>(psa->pvData)[0]);
    EXPECT_EQ(OleString(static_cast<BSTR*>(copy->pvData)[0]), OleString(OLESTR("copied")));
    LONG lo = 0;
    SafeArrayGetLBound(copy, 1, &lo);
    EXPECT_EQ(lo, 5);
    VARTYPE vt = VT_EMPTY;
    EXPECT_EQ(SafeArrayGetVartype(copy, &vt), S_OK);
    EXPECT_EQ(vt, VT_BSTR);
    // Both arrays own their string, so each is destroyed separately and the order does not matter.
    SafeArrayDestroy(psa);
    SafeArrayDestroy(copy);

    // Copying a null array succeeds and must still set the output; the marker value 1 would show
    // if it were left alone.
    SAFEARRAY* none = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(SafeArrayCopy(nullptr, &none), S_OK);
    EXPECT_EQ(none, nullptr);
}

// The flags are compared exactly, so an extra feature bit fails as well as a missing one. The
// sizes of 8 for strings and interfaces and 24 for VARIANT hold for 64-bit builds only.
TEST(SafeArray, FeaturesAndVartypeFollowTheElementType) {
    struct Case {
        VARTYPE vt;
        USHORT features;
        ULONG size;
    } cases[] = {
        {VT_I4, FADF_HAVEVARTYPE, 4},
        {VT_UI1, FADF_HAVEVARTYPE, 1},
        {VT_BOOL, FADF_HAVEVARTYPE, 2},
        {VT_R8, FADF_HAVEVARTYPE, 8},
        {VT_CY, FADF_HAVEVARTYPE, 8},
        {VT_DECIMAL, FADF_HAVEVARTYPE, 16},
        {VT_BSTR, FADF_HAVEVARTYPE | FADF_BSTR, 8},
        {VT_VARIANT, FADF_HAVEVARTYPE | FADF_VARIANT, 24},
        {VT_UNKNOWN, FADF_HAVEIID | FADF_UNKNOWN, 8},
        {VT_DISPATCH, FADF_HAVEIID | FADF_DISPATCH, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "vt " << c.vt);
        SAFEARRAYBOUND bound = {4, 0};
        SAFEARRAY* psa = SafeArrayCreate(c.vt, 1, &bound);
        ASSERT_NE(psa, nullptr);
        EXPECT_EQ(psa->fFeatures, c.features);
        EXPECT_EQ(SafeArrayGetElemsize(psa), c.size);
        VARTYPE vt = VT_EMPTY;
        // Interface arrays carry an IID in place of a stored type, so for those rows the type has
        // to come from the FADF_UNKNOWN or FADF_DISPATCH flag.
        EXPECT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
        EXPECT_EQ(vt, c.vt);
        SafeArrayDestroy(psa);
    }
    SAFEARRAYBOUND bound = {1, 0};
    // VT_EMPTY has no element size, and an array needs at least one dimension; both give null and
    // not an error code.
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);

    SAFEARRAY* unk = SafeArrayCreate(VT_DISPATCH, 1, &bound);
    GUID iid{};
    // Nobody set an IID: creation chose IID_IDispatch from the element type.
    EXPECT_EQ(SafeArrayGetIID(unk, &iid), S_OK);
    EXPECT_TRUE(IsEqualGUID(iid, IID_IDispatch));
    SafeArrayDestroy(unk);
}

// Builds an array in steps. A plain descriptor knows neither type nor IID, so both queries fail,
// yet it can still be given data.
TEST(SafeArray, DescriptorWithoutVartype) {
    SAFEARRAY* psa = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptor(1, &psa), S_OK);
    EXPECT_EQ(psa->fFeatures, 0);
    EXPECT_EQ(psa->pvData, nullptr);
    VARTYPE vt = VT_I4;
    EXPECT_EQ(SafeArrayGetVartype(psa, &vt), E_INVALIDARG);
    GUID iid;
    EXPECT_EQ(SafeArrayGetIID(psa, &iid), E_INVALIDARG);
    // Element size and bounds must be in place before SafeArrayAllocData, which works out the size
    // from them: 3 * 4 = 12 bytes.
    psa->cbElements = 4;
    psa->rgsabound[0] = {3, 0};
    ASSERT_EQ(SafeArrayAllocData(psa), S_OK);
    EXPECT_NE(psa->pvData, nullptr);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);

    SAFEARRAY* typed = nullptr;
    ASSERT_EQ(SafeArrayAllocDescriptorEx(VT_R4, 1, &typed), S_OK);
    EXPECT_EQ(typed->fFeatures, FADF_HAVEVARTYPE);
    EXPECT_EQ(typed->cbElements, 4u);
    EXPECT_EQ(SafeArrayGetVartype(typed, &vt), S_OK);
    EXPECT_EQ(vt, VT_R4);
    // No data was allocated for this one, so freeing the descriptor is enough.
    EXPECT_EQ(SafeArrayDestroyDescriptor(typed), S_OK);
}

// Accessing the data takes a lock, and the array refuses to be destroyed until that lock is given
// back.
TEST(SafeArray, LockedArraysCannotBeDestroyed) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I2, 0, 4);
    void* data = nullptr;
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(data, psa->pvData);
    EXPECT_EQ(psa->cLocks, 1u);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayUnaccessData(psa), S_OK);
    // The single lock is already released, so one more unlock is an error. It must leave the count
    // at zero, or the destroy below would fail.
    EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}
