// The connection-point declarations: the same layout, identifiers and table order from the
// system's header (Windows build) and from ours (Linux build); native objects for Java
// objects answer these interfaces by slot number.
#include <gtest/gtest.h>
#include <windows.h>
#include <olectl.h>

#include <cstddef>

namespace {

TEST(ConnectionPoints, ConnectDataHasTheX64Layout) {
    EXPECT_EQ(sizeof(CONNECTDATA), 16u);
    EXPECT_EQ(offsetof(CONNECTDATA, pUnk), 0u);
    EXPECT_EQ(offsetof(CONNECTDATA, dwCookie), 8u);
}

TEST(ConnectionPoints, IdentifiersHaveTheRegisteredValues) {
    const IID family = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
    struct Row {
        const IID& iid;
        unsigned long first;
    } rows[] = {
        {IID_IConnectionPointContainer, 0xB196B284},
        {IID_IEnumConnectionPoints, 0xB196B285},
        {IID_IConnectionPoint, 0xB196B286},
        {IID_IEnumConnections, 0xB196B287},
    };
    for (const Row& r : rows) {
        IID expected = family;
        expected.Data1 = r.first;
        EXPECT_TRUE(IsEqualGUID(r.iid, expected)) << std::hex << r.first;
    }
}

// Each method records its table slot; a call through entry n must reach method n.
int reached = -1;

struct Point final : IConnectionPoint {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return reach(0); }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(reach(1)); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(reach(2)); }
    STDMETHODIMP GetConnectionInterface(IID*) override { return reach(3); }
    STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer**) override { return reach(4); }
    STDMETHODIMP Advise(IUnknown*, DWORD*) override { return reach(5); }
    STDMETHODIMP Unadvise(DWORD) override { return reach(6); }
    STDMETHODIMP EnumConnections(IEnumConnections**) override { return reach(7); }
    static HRESULT reach(int slot) {
        reached = slot;
        return S_OK;
    }
};

struct Enumerator final : IEnumConnections {
    STDMETHODIMP QueryInterface(REFIID, void**) override { return S_OK; }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP Next(ULONG, CONNECTDATA*, ULONG*) override { return Point::reach(3); }
    STDMETHODIMP Skip(ULONG) override { return Point::reach(4); }
    STDMETHODIMP Reset() override { return Point::reach(5); }
    STDMETHODIMP Clone(IEnumConnections**) override { return Point::reach(6); }
};

template <typename T>
void expectSlots(T& object, int from, int to) {
    using Entry = HRESULT(STDMETHODCALLTYPE*)(void*, void*, void*, void*);
    auto table = *reinterpret_cast<Entry* const*>(&object);
    // Itanium-style tables (mingw and Linux alike) put no destructor entry here: the
    // classes declare none.
    for (int slot = from; slot <= to; ++slot) {
        reached = -1;
        table[slot](&object, nullptr, nullptr, nullptr);
        EXPECT_EQ(reached, slot);
    }
}

TEST(ConnectionPoints, TableEntriesAreInTheSystemOrder) {
    Point point;
    expectSlots(point, 3, 7);
    Enumerator enumerator;
    expectSlots(enumerator, 3, 6);
}

}  // namespace
