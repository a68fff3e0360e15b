// Kernel objects behind a HANDLE: reference counted, waitable, closed by CloseHandle.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <windows.h>

namespace zqplat {

class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waits until the object is signalled: WAIT_OBJECT_0 or WAIT_TIMEOUT. Objects that
    // live outside this process (named mutexes) wait their own way.
    virtual DWORD wait(DWORD milliseconds);
    void addRef() { refs_.fetch_add(1); }
    void release() {
        if (refs_.fetch_sub(1) == 1) delete this;
    }

protected:
    // Called with mutex_ held once the wait is satisfied (auto-reset events reset here).
    virtual void consumeSignal() {}
    void signal(bool all);
    bool signalled_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;

private:
    std::atomic<int> refs_{1};
};

class Event final : public KernelObject {
public:
    Event(bool manualReset, bool initial) : manualReset_(manualReset) { signalled_ = initial; }
    void set() { signal(manualReset_); }
    void reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        signalled_ = false;
    }

private:
    void consumeSignal() override {
        if (!manualReset_) signalled_ = false;
    }
    bool manualReset_;
};

// Threads and processes are signalled when they end and then hold their exit code.
class Ending : public KernelObject {
public:
    void finish(DWORD exitCode) {
        exitCode_.store(exitCode);
        signal(true);
    }
    DWORD exitCode() {
        std::lock_guard<std::mutex> lock(mutex_);
        return signalled_ ? exitCode_.load() : STILL_ACTIVE;
    }

private:
    std::atomic<DWORD> exitCode_{STILL_ACTIVE};
};

class Thread final : public Ending {};
class Process final : public Ending {};

}  // namespace zqplat
