// The writer's pieces: the executable's base name, the counters by name, and set-up and
// clean-up of the shared block under its mutex.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "counter_writer.h"
#include "mutex_holder.h"

namespace {

using zq::perf::CounterWriter;
using zq::perf::ExtractProcessBaseName;
using zq::perf::PerfSharedBlock;

// The return value tells only whether both pointers were given: it is 1 even where no name is
// found and the destination stays untouched, so each case looks at the destination as well.
TEST(ExtractProcessBaseName, FollowsTheRule) {
    const std::string long64(64, 'n');
    struct Case {
        std::string path;
        const char* expected;  // nullptr: nothing written
    } cases[] = {
        {"C:\\Zarquellon\\bin\\server.exe", "server"},
        {"C:\\Zarquellon\\bin\\java.EXE", "java"},
        {"C:\\Zarquellon\\bin\\launch.com", "launch.com"},
        {"C:\\bin\\Server.ExE", "Server"},
        {"C:\\bin\\noextension", "noextension"},
        {"C:\\my.dir\\server", "server"},
        {"C:\\bin\\server.exe.bak", "server.exe.bak"},
        {"C:\\bin\\server.exex", "server.exex"},
        {"server.exe", "server"},
        {".exe", ".exe"},  // a "." in the first position does not count
        {"relative/path/java.exe", "relative/path/java"},
        {"C:\\bin\\" + long64 + ".exe", nullptr},  // cut to 63 bytes below
        {"", nullptr},
        {"\xe9:\\bin\\server.exe", nullptr},
    };
    for (const Case& c : cases) {
        // Eight bytes longer than the size passed on and filled with '#', so an untouched buffer
        // and a write past the field both show. For the 64-character name, bytes 0 to 62 hold the
        // text, byte 63 the terminator and byte 64 must still be '#'.
        char destination[zq::perf::kPerfInstanceNameSize + 8];
        std::memset(destination, '#', sizeof destination);
        EXPECT_EQ(ExtractProcessBaseName(c.path.c_str(), destination, zq::perf::kPerfInstanceNameSize), 1) << c.path;
        // Has to come before the other branches: the long case also carries a null expected text
        // and would otherwise be checked as "nothing written".
        if (c.path.find(long64) != std::string::npos) {
            EXPECT_EQ(std::string(destination), std::string(63, 'n')) << "cut to the name field";
            EXPECT_EQ(destination[64], '#') << "nothing past the field";
        } else if (c.expected != nullptr) {
            EXPECT_STREQ(destination, c.expected) << c.path;
        } else {
            EXPECT_EQ(destination[0], '#') << "nothing written for " << c.path;
        }
    }

    char destination[8] = "before";
    EXPECT_EQ(ExtractProcessBaseName(nullptr, destination, sizeof destination), 0);
    EXPECT_STREQ(destination, "before");
    EXPECT_EQ(ExtractProcessBaseName("C:\\server.exe", nullptr, 64), 0);
}

TEST(SetCounterByName, StoresEachNameInItsSlotOnly) {
    struct Case {
        const char* name;
        size_t offset;
    } cases[] = {
        {"PageHits", 64},     {"ReqQueued", 72},     {"DBHits", 80},     {"ReqRunning", 88},
        {"ReqTimedOut", 96},  {"BytesIn", 104},      {"BytesOut", 112},  {"AvgQueueTime", 120},
        {"AvgReqTime", 128},  {"AvgDBTime", 136},    {"TemplateReqRunning", 144},
    };
    // A fresh block for each name and a comparison of all 152 bytes, so a store into a
    // neighbouring slot or into the name field fails too.
    for (const Case& c : cases) {
        PerfSharedBlock block{};
        EXPECT_TRUE(zq::perf::SetCounterByName(block, c.name, -2)) << c.name;
        const auto* bytes = reinterpret_cast<const unsigned char*>(&block);
        for (size_t i = 0; i < sizeof block; ++i) {
            // -2 is fe ff ff ff in little-endian order. For ReqQueued, byte 72 is 0xfe, bytes 73
            // to 75 are 0xff, and the high half at 76 to 79 stays 0: the value is not
            // sign-extended into it.
            unsigned char expected = (i >= c.offset && i < c.offset + 4) ? (i == c.offset ? 0xfe : 0xff) : 0;
            ASSERT_EQ(bytes[i], expected) << c.name << " byte " << i;
        }
    }

    // The match is exact: other case, a trailing blank, a mere prefix and the empty name are
    // refused, and the block stays as it was.
    for (const char* unknown : {"pageHits", "PAGEHITS", "PageHits ", "Page", "", "Unknown"}) {
        PerfSharedBlock block{};
        EXPECT_FALSE(zq::perf::SetCounterByName(block, unknown, 5)) << unknown;
        PerfSharedBlock zero{};
        EXPECT_EQ(std::memcmp(&block, &zero, sizeof block), 0) << unknown;
    }
}

// The base name this program publishes: its own file name under Windows; a Linux path has
// no "\", so the whole path, cut to the name field.
std::string expectedInstance() {
#ifdef _WIN32
    // Tied to the name of the built test executable; renaming that program means changing this
    // text.
    return "perf_writer";
#else
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    // 63 characters leave the last byte of the 64-byte field for the terminator.
    return std::string(path).substr(0, 63);
#endif
}

// Looks at the block as another process would, through a view of its own. Its handles also keep
// the block alive while writers come and go.
struct Reader {
    zq::UniqueHandle mapping;
    zq::UniqueHandle mutex;
    zq::UniqueView view;
    Reader() { EXPECT_EQ(zq::perf::OpenPerfSharedBlock(mapping, mutex, view, 1), zq::perf::kPerfOpened); }
    const PerfSharedBlock& block() const { return *zq::perf::perfBlock(view); }
};

TEST(CounterWriter, NamesTheInstanceZeroesCountersAndClearsThemAgain) {
    // Opened first on purpose: without these handles the block would vanish at the end of the
    // inner scope, and the writer would meet a new, zeroed block instead of the leftover counters.
    Reader reader;
    {
        zq::UniqueHandle mapping, mutex;
        zq::UniqueView view;
        ASSERT_EQ(zq::perf::OpenPerfSharedBlock(mapping, mutex, view, 0), zq::perf::kPerfOpened);
        zq::perf::perfBlock(view)->AvgDBTime = {7, 7};  // left by an earlier writer
    }
    CounterWriter writer;
    ASSERT_NE(writer.block(), nullptr);
    EXPECT_EQ(std::string(reader.block().instanceName), expectedInstance());
    EXPECT_EQ(reader.block().AvgDBTime.value, 0);
    EXPECT_EQ(reader.block().AvgDBTime.high, 0) << "all eight bytes zeroed";

    EXPECT_TRUE(writer.SetCounterByName("BytesOut", 4096));
    EXPECT_FALSE(writer.SetCounterByName("bytesOut", 1));
    EXPECT_EQ(reader.block().BytesOut.value, 4096);

    // The reader still holds the block open, so the zeros seen below were written by this call and
    // do not come from a new block.
    writer.clearInstance();
    EXPECT_EQ(reader.block().instanceName[0], '\0');
    EXPECT_EQ(reader.block().BytesOut.value, 0);
}

// Another thread holds the mutex past the bounded waits: set-up and clean-up write nothing.
TEST(CounterWriter, SkipsItsWritesWithoutTheMutex) {
    zq::UniqueHandle mapping, mutex;
    zq::UniqueView view;
    ASSERT_EQ(zq::perf::OpenPerfSharedBlock(mapping, mutex, view, 0), zq::perf::kPerfOpened);
    PerfSharedBlock& block = *zq::perf::perfBlock(view);
    std::strcpy(block.instanceName, "other");
    block.PageHits.value = 3;

    {
        // Another thread must be the owner, since a Windows mutex lets its owning thread take it
        // again. Declared before the writer, so the mutex is held from the writer's set-up until
        // after its destruction.
        zq::perf::test::MutexHolder held(mutex.get());
        CounterWriter writer;
        ASSERT_NE(writer.block(), nullptr) << "the block opens all the same";
        EXPECT_STREQ(block.instanceName, "other");
        EXPECT_EQ(block.PageHits.value, 3);
        EXPECT_TRUE(writer.SetCounterByName("PageHits", 4)) << "single counters need no mutex";
        writer.clearInstance();
        EXPECT_STREQ(block.instanceName, "other");
        EXPECT_EQ(block.PageHits.value, 4);
    }
}

}  // namespace
