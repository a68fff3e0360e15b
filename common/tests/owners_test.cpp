// The owners free exactly what they hold, once, and hand it on when moved or released.
#include <gtest/gtest.h>
#include <windows.h>

#include <zq/bstr.h>
#include <zq/com_ptr.h>
#include <zq/safearray.h>
#include <zq/task_memory.h>
#include <zq/variant.h>

#include <vector>

namespace {

// A COM object that lives on the stack: Release() counts down but deletes nothing. The count
// starts at 1 for the test itself, so a test that balances its references ends at 1 again.
class Counted final : public IUnknown {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        *out = riid == IID_IUnknown ? this : nullptr;
        if (*out == nullptr) return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    ULONG refs = 1;
};

}  // namespace

// The count shows who holds a reference: copy() makes it 2, copying the owner 3, moving leaves it
// at 3, and a successful query makes it 4. The end of the block releases owned, moved and queried,
// which brings it back to 1.
TEST(ComPtr, AttachCopyMoveAndQuery) {
    Counted object;
    {
        auto owned = zq::ComPtr<IUnknown>::copy(&object);
        EXPECT_EQ(object.refs, 2u);
        zq::ComPtr<IUnknown> second = owned;
        EXPECT_EQ(object.refs, 3u);
        zq::ComPtr<IUnknown> moved = std::move(second);
        EXPECT_EQ(object.refs, 3u);
        EXPECT_FALSE(second);
        zq::ComPtr<IUnknown> queried;
        EXPECT_EQ(owned.queryInterface(IID_IUnknown, queried), S_OK);
        EXPECT_EQ(object.refs, 4u);
        zq::ComPtr<IUnknown> missing;
        EXPECT_EQ(owned.queryInterface(IID_IDispatch, missing), E_NOINTERFACE);
    }
    EXPECT_EQ(object.refs, 1u);
    // detach() gives up the pointer without releasing it, so the reference taken by copy()
    // survives the temporary and the count stays at 2.
    IUnknown* raw = zq::ComPtr<IUnknown>::copy(&object).detach();
    EXPECT_EQ(object.refs, 2u);
    // attach() takes over that reference without adding one, and the temporary releases it at the
    // end of the statement.
    zq::ComPtr<IUnknown>::attach(raw);
    EXPECT_EQ(object.refs, 1u);
}

TEST(Owners, BstrVariantAndArrayFreeWhatTheyHold) {
    zq::Bstr text = zq::Bstr::fromText(OLESTR("owned"));
    EXPECT_EQ(text.length(), 5u);
    EXPECT_EQ(text.text(), std::basic_string<OLECHAR>(OLESTR("owned")));
    zq::Bstr taken = std::move(text);
    EXPECT_FALSE(text);
    EXPECT_TRUE(taken);

    Counted object;
    {
        zq::Variant v;
        v->vt = VT_UNKNOWN;
        v->punkVal = &object;
        // The variant releases its pointer when it is cleared, so it needs a reference of its own.
        // Without this the count would fall to 0 at the end of the block.
        object.AddRef();
        zq::Variant moved = std::move(v);
        // The source has to be emptied by the move, or both variants would release the same
        // reference.
        EXPECT_EQ(v->vt, VT_EMPTY);
        EXPECT_EQ(object.refs, 2u);
    }
    EXPECT_EQ(object.refs, 1u);

    zq::SafeArrayPtr array(SafeArrayCreateVector(VT_I4, 0, 3));
    {
        // The access object holds a lock on the array for as long as it lives, visible as cLocks
        // going from 0 to 1 and back.
        zq::SafeArrayAccess access(array.get());
        ASSERT_EQ(access.status(), S_OK);
        access.data<LONG>()[2] = 7;
        EXPECT_EQ(array.get()->cLocks, 1u);
    }
    EXPECT_EQ(array.get()->cLocks, 0u);
    EXPECT_EQ(static_cast<LONG*>(array.get()->pvData)[2], 7);
}

TEST(Owners, TaskMemoryIsFreedOnceOrHandedOut) {
    zq::TaskMemPtr block(CoTaskMemAlloc(16));
    ASSERT_TRUE(block);
    void* grown = CoTaskMemRealloc(block.get(), 64);
    ASSERT_NE(grown, nullptr);
    block.release();  // the old pointer is gone with the reallocation
    block.reset(grown);
    // Ownership leaves the block owner here; until the next reset() nothing else would free the
    // memory.
    void* handed = block.release();
    EXPECT_FALSE(block);
    block.reset(handed);  // freed when the owner goes; a second free would be caught by the sanitizer build
}

TEST(Owners, TaskMemStringTakesADisplayNameOut) {
    zq::TaskMemString text;
    LPOLESTR* slot = text.put();
    *slot = static_cast<LPOLESTR>(CoTaskMemAlloc(4 * sizeof(OLECHAR)));
    ASSERT_NE(*slot, nullptr);
    (*slot)[0] = 'a';
    (*slot)[1] = 0;
    EXPECT_TRUE(text);
    EXPECT_EQ(text.get()[0], 'a');
    text.put();  // the old text is freed before the slot is handed out again
    EXPECT_FALSE(text);
}

// Counts follow the bounds, whatever the lower bound; a dimension the array lacks has none.
TEST(Owners, SafeArrayElementCountPerDimension) {
    // Each bound is an element count and a lower bound. The first dimension runs from -1 to 1, so
    // 1 - (-1) + 1 gives 3; the second starts at 5 and has no elements, which is a valid count of
    // 0.
    SAFEARRAYBOUND bounds[2] = {{3, -1}, {0, 5}};
    zq::SafeArrayPtr psa(SafeArrayCreate(VT_I4, 2, bounds));
    ASSERT_TRUE(psa);
    struct Case {
        UINT dim;
        bool ok;
        LONG count;
    };
    // Dimensions are numbered from 1, so both 0 and 3 lie outside this array.
    for (Case c : {Case{1, true, 3}, Case{2, true, 0}, Case{3, false, 0}, Case{0, false, 0}}) {
        // A start value that no case expects shows that the 0 for the second dimension was really
        // written.
        LONG count = -7;
        EXPECT_EQ(zq::elementCount(psa.get(), c.dim, &count), c.ok) << c.dim;
        if (c.ok) {
            EXPECT_EQ(count, c.count) << c.dim;
        }
    }
}
