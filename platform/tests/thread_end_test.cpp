// The Linux stand-in for thread-detach notifications: a handler a thread asked for runs
// once, on that thread, when it ends, while its thread-local state is still readable.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <zqplat/thread_end.h>

namespace {
std::atomic<int> calls{0};
std::atomic<std::thread::id> ranOn{};
thread_local int stateOfThread = 0;
std::atomic<int> stateSeen{-1};

void onEnd() {
    ++calls;
    ranOn = std::this_thread::get_id();
    stateSeen = stateOfThread;
}
}  // namespace

TEST(ThreadEnd, RunsOnceOnTheEndingThreadWhoAskedForIt) {
    std::thread::id worker;
    std::thread t([&] {
        worker = std::this_thread::get_id();
        stateOfThread = 7;
        zqplat::callOnThreadEnd(onEnd);
        zqplat::callOnThreadEnd(onEnd);
        EXPECT_EQ(calls.load(), 0);
    });
    t.join();
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(ranOn.load(), worker);
    EXPECT_EQ(stateSeen.load(), 7);

    std::thread([] {}).join();  // a thread that did not ask is not reported
    EXPECT_EQ(calls.load(), 1);
}
