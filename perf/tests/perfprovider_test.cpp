// perfprovider's exports called as the performance library calls them, the counters
// written by the server's own writer in the same process; and the query parsing beneath.
// Runs in both builds (under Wine against the Windows library).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include <zq/module.h>
#include <zq/registry_key.h>

#include "counter_provider.h"
#include "counter_writer.h"
#include "mutex_holder.h"

namespace {

using zq::perf::kPerfAnswerSize;

// Widens through unsigned char, so byte 0xe9 becomes 0x00e9 and not 0xffe9. The string is built on
// WCHAR, the two-byte unit of the answers, because wchar_t is usually four bytes under Linux.
std::basic_string<WCHAR> wide(const char* text) {
    std::basic_string<WCHAR> w;
    for (; *text != '\0'; ++text) w += static_cast<WCHAR>(static_cast<unsigned char>(*text));
    return w;
}

// The comparison stops at the end of the shorter text, so "Glob" and "GlobalX" both count as
// Global, while "Gx" differs at its second character and is taken as an index list. The empty text
// agrees with any keyword; Global has to win there. Case matters.
TEST(ClassifyPerfQuery, ComparesUpToTheShorterText) {
    struct Case {
        const char* name;
        zq::perf::PerfQueryType expected;
    } cases[] = {
        {"", zq::perf::kPerfQueryGlobal},        {"Global", zq::perf::kPerfQueryGlobal},
        {"Glob", zq::perf::kPerfQueryGlobal},    {"GlobalX", zq::perf::kPerfQueryGlobal},
        {"G", zq::perf::kPerfQueryGlobal},       {"Foreign", zq::perf::kPerfQueryForeign},
        {"Foreign server", zq::perf::kPerfQueryForeign}, {"Costly", zq::perf::kPerfQueryCostly},
        {"Cost", zq::perf::kPerfQueryCostly},    {"global", zq::perf::kPerfQueryItems},
        {"238 2", zq::perf::kPerfQueryItems},    {"Gx", zq::perf::kPerfQueryItems},
    };
    for (const Case& c : cases) EXPECT_EQ(zq::perf::ClassifyPerfQuery(wide(c.name).c_str()), c.expected) << c.name;
    EXPECT_EQ(zq::perf::ClassifyPerfQuery(nullptr), zq::perf::kPerfQueryGlobal);
}

// A word with any other character in it is dropped whole: neither "x12", "12x" nor "1x2" yields
// 12. Leading zeros are accepted, and a list without numbers does not match index 0.
TEST(IsIndexInQueryList, ReadsBlankSeparatedDecimals) {
    struct Case {
        const char* list;
        DWORD index;
        bool expected;
    } cases[] = {
        {"238 2 x12 5", 238, true}, {"238 2 x12 5", 2, true},  {"238 2 x12 5", 5, true},
        {"238 2 x12 5", 12, false}, {"238 2 x12 5", 23, false}, {"12x 7", 12, false},
        {"1x2 7", 12, false},       {"1000", 1000, true},       {"01000", 1000, true},
        {"  1000  ", 1000, true},   {"", 0, false},             {"   ", 0, false},
        {"4294967295", 4294967295u, true},
        {"4294968296", 1000, false},  // 2^32 + 1000: too large, not 1000 after wrapping
        {"99999999999999999999999", 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zq::perf::IsIndexInQueryList(c.index, wide(c.list).c_str()), c.expected) << c.list << " / " << c.index;
    }
}

// Copies the bytes instead of casting the pointer, so any offset works whatever its alignment.
template <typename T>
T read(const unsigned char* bytes, size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// The length is 24 bytes of fixed fields plus two bytes per character and terminator, rounded up
// to a multiple of 8. "abc" needs 24 + 8 = 32 and fits exactly; "srv1" needs 24 + 10 = 34 and
// becomes 40; "eight888" needs 42 and becomes 48.
TEST(BuildInstanceDefinition, WidensTheNameAndPadsToEightBytes) {
    struct Case {
        const char* name;
        DWORD byteLength;
    } cases[] = {{"", 32}, {"abc", 32}, {"srv1", 40}, {"server", 40}, {"seven77", 40}, {"eight888", 48}};
    for (const Case& c : cases) {
        unsigned char buffer[128];
        // Filled with a non-zero byte, so the terminator and padding pass only if they are
        // written, and the byte after the definition shows an overrun.
        std::memset(buffer, 0xab, sizeof buffer);
        void* next = nullptr;
        zq::perf::BuildInstanceDefinition(buffer, &next, 7, 9, -1, c.name);
        const size_t chars = std::strlen(c.name);
        // The next pointer lands on the padded end, where the counter block follows.
        EXPECT_EQ(next, static_cast<void*>(buffer + c.byteLength)) << c.name;
        EXPECT_EQ(read<DWORD>(buffer, 0), c.byteLength) << c.name;
        EXPECT_EQ(read<DWORD>(buffer, 4), 7u);
        EXPECT_EQ(read<DWORD>(buffer, 8), 9u);
        EXPECT_EQ(read<LONG>(buffer, 12), -1);
        // The name's offset counts from the start of the definition, and its length is in bytes
        // with the terminator included: "abc" gives 24 and 8.
        EXPECT_EQ(read<DWORD>(buffer, 16), 24u);
        EXPECT_EQ(read<DWORD>(buffer, 20), 2 * (chars + 1)) << c.name;
        for (size_t i = 0; i < chars; ++i) EXPECT_EQ(read<WCHAR>(buffer, 24 + 2 * i), static_cast<WCHAR>(c.name[i]));
        for (size_t i = 24 + 2 * chars; i < c.byteLength; ++i) EXPECT_EQ(buffer[i], 0) << c.name << " byte " << i;
        EXPECT_EQ(buffer[c.byteLength], 0xab) << "nothing past the definition";
    }
    unsigned char buffer[64] = {};
    void* next = nullptr;
    zq::perf::BuildInstanceDefinition(buffer, &next, 0, 0, -1, "\xe9t\xff");
    EXPECT_EQ(read<WCHAR>(buffer, 24), 0x00e9) << "each byte widened, not sign-extended";
    EXPECT_EQ(read<WCHAR>(buffer, 28), 0x00ff);
}

using OpenFn = DWORD(APIENTRY*)(LPWSTR);
using CollectFn = DWORD(APIENTRY*)(LPWSTR, LPVOID*, LPDWORD, LPDWORD);
using CloseFn = DWORD(APIENTRY*)();

// The parent of the key the provider reads; TearDown removes it with everything below.
constexpr char kServiceKey[] = "SYSTEM\\CurrentControlSet\\Services\\Zarquellon " ZQ_PERF_RELEASE_YEAR " Application Server";

// What one Collect call gave back. advanced is how far it moved the caller's data pointer, and
// bytes is the whole buffer, including what was left unwritten.
struct Answer {
    DWORD result = 0;
    DWORD byteCount = 0;
    DWORD objectCount = 0;
    ptrdiff_t advanced = 0;
    std::vector<unsigned char> bytes;
    DWORD dword(size_t offset) const { return read<DWORD>(bytes.data(), offset); }
};

// The library and its open count outlive a single test, so opens_ tracks the successful opens that
// are still to be closed.
class PerfProviderExports : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_.reset(LoadLibraryA(ZQ_PERFPROVIDER));
        ASSERT_TRUE(library_) << GetLastError();
        open_ = zq::procAddress<OpenFn>(library_.get(), "OpenZQPerformanceData");
        collect_ = zq::procAddress<CollectFn>(library_.get(), "CollectZQPerformanceData");
        close_ = zq::procAddress<CloseFn>(library_.get(), "CloseZQPerformanceData");
        ASSERT_NE(open_, nullptr);
        ASSERT_NE(collect_, nullptr);
        ASSERT_NE(close_, nullptr);
    }
    static void TearDownTestSuite() { library_.reset(); }

    void SetUp() override {
        // Opened writable, so that a test can play the server and set names and counters directly.
        // Holding it also keeps the contents when a writer goes away.
        ASSERT_EQ(zq::perf::OpenPerfSharedBlock(mapping_, mutex_, view_, 0), zq::perf::kPerfOpened);
        writeService(1000, 1001);
    }
    void TearDown() override {
        // An open left over would make the next test's Open count up without reading the registry.
        for (; opens_ > 0; --opens_) close_();
        // The tree goes first because RegDeleteKey refuses a key that still has subkeys. The
        // results are ignored, as a test may have removed the key already.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kServiceKey);
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, kServiceKey);
    }

    // Creates the key or opens the existing one and overwrites both values, so it also repairs
    // what a test case has damaged.
    static void writeService(DWORD firstCounter, DWORD firstHelp) {
        zq::UniqueHkey key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, zq::perf::kPerfServiceKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
        for (auto [name, value] : {std::pair{"First Counter", firstCounter}, std::pair{"First Help", firstHelp}}) {
            ASSERT_EQ(RegSetValueExA(key.get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
                      ERROR_SUCCESS);
        }
    }

    DWORD open() {
        WCHAR devices[] = {0};
        DWORD result = open_(devices);
        // A failed Open leaves the provider's count alone, so it must not be matched by a Close.
        if (result == ERROR_SUCCESS) ++opens_;
        return result;
    }
    void close() {
        EXPECT_EQ(close_(), 0u);
        if (opens_ > 0) --opens_;
    }
    // One call with a buffer of the given size filled with 0xab.
    Answer collect(const char* valueName, DWORD size = 1024) {
        Answer a;
        a.bytes.assign(size, 0xab);
        std::basic_string<WCHAR> name = wide(valueName);
        void* data = a.bytes.data();
        a.byteCount = size;
        // An arbitrary start value: a call that reports no object has to store the 0 itself.
        a.objectCount = 77;
        // byteCount goes in as the buffer size and comes back as the number of bytes written; the
        // data pointer is moved past the answer.
        a.result = collect_(name.data(), &data, &a.byteCount, &a.objectCount);
        a.advanced = static_cast<unsigned char*>(data) - a.bytes.data();
        return a;
    }
    zq::perf::PerfSharedBlock& block() { return *zq::perf::perfBlock(view_); }
    void nameInstance(const std::string& name) {
        // Clears the whole field first, so a shorter name leaves no tail of the one before. The
        // name may have at most 63 bytes, or the terminator is lost.
        std::memset(block().instanceName, 0, sizeof block().instanceName);
        std::memcpy(block().instanceName, name.data(), name.size());
    }

    static zq::UniqueModule library_;
    static OpenFn open_;
    static CollectFn collect_;
    static CloseFn close_;
    int opens_ = 0;
    zq::UniqueHandle mapping_;
    zq::UniqueHandle mutex_;
    zq::UniqueView view_;
};
zq::UniqueModule PerfProviderExports::library_;
OpenFn PerfProviderExports::open_;
CollectFn PerfProviderExports::collect_;
CloseFn PerfProviderExports::close_;

// The 504 bytes every answer starts with, as DWORDs, for First Counter 1000 and First Help
// 1001 and the given number of instances.
std::vector<DWORD> expectedDefinition(DWORD firstCounter, DWORD firstHelp, DWORD instances) {
    // The 64-byte object header as 16 DWORDs. The first is the total of 688, which stays the same
    // without an instance; 504 is this header plus 11 counter definitions of 40 bytes.
    std::vector<DWORD> d = {688, 504, 64, firstCounter, 0, firstHelp, 0, 100, 11, 0, instances, 0, 0, 0, 0, 0};
    struct Counter {
        // n is added to both bases: with 1000 and 1001 the first row gets name index 1002 and help
        // index 1003. The rows stand in the order of the answer, which differs from that of the
        // shared block.
        DWORD n, type;
        LONG scale;
    } counters[] = {
        {2, 0x10410400, 0},   {4, 0x10410400, 0},   {6, 0x00010000, 0},   {8, 0x00010000, 0},
        {10, 0x00010000, 0},  {12, 0x10410400, -3}, {14, 0x10410400, -3}, {16, 0x00010000, -1},
        {18, 0x00010000, -1}, {20, 0x00010000, -1}, {22, 0x10410400, 0},
    };
    // The counter block opens with 8 bytes of its own, then come 8 bytes per counter: offsets 8,
    // 16 and so on up to 88, which makes 96 bytes in all.
    DWORD offset = 8;
    for (const Counter& c : counters) {
        for (DWORD v : {DWORD{40}, firstCounter + c.n, DWORD{0}, firstHelp + c.n, DWORD{0}, static_cast<DWORD>(c.scale),
                        DWORD{100}, c.type, DWORD{8}, offset}) {
            d.push_back(v);
        }
        offset += 8;
    }
    return d;
}

void expectDefinition(const Answer& a, DWORD instances, DWORD firstCounter = 1000, DWORD firstHelp = 1001) {
    const std::vector<DWORD> expected = expectedDefinition(firstCounter, firstHelp, instances);
    // Checks the table itself first: 16 + 11 * 10 = 126 DWORDs are 504 bytes.
    ASSERT_EQ(expected.size() * 4, 504u);
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(a.dword(4 * i), expected[i]) << "byte " << 4 * i;
}

void expectFullAnswer(const Answer& a) {
    EXPECT_EQ(a.result, 0u);
    EXPECT_EQ(a.byteCount, kPerfAnswerSize);
    EXPECT_EQ(a.objectCount, 1u);
    EXPECT_EQ(a.advanced, 688);
    for (size_t i = kPerfAnswerSize; i < a.bytes.size(); ++i) ASSERT_EQ(a.bytes[i], 0xab) << "written past 688 at " << i;
}

// The object without an instance: bytes 504 to 687 are zero.
void expectNoInstance(const Answer& a) {
    expectFullAnswer(a);
    expectDefinition(a, 0);
    for (size_t i = 504; i < kPerfAnswerSize; ++i) ASSERT_EQ(a.bytes[i], 0) << "byte " << i;
}

// Beyond the result, no byte of the buffer may change and the data pointer must stay where it was.
void expectNothing(const Answer& a, DWORD result) {
    EXPECT_EQ(a.result, result);
    EXPECT_EQ(a.byteCount, 0u);
    EXPECT_EQ(a.objectCount, 0u);
    EXPECT_EQ(a.advanced, 0);
    for (size_t i = 0; i < a.bytes.size(); ++i) ASSERT_EQ(a.bytes[i], 0xab) << "written at " << i;
}

TEST_F(PerfProviderExports, OpenFailsWithTheRegistryErrorAndKeepsNothing) {
    struct Case {
        const char* what;
        void (*prepare)();
        // The cases run in order, each on a key written anew, so every one starts from valid
        // values.
        DWORD expected;
    } cases[] = {
        {"no service key", [] { RegDeleteTreeA(HKEY_LOCAL_MACHINE, kServiceKey); RegDeleteKeyA(HKEY_LOCAL_MACHINE, kServiceKey); },
         ERROR_FILE_NOT_FOUND},
        {"no First Help", [] {
             zq::UniqueHkey key;
             RegOpenKeyExA(HKEY_LOCAL_MACHINE, zq::perf::kPerfServiceKey, 0, KEY_ALL_ACCESS, key.put());
             RegDeleteValueA(key.get(), "First Help");
         }, ERROR_FILE_NOT_FOUND},
        {"First Counter as text", [] {
             zq::UniqueHkey key;
             RegOpenKeyExA(HKEY_LOCAL_MACHINE, zq::perf::kPerfServiceKey, 0, KEY_ALL_ACCESS, key.put());
             // Four bytes, "100" and its terminator, are just as long as a DWORD, so only a look
             // at the value's type can refuse them.
             RegSetValueExA(key.get(), "First Counter", 0, REG_SZ, reinterpret_cast<const BYTE*>("100"), 4);
         }, ERROR_INVALID_DATA},
    };
    for (const Case& c : cases) {
        writeService(1000, 1001);
        c.prepare();
        EXPECT_EQ(open(), c.expected) << c.what;
        // Collect without a successful Open reports success with no data, not an error.
        expectNothing(collect("Global"), 0);
        writeService(1000, 1001);
        EXPECT_EQ(open(), 0u) << "the count stayed 0, so the key is read again: " << c.what;
        expectFullAnswer(collect("Global"));
        close();
        expectNothing(collect("Global"), 0);
    }
}

TEST_F(PerfProviderExports, NoInstanceWhileTheBlockNamesNone) {
    ASSERT_EQ(open(), 0u);
    // Leaves the name field empty: it is the name, not a non-zero counter, that makes an instance.
    block().PageHits.value = 5;  // not shown without an instance
    expectNoInstance(collect("Global"));
}

TEST_F(PerfProviderExports, AnswersTheQueriesThatAskForItsObject) {
    ASSERT_EQ(open(), 0u);
    // 1000 is the object's own index, the First Counter value. "1001" is its help index and
    // "10000" merely starts with the same digits, so neither asks for the object.
    struct Case {
        const char* valueName;
        bool answered;
    } cases[] = {
        {"Global", true},   {"", true},       {"Costly", true},           {"1000", true},
        {"2 1000 5", true}, {"238 1000", true}, {"Foreign", false},       {"238 2 5", false},
        {"x1000", false},   {"10000", false}, {"4294968296", false},      {"1001", false},
    };
    for (const Case& c : cases) {
        const Answer a = collect(c.valueName);
        if (c.answered) {
            expectFullAnswer(a);
            expectDefinition(a, 0);
        } else {
            expectNothing(a, 0);
        }
        // A failed ASSERT in a helper leaves only that helper; this stops the loop and names the
        // query that failed.
        if (HasFailure()) FAIL() << "value name \"" << c.valueName << "\"";
    }
}

TEST_F(PerfProviderExports, ABufferTooSmallGetsMoreDataAndNothingWritten) {
    ASSERT_EQ(open(), 0u);
    nameInstance("server");
    // 687 is one byte short. The size asked for is the full 688 at all times, with or without an
    // instance.
    for (DWORD size : {0u, 64u, 687u}) expectNothing(collect("Global", size), ERROR_MORE_DATA);
    expectFullAnswer(collect("Global", 688));
    // The query is judged before the buffer: 10 bytes would be too few, yet the call succeeds.
    expectNothing(collect("Foreign", 10), 0);  // not asked for: no error
}

// What one answer with an instance holds beyond the definition: the instance definition and
// its UTF-16 name, the counter block on an 8-byte boundary, zeros to the end.
void expectInstance(const Answer& a, const std::string& name, const std::vector<LONG>& counters) {
    expectFullAnswer(a);
    expectDefinition(a, 1);
    // For "srv1" the name takes 2 * 5 = 10 bytes, padded to 16, so the instance definition is 40
    // bytes long and the counter block starts at 544.
    const DWORD nameBytes = static_cast<DWORD>(2 * (name.size() + 1));
    const DWORD instanceLength = 24 + (nameBytes + 7) / 8 * 8;
    EXPECT_EQ(a.dword(504), instanceLength);
    EXPECT_EQ(a.dword(508), 0u) << "parent object title index";
    EXPECT_EQ(a.dword(512), 0u) << "parent object instance";
    EXPECT_EQ(a.dword(516), 0xffffffffu) << "no unique ID";
    EXPECT_EQ(a.dword(520), 24u) << "name offset";
    EXPECT_EQ(a.dword(524), nameBytes);
    // The name begins at 528, which is 504 plus the 24 bytes of fixed fields.
    std::basic_string<WCHAR> shown(reinterpret_cast<const WCHAR*>(a.bytes.data() + 528), name.size());
    EXPECT_TRUE(shown == wide(name.c_str())) << "the name as UTF-16";
    for (size_t i = 528 + 2 * name.size(); i < 504 + instanceLength; ++i) EXPECT_EQ(a.bytes[i], 0) << "padding " << i;

    const size_t block = 504 + instanceLength;
    EXPECT_EQ(block % 8, 0u) << "counter block aligned to 8";
    // 8 bytes at the head and 11 slots of 8 give 96; the second DWORD is filler that keeps the
    // slots on 8-byte boundaries.
    EXPECT_EQ(a.dword(block), 96u);
    EXPECT_EQ(a.dword(block + 4), 0u);
    for (size_t i = 0; i < counters.size(); ++i) {
        EXPECT_EQ(read<LONG>(a.bytes.data(), block + 8 + 8 * i), counters[i]) << "counter " << i;
        // Must be 0 for negative values too, since the writer stores 32 bits and the provider
        // copies the slot as it is.
        EXPECT_EQ(read<LONG>(a.bytes.data(), block + 12 + 8 * i), 0) << "high half of counter " << i;
    }
    for (size_t i = block + 96; i < kPerfAnswerSize; ++i) EXPECT_EQ(a.bytes[i], 0) << "after the counter block " << i;
}

TEST_F(PerfProviderExports, OneInstanceWithTheWritersCounters) {
    ASSERT_EQ(open(), 0u);
    zq::perf::CounterWriter writer;
    ASSERT_NE(writer.block(), nullptr);
    const char* names[] = {"PageHits", "ReqQueued", "DBHits", "ReqRunning", "ReqTimedOut", "BytesIn",
                           "BytesOut", "AvgQueueTime", "AvgReqTime", "AvgDBTime", "TemplateReqRunning"};
    LONG value = 101;
    // Each counter gets its own value, 101 to 111 in the order of names, so two slots swapped on
    // the way to the answer cannot go unnoticed.
    for (const char* name : names) ASSERT_TRUE(writer.SetCounterByName(name, value++)) << name;
    // Replaces the 107 stored by the loop, to carry a negative value all the way through.
    ASSERT_TRUE(writer.SetCounterByName("BytesOut", -2));

    // The answer follows its definitions: DBHits, PageHits, ReqQueued, ReqRunning, ...
    const std::vector<LONG> shown = {103, 101, 102, 104, 105, 106, -2, 108, 109, 110, 111};
    // A copy, because clearInstance empties the block's name further down.
    const std::string published = block().instanceName;
    ASSERT_FALSE(published.empty());
#ifdef _WIN32
    EXPECT_EQ(published, "perfprovider_test");
#endif
    expectInstance(collect("Global"), published.substr(0, 31), shown);
    expectInstance(collect("238 1000"), published.substr(0, 31), shown);

    writer.clearInstance();
    expectNoInstance(collect("Global"));
}

// The answer keeps its 688 bytes: a name is cut to the 31 characters that fit.
TEST_F(PerfProviderExports, InstanceNamesOfEveryLength) {
    // The longest name fills the answer to its last byte: 31 characters and the terminator take 64
    // bytes, the instance definition 88, the counter block starts at 592, and 592 + 96 = 688. One
    // more character would push the counters past the end.
    ASSERT_EQ(open(), 0u);
    block().AvgDBTime.value = 9;
    std::vector<LONG> counters(11, 0);
    // AvgDBTime is the tenth counter in the answer, hence index 9. A non-zero value shows that the
    // counters move along with the length of the name.
    counters[9] = 9;
    struct Case {
        std::string name;
        std::string shown;
        size_t counterBlock;
    } cases[] = {
        {"srv1", "srv1", 544},
        {"x", "x", 536},
        {std::string(31, 'a'), std::string(31, 'a'), 592},
        {std::string(32, 'b'), std::string(31, 'b'), 592},
        {std::string(63, 'c'), std::string(31, 'c'), 592},
        {"caf\xe9", "caf\xe9", 544},
    };
    for (const Case& c : cases) {
        nameInstance(c.name);
        const Answer a = collect("Global");
        expectInstance(a, c.shown, counters);
        EXPECT_EQ(504 + a.dword(504), c.counterBlock) << c.name;
        if (HasFailure()) FAIL() << "instance name " << c.name;
    }
}

// A writer that holds the mutex past the bounded wait delays the answer by at most the
// wait; the counters are copied all the same.
TEST_F(PerfProviderExports, CopiesTheCountersWithoutTheMutexAfterTheWait) {
    ASSERT_EQ(open(), 0u);
    nameInstance("held");
    block().ReqRunning.value = 3;
    Answer a;
    {
        // The mutex has to belong to another thread: Collect runs on this one, and a mutex owned
        // here would be granted again at once.
        zq::perf::test::MutexHolder held(mutex_.get());
        a = collect("Global");
    }
    std::vector<LONG> counters(11, 0);
    counters[3] = 3;
    expectInstance(a, "held", counters);
}

TEST_F(PerfProviderExports, CloseCountsDownToTheLastOpen) {
    expectNothing(collect("Global"), 0);  // before any Open
    // Calls the export directly, as no open is outstanding. The count must not drop below zero, or
    // the next Open would not be taken for the first.
    EXPECT_EQ(close_(), 0u) << "a Close too many changes nothing";
    expectNothing(collect("Global"), 0);

    ASSERT_EQ(open(), 0u);
    // New values between two opens show which of them reads the registry: the second still answers
    // with 1000 and 1001.
    writeService(2000, 2001);
    ASSERT_EQ(open(), 0u);
    expectDefinition(collect("Global"), 0);  // a second Open reads nothing again
    close();
    expectFullAnswer(collect("Global"));
    close();
    expectNothing(collect("Global"), 0);

    // The last Close brought the count back to 0, so this Open reads the key again and finds 2000
    // and 2001.
    ASSERT_EQ(open(), 0u);
    expectDefinition(collect("Global"), 0, 2000, 2001);
    close();
    writeService(1000, 1001);
    ASSERT_EQ(open(), 0u);
    expectDefinition(collect("Global"), 0);
    // The old index must be forgotten with the old values: the object answers to 1000 again and no
    // longer to 2000.
    expectNothing(collect("2000"), 0);
}

#ifdef _WIN32
// The real consumer: a performance-data query loads the library named in the service's
// Performance key and calls its three functions (Windows only; the Linux layer has no
// performance library).
TEST_F(PerfProviderExports, ThePerformanceLibraryFindsTheObject) {
    // The full path of the library under test, so the system loads this build and not another one
    // from its search path.
    char path[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(library_.get(), path, sizeof path), 0u);
    {
        zq::UniqueHkey key;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, zq::perf::kPerfServiceKey, 0, KEY_ALL_ACCESS, key.put()),
                  ERROR_SUCCESS);
        for (auto [name, value] : {std::pair<const char*, const char*>{"Library", path},
                                   {"Open", "OpenZQPerformanceData"},
                                   {"Collect", "CollectZQPerformanceData"},
                                   {"Close", "CloseZQPerformanceData"}}) {
            ASSERT_EQ(RegSetValueExA(key.get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                     static_cast<DWORD>(std::strlen(value) + 1)),
                      ERROR_SUCCESS);
        }
    }
    nameInstance("srv1");
    block().PageHits.value = 42;

    std::vector<unsigned char> data(1 << 16);
    LONG status = ERROR_MORE_DATA;
    DWORD size = 0;
    // For performance data, ERROR_MORE_DATA does not tell how much room is needed, so the buffer
    // grows fourfold from 64 KiB. size is set anew on each try because the failed call leaves it
    // undefined.
    for (int tries = 0; status == ERROR_MORE_DATA && tries < 8; ++tries) {
        size = static_cast<DWORD>(data.size());
        status = RegQueryValueExW(HKEY_PERFORMANCE_DATA, L"Global", nullptr, nullptr, data.data(), &size);
        if (status == ERROR_MORE_DATA) data.resize(data.size() * 4);
    }
    // Closed although it is a predefined key: that lets the system release what it loaded for the
    // query. It comes before the assertion so that it also happens when the query failed.
    RegCloseKey(HKEY_PERFORMANCE_DATA);
    ASSERT_EQ(status, ERROR_SUCCESS);

    PERF_DATA_BLOCK header;
    ASSERT_GE(size, sizeof header);
    std::memcpy(&header, data.data(), sizeof header);
    EXPECT_GE(header.NumObjectTypes, 1u);
    // Windows starts the first object at the header's length; Wine 8 leaves a gap after the
    // header that its total does not count. Our object is where its definition is.
    bool found = false;
    // Searches in steps of 8 bytes, the alignment of the objects, and the bound keeps a whole
    // 688-byte object inside the buffer.
    for (size_t at = header.HeaderLength; !found && at + kPerfAnswerSize <= data.size(); at += 8) {
        // Recognised by three fields together: total length 688, definition length 504 and, at
        // offset 12, the name index 1000 from the registry.
        if (read<DWORD>(data.data(), at) != kPerfAnswerSize || read<DWORD>(data.data(), at + 4) != 504 ||
            read<DWORD>(data.data(), at + 12) != 1000) {
            continue;
        }
        found = true;
        // Cut out and dressed up as a direct Collect result, so the same checks serve for the
        // answer that came through the system.
        Answer a;
        const auto first = data.begin() + static_cast<ptrdiff_t>(at);
        a.bytes.assign(first, first + kPerfAnswerSize);
        a.byteCount = kPerfAnswerSize;
        a.objectCount = 1;
        a.advanced = kPerfAnswerSize;
        std::vector<LONG> counters(11, 0);
        counters[1] = 42;  // PageHits comes second
        expectInstance(a, "srv1", counters);
    }
    EXPECT_TRUE(found) << "our object in the answer of " << size << " bytes";
}
#endif

}  // namespace
