/*
 * Builds and frees COM objects whose calls are answered by Java, and holds the entry points that
 * such calls land in. A thunk is a block of task memory that starts with a shared vtable, so COM
 * callers can treat it as an IUnknown. The entry points settle marshaling and some interface
 * queries natively and pass the rest through the installed ProxyJavaSide table. That table must be
 * set first; until then counts are 0 and slot calls fail.
 */
#include <nativeinvoke/proxy_thunk.h>

#include <atomic>
#include <cstring>

extern "C" const void* const proxyVtbl[zq::bridge::kProxySlotCount];

namespace zq::bridge {

constexpr IID IID_IBraxoniaDetach = {0xCCBD71C6, 0x405E, 0x4A0F, {0x95, 0xF9, 0xF0, 0xE6, 0x79, 0xB2, 0x97, 0x2D}};

namespace {

// Fills in the tail common to the OLE interface ids: oleIid(0x00020400) is
// {00020400-0000-0000-C000-000000000046}, IDispatch.
constexpr IID oleIid(uint32_t data1) { return {data1, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}}; }

constexpr IID kIidMarshal = oleIid(0x00000003);
constexpr IID kIidConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr IID kIidConnectionPointContainer = {0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr IID kIidEnumConnections = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr IID kIidSupportErrorInfo = {0xDF0B3D60, 0x548F, 0x101B, {0x8E, 0x65, 0x08, 0x00, 0x2B, 0x2B, 0xD1, 0x19}};
constexpr IID kIidDispatch = oleIid(0x00020400);
constexpr IID kIidUnknown = oleIid(0x00000000);

// Asked by COM's marshaling and by containers; a Java object can answer none of them,
// and asking Java for each would cost a JVM round trip on every cross-apartment hand-over.
constexpr IID kRefusedAtOnce[] = {
    oleIid(0x0000001B),  // IIdentityUnmarshal
    oleIid(0x00000018),  // IStdMarshalInfo
    oleIid(0x00000019),  // IExternalConnection
    oleIid(0x00000008),
    {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}},  // IPersistStreamInit
    {0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}},  // IPersistPropertyBag
};

// Each entry point loads this once into a local, so the pointer it tested for null is the one it
// calls through.
std::atomic<const ProxyJavaSide*> javaSide{nullptr};

bool isRefusedAtOnce(REFIID riid) {
    for (const IID& refused : kRefusedAtOnce) {
        if (riid == refused) return true;
    }
    return false;
}

// COM requires the out pointer to be null when a query fails.
HRESULT noInterface(void** ppv) {
    *ppv = nullptr;
    return E_NOINTERFACE;
}

}  // namespace

void setProxyJavaSide(const ProxyJavaSide* side) { javaSide.store(side); }

const void* const* proxyThunkTable() { return proxyVtbl; }

ProxyThunk* createThunk(jobject proxy, REFIID iid) {
    auto* thunk = static_cast<ProxyThunk*>(CoTaskMemAlloc(sizeof(ProxyThunk)));
    if (thunk == nullptr) return nullptr;
    // CoTaskMemAlloc doesn't clear memory, and deleteThunk walks all of paramCache, so unused
    // entries must be null.
    std::memset(static_cast<void*>(thunk), 0, sizeof(ProxyThunk));
    thunk->table = proxyVtbl;
    thunk->proxy = proxy;
    thunk->iid = iid;
    thunk->isDispatch = iid == kIidDispatch ? 1 : 0;
    // The thunk is passed as the marshaler's outer object, so its table and proxy are filled in
    // beforehand. Failure is tolerated: queries for IMarshal are then refused and COM falls back
    // to its standard marshaling.
    if (FAILED(CoCreateFreeThreadedMarshaler(reinterpret_cast<IUnknown*>(thunk), &thunk->marshaler))) {
        thunk->marshaler = nullptr;
    }
    return thunk;
}

void destroyThunk(ProxyThunk* thunk) {
    if (thunk == nullptr) return;
    IUnknown* marshaler = thunk->marshaler;
    thunk->table = nullptr;
    thunk->proxy = nullptr;
    thunk->iid = GUID{};
    thunk->marshaler = nullptr;
    // The marshaler is aggregated with the thunk, so it is let go while the thunk's memory still
    // exists.
    if (marshaler != nullptr) marshaler->Release();
    CoTaskMemFree(thunk);
}

bool slotAnswersJavaResult(const ProxyThunk& thunk, int slot) {
    // IDispatch has seven slots, 0 to 6: three from IUnknown and four of its own, with Invoke
    // last. Slot 7 of such a thunk gets no Java result.
    if (thunk.isDispatch != 0 && slot <= 6) return true;
    return thunk.iid == kIidConnectionPoint || thunk.iid == kIidConnectionPointContainer ||
           thunk.iid == kIidEnumConnections || thunk.iid == kIidSupportErrorInfo;
}

}  // namespace zq::bridge

using zq::bridge::ProxyThunk;

extern "C" {

ULONG WINAPI proxyAddRef(ProxyThunk* thunk) {
    const auto* side = zq::bridge::javaSide.load();
    return side != nullptr ? side->addRef(thunk) : 0;
}

ULONG WINAPI proxyRelease(ProxyThunk* thunk) {
    const auto* side = zq::bridge::javaSide.load();
    return side != nullptr ? side->release(thunk) : 0;
}

HRESULT WINAPI proxyQueryInterface(ProxyThunk* thunk, REFIID riid, void** ppv) {
    using namespace zq::bridge;
    if (ppv == nullptr) return E_POINTER;
    // The free-threaded marshaler lets other apartments of this process use the thunk's pointer
    // directly, without a stub.
    if (riid == kIidMarshal) {
        if (thunk->marshaler != nullptr) return thunk->marshaler->QueryInterface(riid, ppv);
        return noInterface(ppv);
    }
    if (isRefusedAtOnce(riid)) return noInterface(ppv);
    // A connection point thunk answers for itself and IUnknown alone, without asking Java which
    // interfaces it has; only the AddRef goes there.
    if (thunk->iid == kIidConnectionPoint) {
        if (riid != kIidConnectionPoint && riid != kIidUnknown) return noInterface(ppv);
        proxyAddRef(thunk);
        *ppv = thunk;
        return S_OK;
    }
    const auto* side = javaSide.load();
    if (side == nullptr) return noInterface(ppv);
    if (riid == IID_IBraxoniaDetach) {
        // Counts as a successful query, so the caller owes a Release besides having triggered the
        // detach.
        proxyAddRef(thunk);
        *ppv = thunk;
        side->detachRequested();
        return S_OK;
    }
    *ppv = side->queryInterface(thunk, riid);
    return *ppv != nullptr ? S_OK : E_NOINTERFACE;
}

HRESULT WINAPI proxyVtblEntry(ProxyThunk* thunk, int slot, void** cursor) {
    using namespace zq::bridge;
    const auto* side = javaSide.load();
    if (side == nullptr) return E_UNEXPECTED;
    int64_t result = 0;
    HRESULT failure = E_UNEXPECTED;
    // An escaping exception decides the outcome on every road, the built-in IDispatch
    // one included: its zero result must not pass for S_OK.
    if (!side->invokeSlot(thunk, slot, cursor, &result, &failure)) return failure;
    // For an IDispatch thunk, a Java result of 0x80020006 from slot 5 reaches the caller as
    // DISP_E_UNKNOWNNAME. For interfaces not listed in slotAnswersJavaResult the number is dropped
    // and S_OK returned, so only an exception can report failure.
    if (slotAnswersJavaResult(*thunk, slot)) return static_cast<HRESULT>(static_cast<uint32_t>(result));
    return S_OK;
}

}  // extern "C"
