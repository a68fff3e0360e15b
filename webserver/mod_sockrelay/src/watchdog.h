// The watchdog thread: notices that a worker has finished, waits for the server's port to
// be taken again, then replaces the worker set.
#pragma once

#include <apr_thread_cond.h>
#include <apr_thread_mutex.h>
#include <apr_thread_proc.h>

#include <atomic>
#include <string>

namespace sockrelay {

class Relay;

class Watchdog {
public:
    bool StartWatchdog(Relay& relay, apr_pool_t* pool, const std::string& host, int port);
    void Signal();  // a worker has finished

private:
    static void* APR_THREAD_FUNC Run(apr_thread_t* thread, void* self);
    void WatchdogLoop();
    // True when something holds the port (the server is taken to be up), false when it
    // is free; nothing when no socket can be made.
    int ProbePort();
    void Pause(apr_interval_time_t duration);

    Relay* relay_ = nullptr;
    apr_pool_t* pool_ = nullptr;
    std::string host_;
    int port_ = 0;
    apr_thread_t* thread_ = nullptr;
    std::atomic<apr_thread_mutex_t*> mutex_{nullptr};  // set last: workers may signal before
    apr_thread_cond_t* condition_ = nullptr;
};

}  // namespace sockrelay
