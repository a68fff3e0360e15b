// The thunk without a JVM: a recording Java side stands in for NativeObjectProxy, and
// calls go through the shared table exactly as a COM client makes them.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <nativeinvoke/proxy_thunk.h>
#include <nativeinvoke/thunk_arguments.h>

#ifdef _WIN32
#include <winnt.h>
#else
#include <unwind.h>
#endif

using zq::bridge::ProxyThunk;

namespace {

constexpr IID kIidCustom = {0x5A1B2C3D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
// Differs from kIidCustom in the last byte alone, 0x67 against 0x66, so a comparison that stops
// short of the full 16 bytes would take one for the other.
constexpr IID kIidOther = {0x5A1B2C3D, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x67}};
constexpr IID kIidDispatch = {0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIidMarshal = {0x00000003, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr IID kIidConnectionPoint = {0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr IID kIidEnumConnections = {0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
constexpr CLSID kInProcFreeMarshaler = {0x0000033A, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// One argument as the reader saw it: the kind it was read as and its bits.
struct SeenArg {
    // Keeping the kind beside the bits lets the comparison notice an argument read from the wrong
    // sort of register even when the bits happen to agree.
    char kind;  // 'w' word, 'd' double, 'f' float
    uint64_t bits;
    bool operator==(const SeenArg&) const = default;
};

// GoogleTest picks this up when an EXPECT_EQ on SeenArg fails; an integer argument 42 prints as
// w:2a.
void PrintTo(const SeenArg& a, std::ostream* os) { *os << a.kind << ":" << std::hex << a.bits; }

// What the Java side stand-in records and answers.
struct FakeJava {
    // Starts at 1 for the reference a new thunk is born with, so the first AddRef answers 2.
    ULONG refs = 1;
    int addRefs = 0;
    int releases = 0;
    int detaches = 0;
    std::vector<IID> asked;
    void* answer = nullptr;  // what queryInterface hands back (counted by the test)

    // Must match the arguments of the call in order and kind, because the reader walks forward and
    // cannot tell by itself what the next argument is.
    std::string script;  // kinds to read, one per argument
    std::vector<SeenArg> seen;
    int slot = -1;
    ProxyThunk* thunk = nullptr;
    bool throws = false;
    HRESULT thrown = S_OK;
    int64_t result = 0;
    // A plain function pointer, run while the thunk's entry is still on the stack. It cannot carry
    // state, so whatever it collects has to go into a global.
    void (*during)() = nullptr;
};
FakeJava java;

// The table takes plain function pointers, so the lambdas capture nothing and share the global
// java object instead. SetUp and the result test reset that object; counters would otherwise carry
// over.
const zq::bridge::ProxyJavaSide fakeSide = {
    [](ProxyThunk*) -> ULONG {
        ++java.addRefs;
        return ++java.refs;
    },
    [](ProxyThunk*) -> ULONG {
        ++java.releases;
        return --java.refs;
    },
    [](ProxyThunk*, REFIID riid) -> void* {
        // Records the question and returns the prepared answer without counting it. A test that
        // gets a pointer this way therefore has no reference to give back.
        java.asked.push_back(riid);
        return java.answer;
    },
    [] { ++java.detaches; },
    [](ProxyThunk* thunk, int slot, void** cursor, int64_t* result, HRESULT* failure) -> bool {
        java.thunk = thunk;
        java.slot = slot;
        zq::bridge::ThunkArgumentReader reader(cursor);
        for (char kind : java.script) {
            SeenArg arg{kind, 0};
            if (kind == 'd') {
                double d = reader.nextDouble();
                std::memcpy(&arg.bits, &d, sizeof d);
            } else if (kind == 'f') {
                float f = reader.nextFloat();
                std::memcpy(&arg.bits, &f, sizeof f);
            } else {
                arg.bits = reader.nextWord();
            }
            java.seen.push_back(arg);
        }
        if (java.during != nullptr) java.during();
        *result = java.result;
        *failure = java.thrown;
        // False tells the thunk that Java threw, and only then does *failure matter; both outputs
        // are filled in either way so that a test can show which of them is used.
        return !java.throws;
    },
};

template <typename T>
SeenArg expected(T value) {
    // Bits start at zero and only sizeof value bytes are copied, so narrow values are not
    // sign-extended: int16_t{-300} becomes 0xFED4, and 2.5f becomes 0x40200000.
    SeenArg arg{'w', 0};
    if constexpr (std::is_same_v<T, double>) {
        arg.kind = 'd';
    } else if constexpr (std::is_same_v<T, float>) {
        arg.kind = 'f';
    }
    std::memcpy(&arg.bits, &value, sizeof value);
    return arg;
}

// Narrow integers arrive with undefined upper bits in their register or stack slot.
template <typename T>
uint64_t significantBits() {
    // Gives 0xFF, 0xFFFF and 0xFFFFFFFF for one, two and four bytes. Eight bytes are handled apart
    // because shifting a 64-bit value by 64 is undefined.
    return sizeof(T) >= 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * sizeof(T))) - 1;
}

template <typename... Args>
HRESULT callSlot(ProxyThunk* thunk, int slot, Args... args) {
    using Fn = HRESULT(STDMETHODCALLTYPE*)(ProxyThunk*, Args...);
    // The cast gives the slot an exact, non-variadic prototype. A float therefore travels as a
    // float rather than being promoted to double, and narrow integers keep their declared width,
    // as in a real client's call.
    auto fn = reinterpret_cast<Fn>(const_cast<void*>(thunk->table[slot]));
    return fn(thunk, args...);
}

class ProxyThunkTest : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        java = FakeJava{};
        // Set after java has been reset, so the first call through a thunk meets clean counters.
        zq::bridge::setProxyJavaSide(&fakeSide);
    }
    void TearDown() override {
        // Thunks hold a COM marshaler, so they are destroyed while COM is still initialised on
        // this thread.
        for (ProxyThunk* t : made_) zq::bridge::destroyThunk(t);
        CoUninitialize();
    }
    ProxyThunk* make(REFIID iid) {
        ProxyThunk* t = zq::bridge::createThunk(nullptr, iid);
        // Every thunk is remembered for TearDown, which destroys it whatever its count says; the
        // tests may therefore leave references unreleased.
        made_.push_back(t);
        return t;
    }

    // Calls `slot` with `args` and checks that the reader saw each one where it was put.
    template <typename... Args>
    void expectArguments(int slot, Args... args) {
        ProxyThunk* thunk = make(kIidCustom);
        java.script = {expected(args).kind...};
        java.seen.clear();
        EXPECT_EQ(callSlot(thunk, slot, args...), S_OK);
        EXPECT_EQ(java.thunk, thunk);
        EXPECT_EQ(java.slot, slot);
        std::vector<SeenArg> want = {expected(args)...};
        std::vector<uint64_t> masks = {significantBits<Args>()...};
        // A fatal assertion, because the loop below indexes seen by the size of want.
        ASSERT_EQ(java.seen.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            SeenArg got = java.seen[i];
            // Only the received side needs masking, as expected leaves its upper bits zero. If
            // int16_t{-300} arrives as 0xFFFFFED4, the mask 0xFFFF reduces it to 0xFED4.
            got.bits &= masks[i];
            EXPECT_EQ(got, want[i]) << "argument " << (i + 1) << " of " << want.size();
        }
    }

    std::vector<ProxyThunk*> made_;
};

TEST_F(ProxyThunkTest, ThunkLayoutAndTable) {
    ProxyThunk* thunk = make(kIidDispatch);
    EXPECT_EQ(thunk->table, zq::bridge::proxyThunkTable());
    EXPECT_EQ(thunk->isDispatch, 1);
    EXPECT_EQ(make(kIidCustom)->isDispatch, 0);
    EXPECT_EQ(thunk->iid, kIidDispatch);
    EXPECT_NE(thunk->marshaler, nullptr);
    for (jobject entry : thunk->paramCache) EXPECT_EQ(entry, nullptr);
    const void* const* table = zq::bridge::proxyThunkTable();
    EXPECT_EQ(table[0], reinterpret_cast<const void*>(&proxyQueryInterface));
    EXPECT_EQ(table[1], reinterpret_cast<const void*>(&proxyAddRef));
    EXPECT_EQ(table[2], reinterpret_cast<const void*>(&proxyRelease));
    for (int k = 3; k < zq::bridge::kProxySlotCount; ++k) {
        ASSERT_NE(table[k], nullptr) << k;
        if (k > 3) {
            // Comparing neighbours catches an entry repeated in a row; that each one reports the
            // right number is checked by EverySlotPassesItsOwnNumber.
            ASSERT_NE(table[k], table[k - 1]) << k;
        }
    }
}

TEST_F(ProxyThunkTest, EverySlotPassesItsOwnNumber) {
    ProxyThunk* thunk = make(kIidCustom);
    for (int k = 3; k < zq::bridge::kProxySlotCount; ++k) {
        // Reset to a value no slot has, so an entry that returns S_OK without reaching the Java
        // side is caught.
        java.slot = -1;
        ASSERT_EQ(callSlot(thunk, k), S_OK);
        ASSERT_EQ(java.slot, k);
        ASSERT_EQ(java.thunk, thunk);
    }
}

TEST_F(ProxyThunkTest, IntegerArgumentsInRegistersAndOnTheStack) {
    expectArguments(3);
    expectArguments(4, int64_t{0x1122334455667788});
    expectArguments(5, int64_t{-1}, int64_t{2});
    expectArguments(6, int64_t{1}, int64_t{2}, int64_t{3});
    // In the Windows x64 convention four arguments go in registers and the thunk pointer is the
    // first of them, so with three integers the registers are full and the fourth, here, is the
    // first on the stack.
    expectArguments(7, int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4});
    expectArguments(8, int64_t{1}, int64_t{2}, int64_t{3}, int64_t{4}, int64_t{5});
    // Mixes widths and signs in registers and on the stack, where the upper bits of a narrow value
    // cannot be relied on; this is the case the masks are for.
    expectArguments(9, int32_t{-7}, int16_t{-300}, int8_t{-5}, uint32_t{0xFFFFFFFE}, int16_t{12}, int8_t{99});
    expectArguments(999, int64_t{11}, int64_t{12}, int64_t{13}, int64_t{14}, int64_t{15}, int64_t{16},
                    int64_t{17});
    int target = 0;
    expectArguments(500, &target, static_cast<void*>(nullptr), int32_t{0x7FFFFFFF}, &target);
}

TEST_F(ProxyThunkTest, FloatingPointArgumentsInEveryPosition) {
    expectArguments(3, 1.5);
    expectArguments(3, 2.5f);
    // In the Windows x64 convention the position, not the count of floating-point arguments, picks
    // the register: -3.25 is third after the thunk pointer and 7, so it travels in XMM2, not XMM0.
    expectArguments(3, int64_t{7}, -3.25);
    expectArguments(3, int64_t{7}, int64_t{8}, 1e300);
    expectArguments(3, 1.0, 2.0f, 3.0);
    expectArguments(3, 0.5f, int64_t{1}, 0.25f, 6.5, 7.5f, int64_t{-9}, 8.75);
    expectArguments(3, int32_t{1}, 2.0, int32_t{3}, 4.0f, int32_t{5}, 6.0, int32_t{7}, 8.0f);
}

TEST_F(ProxyThunkTest, FirstAndLastEntryDifferOnlyInTheSlot) {
    for (int slot : {3, 999}) {
        expectArguments(slot, 42.0, int64_t{-2}, 0.125f, int64_t{4}, 5.5);
    }
}

struct ResultCase {
    const char* name;
    const IID* iid;
    int slot;
    bool throws;
    HRESULT thrown;
    int64_t javaResult;
    HRESULT want;
};

// Runs each kind of thunk through both outcomes. For custom interfaces a normal return is S_OK
// whatever Java answered; for the built-in interfaces the low 32 bits of the answer are the
// HRESULT. The IDispatch case with 0x7FFFFFFF in the upper half still yields 0x80020003, while
// slot 7, just past IDispatch's own slots 3 to 6, is back to S_OK.
TEST_F(ProxyThunkTest, ResultOfTheJavaSide) {
    const ResultCase cases[] = {
        {"custom method, result ignored", &kIidCustom, 7, false, S_OK, 77, S_OK},
        {"custom method, failure-looking result ignored", &kIidCustom, 3, false, S_OK,
         static_cast<int32_t>(0x80004005), S_OK},
        {"AutomationException code", &kIidCustom, 9, true, E_INVALIDARG, 0, E_INVALIDARG},
        {"other exception", &kIidCustom, 9, true, E_UNEXPECTED, 0, E_UNEXPECTED},
        {"built-in IDispatch answers its HRESULT", &kIidDispatch, 5, false, S_OK,
         int64_t{0x7FFFFFFF00000000} | 0x80020003u, DISP_E_MEMBERNOTFOUND},
        {"IDispatch method past the built-ins", &kIidDispatch, 7, false, S_OK, 0x80020003u, S_OK},
        // An exception on the built-in IDispatch road must not pass for S_OK.
        {"built-in IDispatch exception", &kIidDispatch, 6, true, DISP_E_EXCEPTION, 0, DISP_E_EXCEPTION},
        {"connection point answers its HRESULT", &kIidConnectionPoint, 8, false, S_OK, 1, S_FALSE},
        {"connection enumerator answers its HRESULT", &kIidEnumConnections, 3, false, S_OK, 0x80004001u,
         E_NOTIMPL},
    };
    for (const ResultCase& c : cases) {
        // A fresh state for each case, so that throws and thrown from an exception case do not
        // leak into the next one.
        java = FakeJava{};
        java.throws = c.throws;
        java.thrown = c.thrown;
        java.result = c.javaResult;
        EXPECT_EQ(callSlot(make(*c.iid), c.slot, int64_t{1}), c.want) << c.name;
    }
}

TEST_F(ProxyThunkTest, AddRefAndReleaseAreCountedByJava) {
    auto* unknown = reinterpret_cast<IUnknown*>(make(kIidCustom));
    EXPECT_EQ(unknown->AddRef(), 2u);
    EXPECT_EQ(unknown->AddRef(), 3u);
    EXPECT_EQ(unknown->Release(), 2u);
    EXPECT_EQ(java.addRefs, 2);
    EXPECT_EQ(java.releases, 1);
}

TEST_F(ProxyThunkTest, QueryInterfaceRefusesMarshalingQuestionsWithoutAskingJava) {
    const IID refused[] = {
        {0x0000001B, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
        {0x00000018, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
        {0x00000019, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
        {0x00000008, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}},
        {0x7FD52380, 0x4E07, 0x101B, {0xAE, 0x2D, 0x08, 0x00, 0x2B, 0x2E, 0xC7, 0x13}},
        {0x37D84F60, 0x42CB, 0x11CE, {0x81, 0x35, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}},
    };
    auto* unknown = reinterpret_cast<IUnknown*>(make(kIidCustom));
    for (const IID& iid : refused) {
        // Starts as a non-null marker, so the null check afterwards proves that the refusal itself
        // cleared the output, as COM requires of a failed query.
        void* out = reinterpret_cast<void*>(1);
        EXPECT_EQ(unknown->QueryInterface(iid, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_TRUE(java.asked.empty());
    EXPECT_EQ(java.addRefs, 0);
}

TEST_F(ProxyThunkTest, QueryInterfaceForIMarshalGivesTheAggregatedMarshaler) {
    ProxyThunk* thunk = make(kIidCustom);
    auto* unknown = reinterpret_cast<IUnknown*>(thunk);
    IMarshal* marshal = nullptr;
    ASSERT_EQ(unknown->QueryInterface(kIidMarshal, reinterpret_cast<void**>(&marshal)), S_OK);
    ASSERT_NE(marshal, nullptr);
    // The marshaler is a separate object with its own IMarshal table, yet it counts on the thunk,
    // which the single AddRef below shows.
    EXPECT_NE(static_cast<void*>(marshal), static_cast<void*>(thunk));
    EXPECT_TRUE(java.asked.empty());
    EXPECT_EQ(java.addRefs, 1);  // the marshaler counts on its outer object

    CLSID unmarshaler{};
    EXPECT_EQ(marshal->GetUnmarshalClass(kIidCustom, thunk, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL, &unmarshaler),
              S_OK);
    EXPECT_EQ(unmarshaler, kInProcFreeMarshaler);

    // Its IUnknown is the thunk's: identity goes through the outer object.
    java.answer = thunk;
    IUnknown* identity = nullptr;
    ASSERT_EQ(marshal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(static_cast<void*>(identity), static_cast<void*>(thunk));
    ASSERT_EQ(java.asked.size(), 1u);
    EXPECT_EQ(java.asked[0], IID_IUnknown);
    marshal->Release();
    EXPECT_EQ(java.releases, 1);
}

TEST_F(ProxyThunkTest, QueryInterfaceWithoutMarshalerRefusesIMarshal) {
    ProxyThunk* thunk = make(kIidCustom);
    thunk->marshaler->Release();
    // Cleared by hand after the release, so that no dangling pointer is left for the query below
    // or for destroyThunk in TearDown.
    thunk->marshaler = nullptr;
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(reinterpret_cast<IUnknown*>(thunk)->QueryInterface(kIidMarshal, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(java.asked.empty());
}

TEST_F(ProxyThunkTest, ConnectionPointThunkAnswersOnlyItselfWithoutAskingJava) {
    ProxyThunk* thunk = make(kIidConnectionPoint);
    auto* unknown = reinterpret_cast<IUnknown*>(thunk);
    void* out = nullptr;
    EXPECT_EQ(unknown->QueryInterface(kIidConnectionPoint, &out), S_OK);
    EXPECT_EQ(out, thunk);
    EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, &out), S_OK);
    EXPECT_EQ(out, thunk);
    // One for each of the two successful queries; the refused one that follows adds none.
    EXPECT_EQ(java.addRefs, 2);
    EXPECT_EQ(unknown->QueryInterface(kIidDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(java.asked.empty());
}

TEST_F(ProxyThunkTest, QueryInterfaceForTheDetachInterface) {
    ProxyThunk* thunk = make(kIidCustom);
    void* out = nullptr;
    EXPECT_EQ(reinterpret_cast<IUnknown*>(thunk)->QueryInterface(zq::bridge::IID_IBraxoniaDetach, &out), S_OK);
    EXPECT_EQ(out, thunk);
    EXPECT_EQ(java.addRefs, 1);
    // The query is itself the detach signal: asking for this interface calls the Java side's
    // detach once, besides returning a counted thunk pointer.
    EXPECT_EQ(java.detaches, 1);
    EXPECT_TRUE(java.asked.empty());
}

TEST_F(ProxyThunkTest, OtherInterfacesAreAskedOfJava) {
    ProxyThunk* thunk = make(kIidCustom);
    auto* unknown = reinterpret_cast<IUnknown*>(thunk);
    int answer = 0;
    // Any address will do, since the thunk has only to pass it through; it is not dereferenced or
    // counted here.
    java.answer = &answer;
    void* out = nullptr;
    EXPECT_EQ(unknown->QueryInterface(kIidOther, &out), S_OK);
    EXPECT_EQ(out, &answer);
    java.answer = nullptr;
    EXPECT_EQ(unknown->QueryInterface(kIidDispatch, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(java.asked.size(), 2u);
    EXPECT_EQ(java.asked[0], kIidOther);
    EXPECT_EQ(java.asked[1], kIidDispatch);
    EXPECT_EQ(java.addRefs, 0);  // the Java side counts what it hands out
}

// The unwinder gets from the Java side back to the caller through an entry: CFI in the
// Linux build, SEH unwind data in the Windows build.
std::vector<void*> frames;

void captureFrames() {
    frames.clear();
#ifdef _WIN32
    void* got[64];
    // Both variants stop at 64 frames, which is ample for reaching the test function from here;
    // the test looks for one return address and not for a complete stack.
    USHORT n = RtlCaptureStackBackTrace(0, 64, got, nullptr);
    frames.assign(got, got + n);
#else
    _Unwind_Backtrace(
        [](_Unwind_Context* context, void*) {
            frames.push_back(reinterpret_cast<void*>(_Unwind_GetIP(context)));
            return frames.size() < 64 ? _URC_NO_REASON : _URC_END_OF_STACK;
        },
        nullptr);
#endif
}

// noinline keeps a frame of its own for this function, which the test looks for by address. The
// mixed arguments make the call use both integer and floating-point registers as well as the
// stack.
__attribute__((noinline)) HRESULT callerOfTheEntry(ProxyThunk* thunk) {
    HRESULT hr = callSlot(thunk, 42, 1.0, int64_t{2}, int64_t{3}, int64_t{4}, int64_t{5});
    asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
    return hr;
}

TEST_F(ProxyThunkTest, UnwindingPassesThroughTheEntry) {
    java.during = captureFrames;
    ASSERT_EQ(callerOfTheEntry(make(kIidCustom)), S_OK);
    auto begin = reinterpret_cast<uintptr_t>(&callerOfTheEntry);
    bool reachedCaller = false;
    for (void* ip : frames) {
        auto at = reinterpret_cast<uintptr_t>(ip);
        // A return address lies after the call instruction, hence strictly above begin. The 256
        // bytes are a generous bound for so small a function, whose real end is not available in
        // C++.
        if (at > begin && at < begin + 256) reachedCaller = true;
    }
    EXPECT_TRUE(reachedCaller) << frames.size() << " frames";
}

}  // namespace
