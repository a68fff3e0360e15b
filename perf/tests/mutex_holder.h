// Another thread holds the block's mutex while this object lives, past every bounded wait.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <thread>

#include <zq/module.h>

#include "perf_shared_block.h"

namespace zq::perf::test {

class MutexHolder {
public:
    explicit MutexHolder(HANDLE mutex) : holder_([this, mutex] {
        PerfMutexLock lock(mutex);
        owned_ = lock.owned();
        SetEvent(held_.get());
        WaitForSingleObject(done_.get(), INFINITE);
    }) {
        EXPECT_EQ(WaitForSingleObject(held_.get(), 5000), WAIT_OBJECT_0);
        EXPECT_TRUE(owned_) << "the other thread holds the mutex";
    }
    MutexHolder(const MutexHolder&) = delete;
    MutexHolder& operator=(const MutexHolder&) = delete;
    ~MutexHolder() {
        SetEvent(done_.get());
        holder_.join();
    }

private:
    UniqueHandle held_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle done_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    bool owned_ = false;
    std::thread holder_;  // last: starts once the events exist
};

}  // namespace zq::perf::test
