// The hand-written virtual-table call against a table of methods: every argument kind in
// every register position and on the stack, 0 to 9 arguments (odd and even pushes), copies
// of DECIMAL and VARIANT, refused kinds, exceptions escaping the method (in the Windows
// build also software exceptions, and faults that must pass by). Each method
// checks its arguments (values distinct per position, so a swap shows) and that the stack
// was 16-byte aligned at the call.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "java_to_com/vtbl_slot.h"

using nativeinvoke::callVtblSlot;
using nativeinvoke::invokeVtblSlot;

namespace {

// What a method received, for the assertions.
struct Received {
    bool called = false;
    bool aligned = false;
    bool rightObject = false;
    std::vector<std::string> wrong;  // positions whose value differed
};
Received received;
IUnknown* const kObject = reinterpret_cast<IUnknown*>(static_cast<uintptr_t>(0x5EED0000));

// The value of position i for each argument type, and its VARTYPE.
template <typename T>
struct Arg;
template <>
struct Arg<int32_t> {
    static constexpr VARTYPE vt = VT_I4;
    static int32_t make(int i) { return -1000 - i; }
};
template <>
struct Arg<uint32_t> {
    static constexpr VARTYPE vt = VT_UI4;
    static uint32_t make(int i) { return 0xF0000000u + static_cast<uint32_t>(i); }
};
template <>
struct Arg<int16_t> {
    static constexpr VARTYPE vt = VT_I2;
    static int16_t make(int i) { return static_cast<int16_t>(-300 - i); }
};
template <>
struct Arg<float> {
    static constexpr VARTYPE vt = VT_R4;
    static float make(int i) { return 0.25f + static_cast<float>(i); }
};
template <>
struct Arg<double> {
    static constexpr VARTYPE vt = VT_R8;
    static double make(int i) { return -1.5 - i * 1e10; }
};
template <>
struct Arg<int64_t> {
    static constexpr VARTYPE vt = VT_I8;
    static int64_t make(int i) { return (int64_t{1} << 40) * (i + 1) + i; }
};
template <>
struct Arg<const wchar_t*> {
    static constexpr VARTYPE vt = VT_BSTR;
    static const wchar_t* make(int i) {
        static const wchar_t* texts[] = {L"t0", L"t1", L"t2", L"t3", L"t4", L"t5", L"t6", L"t7", L"t8", L"t9"};
        return texts[i];
    }
};
// By copy: the method receives the address of a copy, never the caller's own bytes.
template <>
struct Arg<const DECIMAL*> {
    static constexpr VARTYPE vt = VT_DECIMAL;
    static DECIMAL make(int i) {
        DECIMAL d{};
        d.scale = static_cast<BYTE>(i);
        d.Hi32 = 0xABCD0000u + static_cast<ULONG>(i);
        d.Lo64 = 0x1122334455667788ull + static_cast<ULONGLONG>(i);
        return d;
    }
};
template <>
struct Arg<const VARIANT*> {
    static constexpr VARTYPE vt = VT_VARIANT;
    static VARIANT make(int i) {
        VARIANT v{};
        v.vt = VT_I8;
        v.llVal = 0x0102030405060708ll * (i + 1);
        return v;
    }
};

// The caller's own bytes of each copied argument, to tell a copy from the original.
std::vector<const void*> originals;

template <typename T>
bool same(T got, int i) {
    return got == Arg<T>::make(i);
}
template <typename T>
bool sameCopy(const T* got, int i) {
    T want = Arg<const T*>::make(i);
    return got != nullptr && got != originals[static_cast<size_t>(i)] && std::memcmp(got, &want, sizeof want) == 0;
}
template <>
bool same<const DECIMAL*>(const DECIMAL* got, int i) {
    return sameCopy(got, i);
}
template <>
bool same<const VARIANT*>(const VARIANT* got, int i) {
    return sameCopy(got, i);
}

// The method of one signature, and its call through callVtblSlot with arguments made
// position by position.
template <typename... A>
struct Method {
    static HRESULT WINAPI entry(IUnknown* self, A... args) {
        // The call instruction pushed the return address: the frame's canonical address is
        // the stack pointer just before it.
        received.aligned = reinterpret_cast<uintptr_t>(__builtin_dwarf_cfa()) % 16 == 0;
        received.called = true;
        received.rightObject = self == kObject;
        int i = 0;
        ((same<A>(args, i) ? void() : received.wrong.push_back(std::to_string(i)), ++i), ...);
        return static_cast<HRESULT>(0x00C0FFEE);
    }

    // Storage for each argument: 24 bytes, zeroed, so that every kind loads from it.
    struct Cell {
        alignas(16) unsigned char bytes[sizeof(VARIANT)] = {};
    };

    template <typename T>
    static void fill(Cell& cell, int i) {
        auto value = Arg<T>::make(i);
        static_assert(sizeof value <= sizeof cell.bytes);
        std::memcpy(cell.bytes, &value, sizeof value);
    }

    static HRESULT run() {
        received = {};
        constexpr size_t n = sizeof...(A);
        std::vector<Cell> cells(n + 1);
        std::vector<void*> pointers(n + 1);
        std::vector<int> vartypes{Arg<A>::vt..., VT_VOID};
        originals.assign(n + 1, nullptr);
        int i = 0;
        ((fill<A>(cells[static_cast<size_t>(i)], i), ++i), ...);
        for (size_t k = 0; k <= n; ++k) {
            pointers[k] = cells[k].bytes;
            originals[k] = cells[k].bytes;
        }
        return invokeVtblSlot(reinterpret_cast<void*>(&entry), kObject, static_cast<int>(n + 1), vartypes.data(),
                              pointers.data());
    }
};

using D = const DECIMAL*;
using V = const VARIANT*;
using S = const wchar_t*;

struct Row {
    const char* name;
    HRESULT (*run)();
};

const Row kRows[] = {
    {"no arguments", Method<>::run},
    {"one int", Method<int32_t>::run},
    {"one short", Method<int16_t>::run},
    {"long, double, BSTR, long, double: two pushes", Method<int32_t, double, S, int32_t, double>::run},
    {"exactly three arguments", Method<int64_t, float, uint32_t>::run},
    {"float in positions 1 to 3 and on the stack", Method<float, float, float, float, float>::run},
    {"double in positions 1 to 3 and on the stack", Method<double, double, double, double, double>::run},
    {"64-bit values everywhere", Method<int64_t, int64_t, int64_t, int64_t>::run},
    {"DECIMAL and VARIANT copies in registers and on the stack", Method<D, V, D, V, D, V>::run},
    {"copies mixed with plain values", Method<int32_t, D, double, V, float, int16_t>::run},
    {"four arguments: one push", Method<int32_t, int32_t, int32_t, int32_t>::run},
    {"six arguments: three pushes", Method<double, int32_t, S, float, int64_t, V>::run},
    {"seven arguments: four pushes", Method<S, S, S, S, S, S, S>::run},
    {"eight arguments: five pushes", Method<int16_t, uint32_t, float, double, D, int64_t, S, int32_t>::run},
    {"nine arguments: six pushes", Method<float, double, int32_t, float, double, int32_t, V, D, S>::run},
    {"every kind on the stack", Method<int32_t, int32_t, int32_t, int32_t, float, int64_t, double, D, V>::run},
};

class VtblSlot : public ::testing::TestWithParam<Row> {};

TEST_P(VtblSlot, MethodReceivesEveryArgumentAligned) {
    HRESULT hr = GetParam().run();
    EXPECT_EQ(hr, static_cast<HRESULT>(0x00C0FFEE));
    EXPECT_TRUE(received.called);
    EXPECT_TRUE(received.rightObject);
    EXPECT_TRUE(received.aligned) << "stack not 16-byte aligned at the call";
    std::string wrong;
    for (const auto& w : received.wrong) wrong += w + " ";
    EXPECT_EQ(wrong, "") << "positions with a wrong value";
}

INSTANTIATE_TEST_SUITE_P(Table, VtblSlot, ::testing::ValuesIn(kRows), [](const auto& info) {
    return "row" + std::to_string(info.index);
});

HRESULT WINAPI mustNotRun(IUnknown*) {
    received.called = true;
    return S_OK;
}

TEST(VtblSlotRefusals, KindsAndTypesWithoutACallAreRefused) {
    int value = 7;
    void* pointers[] = {&value, &value};
    const int badKinds[] = {1, 7};
    received = {};
    EXPECT_EQ(callVtblSlot(reinterpret_cast<void*>(&mustNotRun), kObject, 2, badKinds, pointers, nullptr), 1726u);
    const int vartypes[][2] = {{VT_I4, VT_EMPTY}, {VT_NULL, VT_VOID}, {VT_I4, 0x7F}, {VT_FILETIME, VT_VOID}};
    for (const auto& types : vartypes) {
        EXPECT_EQ(invokeVtblSlot(reinterpret_cast<void*>(&mustNotRun), kObject, 2, types, pointers), 1726);
    }
    EXPECT_FALSE(received.called);
}

// A kind 0 ends the arguments: nothing after it is loaded, so the method sees two.
TEST(VtblSlotRefusals, EndKindStopsTheArguments) {
    received = {};
    int32_t a = Arg<int32_t>::make(0), b = Arg<int32_t>::make(1), junk = 99;
    void* pointers[] = {&a, &b, &junk, &junk, &junk};
    const int kinds[] = {1, 1, 0, 7, 7};
    originals.assign(5, nullptr);
    EXPECT_EQ(callVtblSlot(reinterpret_cast<void*>(&Method<int32_t, int32_t>::entry), kObject, 5, kinds, pointers,
                           nullptr),
              0x00C0FFEEu);
    EXPECT_TRUE(received.aligned);
    EXPECT_TRUE(received.wrong.empty());
}

// By reference: the argument is the address the caller placed in the cell.
HRESULT WINAPI readThroughPointer(IUnknown*, int32_t* p, int16_t* s) {
    received.called = true;
    received.aligned = reinterpret_cast<uintptr_t>(__builtin_dwarf_cfa()) % 16 == 0;
    if (*p != 42 || *s != -5) received.wrong.push_back("value");
    *p = 43;
    return S_OK;
}

TEST(VtblSlotByReference, PointerCellsPassTheAddress) {
    received = {};
    int32_t value = 42;
    int16_t small = -5;
    void* cells[] = {&value, &small};
    void* pointers[] = {&cells[0], &cells[1], nullptr};
    const int vartypes[] = {VT_I4 | VT_BYREF, VT_I2 | VT_BYREF, VT_VOID};
    EXPECT_EQ(invokeVtblSlot(reinterpret_cast<void*>(&readThroughPointer), kObject, 3, vartypes, pointers), S_OK);
    EXPECT_TRUE(received.aligned);
    EXPECT_TRUE(received.wrong.empty());
    EXPECT_EQ(value, 43);
}

// A C++ exception thrown by the method is unwound through the hand-written frame.
HRESULT WINAPI throwing(IUnknown*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    throw std::runtime_error("from the method");
}

TEST(VtblSlotExceptions, ThrownByTheMethodBecomesDispException) {
    int32_t v = 1;
    void* pointers[] = {&v, &v, &v, &v, &v, nullptr};
    const int vartypes[] = {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_VOID};
    bool raised = false;
    EXPECT_EQ(invokeVtblSlot(reinterpret_cast<void*>(&throwing), kObject, 6, vartypes, pointers, &raised),
              DISP_E_EXCEPTION);
    EXPECT_TRUE(raised);
    // The frame was restored: a call after it works.
    EXPECT_EQ(Method<int32_t>::run(), static_cast<HRESULT>(0x00C0FFEE));
}

#if defined(_WIN32)

// Software exceptions raised by the method (the code and flags of the method's
// RaiseException): each becomes DISP_E_EXCEPTION, and the calls after it work, each
// reporting its own outcome.
DWORD raisedCode = 0, raisedFlags = 0;
HRESULT WINAPI raising(IUnknown*, int32_t, int32_t, int32_t, int32_t, int32_t) {
    RaiseException(raisedCode, raisedFlags, 0, nullptr);
    return S_OK;
}
HRESULT WINAPI answering(IUnknown*) { return 0x2A; }

TEST(VtblSlotExceptions, SoftwareExceptionOfTheMethodBecomesDispException) {
    const struct {
        DWORD code, flags;
    } rows[] = {
        {0xE0000001, 0},                          // an application's own
        {0xE06D7363, EXCEPTION_NONCONTINUABLE},   // another compiler's C++ exception
        {0xC0000420, EXCEPTION_NONCONTINUABLE},   // an assertion failure
    };
    int32_t v = 1;
    void* pointers[] = {&v, &v, &v, &v, &v, nullptr};
    const int vartypes[] = {VT_I4, VT_I4, VT_I4, VT_I4, VT_I4, VT_VOID};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        raisedCode = row.code;
        raisedFlags = row.flags;
        bool raised = false;
        EXPECT_EQ(invokeVtblSlot(reinterpret_cast<void*>(&raising), kObject, 6, vartypes, pointers, &raised),
                  DISP_E_EXCEPTION);
        EXPECT_TRUE(raised);
        raised = true;
        const int none[] = {VT_VOID};
        EXPECT_EQ(invokeVtblSlot(reinterpret_cast<void*>(&answering), kObject, 1, none, nullptr, &raised), 0x2A);
        EXPECT_FALSE(raised) << "a plain call after it";
    }
}

// Processor faults pass the call's handler by: the process's last-chance filter sees them
// (here it steps over the faulting instruction) and the method runs on to its return.
extern "C" HRESULT WINAPI zqTestIllegalInstruction(IUnknown*);
extern "C" HRESULT WINAPI zqTestNullRead(IUnknown*);
asm(".text\n"
    ".globl zqTestIllegalInstruction\n"
    "zqTestIllegalInstruction:\n"
    "    ud2\n"                 // 2 bytes
    "    mov $0x2A, %eax\n"
    "    ret\n"
    ".globl zqTestNullRead\n"
    "zqTestNullRead:\n"
    "    xor %ecx, %ecx\n"
    "    mov (%rcx), %eax\n"    // 2 bytes
    "    mov $0x2A, %eax\n"
    "    ret\n");

int faultsSeen = 0;
LONG WINAPI stepOver(EXCEPTION_POINTERS* info) {
    ++faultsSeen;
    info->ContextRecord->Rip += 2;
    return EXCEPTION_CONTINUE_EXECUTION;
}

TEST(VtblSlotExceptions, ProcessorFaultsAreNotCaught) {
    LPTOP_LEVEL_EXCEPTION_FILTER before = SetUnhandledExceptionFilter(&stepOver);
    const int vartypes[] = {VT_VOID};
    for (auto* method : {&zqTestIllegalInstruction, &zqTestNullRead}) {
        faultsSeen = 0;
        bool raised = false;
        EXPECT_EQ(invokeVtblSlot(reinterpret_cast<void*>(method), kObject, 1, vartypes, nullptr, &raised), 0x2A);
        EXPECT_FALSE(raised);
        EXPECT_EQ(faultsSeen, 1);
    }
    SetUnhandledExceptionFilter(before);
}

#endif

}  // namespace
