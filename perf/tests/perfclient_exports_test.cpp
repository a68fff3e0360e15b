// perfclient's three natives, called as a JVM calls them, over a stand-in JNI table that
// counts string accesses; the block is read back through the shared open routine. Runs in
// both builds (under Wine against the Windows library).
#include <gtest/gtest.h>
#include <jni.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <zq/module.h>

#include "perf_shared_block.h"

namespace {

using Lifecycle = void(JNICALL*)(JNIEnv*, jobject);
using UpDate = void(JNICALL*)(JNIEnv*, jobject, jstring, jint);

// Java strings are std::strings; GetStringUTFChars hands out their characters.
class StandInJni {
public:
    // Only the two string functions get an entry; a native that called another JNI function would
    // jump through a null pointer. The lambdas capture nothing, as they must become plain function
    // pointers, and find their object through env.
    StandInJni() {
        table_.GetStringUTFChars = [](JNIEnv* env, jstring s, jboolean* isCopy) -> const char* {
            ++self(env).gets;
            if (isCopy != nullptr) *isCopy = JNI_TRUE;
            return reinterpret_cast<std::string*>(s)->c_str();
        };
        table_.ReleaseStringUTFChars = [](JNIEnv* env, jstring s, const char* chars) {
            // Counts a release only when the pointer is the one handed out, so equal counts also
            // mean that the right characters came back.
            if (chars == reinterpret_cast<std::string*>(s)->c_str()) ++self(env).releases;
        };
        holder_.env.functions = &table_;
        holder_.self = this;
    }
    JNIEnv* env() { return &holder_.env; }
    // The handle is just the string's address: the string must outlive the call, and only this
    // table can read it.
    static jstring string(std::string& s) { return reinterpret_cast<jstring>(&s); }
    int gets = 0;
    int releases = 0;

private:
    // env must stay the first member: self() turns the JNIEnv pointer the native received back
    // into a Holder pointer, which works only while both share one address.
    struct Holder {
        JNIEnv env;
        StandInJni* self;
    };
    static StandInJni& self(JNIEnv* env) { return *reinterpret_cast<Holder*>(env)->self; }
    JNINativeInterface_ table_{};
    Holder holder_{};
};

class PerfClientExports : public ::testing::Test {
protected:
    // The library stays loaded for the whole suite, so a writer left in it by one test would still
    // be there in the next; TearDown therefore cleans up after each.
    static void SetUpTestSuite() {
        library_.reset(LoadLibraryA(ZQ_PERFCLIENT));
        ASSERT_TRUE(library_) << GetLastError();
        // The exported names encode the Java package, class and method, so a rename on the Java
        // side has to be followed here.
        initialization_ = zq::procAddress<Lifecycle>(library_.get(), "Java_zarquellon_server_kesk4_metrics_perfclientImpl_initialization");
        upDate_ = zq::procAddress<UpDate>(library_.get(), "Java_zarquellon_server_kesk4_metrics_perfclientImpl_upDate");
        cleanUp_ = zq::procAddress<Lifecycle>(library_.get(), "Java_zarquellon_server_kesk4_metrics_perfclientImpl_cleanUp");
        ASSERT_NE(initialization_, nullptr);
        ASSERT_NE(upDate_, nullptr);
        ASSERT_NE(cleanUp_, nullptr);
    }
    static void TearDownTestSuite() { library_.reset(); }

    void SetUp() override {
        // Opened before the natives run and held to the end of the test, so the block can still be
        // read after cleanUp has let go of it.
        ASSERT_EQ(zq::perf::OpenPerfSharedBlock(mapping_, mutex_, view_, 1), zq::perf::kPerfOpened);
    }
    void TearDown() override { cleanUp_(jni_.env(), nullptr); }

    void upDate(std::string name, jint value) { upDate_(jni_.env(), nullptr, StandInJni::string(name), value); }
    const zq::perf::PerfSharedBlock& block() const { return *zq::perf::perfBlock(view_); }
    bool blockIsZero() const {
        zq::perf::PerfSharedBlock zero{};
        return std::memcmp(&block(), &zero, sizeof zero) == 0;
    }

    static zq::UniqueModule library_;
    static Lifecycle initialization_;
    static UpDate upDate_;
    static Lifecycle cleanUp_;
    StandInJni jni_;
    zq::UniqueHandle mapping_;
    zq::UniqueHandle mutex_;
    zq::UniqueView view_;
};
zq::UniqueModule PerfClientExports::library_;
Lifecycle PerfClientExports::initialization_;
UpDate PerfClientExports::upDate_;
Lifecycle PerfClientExports::cleanUp_;

TEST_F(PerfClientExports, DoNothingBeforeInitialization) {
    upDate("PageHits", 5);
    cleanUp_(jni_.env(), nullptr);
    EXPECT_TRUE(blockIsZero());
    // Compares the two counts with each other and not with a number: whether the name is read
    // without a writer is left open, but what is fetched must be released.
    EXPECT_EQ(jni_.gets, jni_.releases);
}

TEST_F(PerfClientExports, InitializationNamesTheInstanceAndUpDateStoresCounters) {
    initialization_(jni_.env(), nullptr);
    EXPECT_NE(block().instanceName[0], '\0') << "names this process";
#ifdef _WIN32
    EXPECT_STREQ(block().instanceName, "perfclient_exports");
#endif
    upDate("PageHits", 12);
    upDate("pageHits", 99);
    // A negative value shows that only the low half is stored: -1 there, 0 in the high half.
    upDate("TemplateReqRunning", -1);
    upDate_(jni_.env(), nullptr, nullptr, 3);  // a null name changes nothing
    EXPECT_EQ(block().PageHits.value, 12);
    EXPECT_EQ(block().PageHits.high, 0);
    EXPECT_EQ(block().TemplateReqRunning.value, -1);
    EXPECT_EQ(block().TemplateReqRunning.high, 0);
    // Three names were fetched, the unknown "pageHits" among them; the null name must not reach
    // GetStringUTFChars.
    EXPECT_EQ(jni_.gets, 3);
    EXPECT_EQ(jni_.releases, 3) << "the characters are released every time";
}

TEST_F(PerfClientExports, CleanUpEmptiesTheInstanceAndLaterCallsDoNothing) {
    initialization_(jni_.env(), nullptr);
    upDate("ReqRunning", 4);
    cleanUp_(jni_.env(), nullptr);
    EXPECT_TRUE(blockIsZero()) << "no instance, zero counters";
    upDate("ReqRunning", 8);
    cleanUp_(jni_.env(), nullptr);
    EXPECT_TRUE(blockIsZero());
}

TEST_F(PerfClientExports, ASecondInitializationReplacesTheWriter) {
    initialization_(jni_.env(), nullptr);
    upDate("BytesIn", 1);
    initialization_(jni_.env(), nullptr);
    // The 1 stored through the first writer is gone because set-up zeroes the counters, even in a
    // block that already exists.
    EXPECT_EQ(block().BytesIn.value, 0) << "set up again";
    EXPECT_NE(block().instanceName[0], '\0');
    upDate("BytesIn", 2);
    EXPECT_EQ(block().BytesIn.value, 2);
    cleanUp_(jni_.env(), nullptr);
    EXPECT_TRUE(blockIsZero());
}

// Request threads keep storing while the server sets up again: a replaced writer may
// still be in use on one of them, so none is freed under it (ASan in the Linux build).
TEST_F(PerfClientExports, UpDateOnOtherThreadsDuringAnotherInitialization) {
    initialization_(jni_.env(), nullptr);
    std::atomic<bool> stop{false};
    std::vector<std::thread> requests;
    for (int t = 0; t < 4; ++t) {
        // stop is captured by reference and t by value: the loop changes t while the threads run,
        // and stop must outlive them, which the joins below ensure.
        requests.emplace_back([this, &stop, t] {
            StandInJni jni;  // one per thread, as each thread has its own JNIEnv
            std::string name = "ReqRunning";
            while (!stop.load()) upDate_(jni.env(), nullptr, StandInJni::string(name), t);
        });
    }
    for (int round = 0; round < 200; ++round) initialization_(jni_.env(), nullptr);
    // Joined before the last checks: a late ReqRunning store after cleanUp would leave a counter
    // in a block that must be all zero.
    stop = true;
    for (std::thread& t : requests) t.join();
    upDate("BytesOut", 7);
    EXPECT_EQ(block().BytesOut.value, 7) << "the last writer stores";
    cleanUp_(jni_.env(), nullptr);
    EXPECT_TRUE(blockIsZero());
}

}  // namespace
