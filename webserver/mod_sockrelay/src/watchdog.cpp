#include "watchdog.h"

#include <apr_network_io.h>
#include <apr_time.h>

#include "apr_owners.h"
#include "relay.h"

namespace sockrelay {

namespace {
constexpr apr_interval_time_t kProbeTimeout = apr_time_from_sec(5);
}

bool Watchdog::StartWatchdog(Relay& relay, apr_pool_t* pool, const std::string& host, int port) {
    relay_ = &relay;
    pool_ = pool;
    host_ = host;
    port_ = port;
    apr_thread_mutex_t* mutex = nullptr;
    if (apr_thread_mutex_create(&mutex, APR_THREAD_MUTEX_DEFAULT, pool) != APR_SUCCESS ||
        apr_thread_cond_create(&condition_, pool) != APR_SUCCESS)
        return false;
    mutex_ = mutex;
    return apr_thread_create(&thread_, nullptr, Run, this, pool) == APR_SUCCESS;
}

void Watchdog::Signal() {
    apr_thread_mutex_t* mutex = mutex_;
    if (!mutex) return;  // no watchdog yet: it looks at the workers when it starts
    apr_thread_mutex_lock(mutex);
    apr_thread_cond_broadcast(condition_);
    apr_thread_mutex_unlock(mutex);
}

void* APR_THREAD_FUNC Watchdog::Run(apr_thread_t*, void* self) {
    static_cast<Watchdog*>(self)->WatchdogLoop();
    return nullptr;
}

int Watchdog::ProbePort() {
    UniquePool pool = makePool(pool_);
    if (!pool) return -1;
    apr_sockaddr_t* address = nullptr;
    if (apr_sockaddr_info_get(&address, host_.c_str(), APR_UNSPEC, static_cast<apr_port_t>(port_), 0, pool.get()) !=
        APR_SUCCESS)
        return 0;  // not resolvable: nothing to connect to either
    apr_socket_t* probe = nullptr;
    if (apr_socket_create(&probe, address->family, SOCK_STREAM, APR_PROTO_TCP, pool.get()) != APR_SUCCESS) return -1;
    apr_socket_timeout_set(probe, kProbeTimeout);
    // Binding fails while the server holds the port.
    const bool free = apr_socket_bind(probe, address) == APR_SUCCESS && apr_socket_listen(probe, 0) == APR_SUCCESS;
    apr_socket_close(probe);
    return free ? 0 : 1;
}

void Watchdog::Pause(apr_interval_time_t duration) {
    if (duration > 0) apr_sleep(duration);
}

void Watchdog::WatchdogLoop() {
    const apr_interval_time_t retry = apr_time_from_msec(relay_->Config().serverRetryMs);
    apr_time_t lastReplacement = 0;
    for (;;) {
        // Waits for the state, not for a signal: a worker that finished before this look
        // (a failed first connect) counts as well.
        apr_thread_mutex_t* mutex = mutex_;
        apr_thread_mutex_lock(mutex);
        while (!relay_->AnyWorkerDead()) apr_thread_cond_wait(condition_, mutex);
        apr_thread_mutex_unlock(mutex);
        for (;;) {
            const int up = ProbePort();
            if (up < 0) {
                relay_->Log().Write("watchdog: cannot create a socket; the workers are not replaced any more");
                return;
            }
            if (up) break;
            Pause(retry);  // the server is down
        }
        // A server that takes the port but drops every connection is tried once per interval.
        if (lastReplacement) Pause(lastReplacement + retry - apr_time_now());
        relay_->RecreateWorkers();
        lastReplacement = apr_time_now();
    }
}

}  // namespace sockrelay
