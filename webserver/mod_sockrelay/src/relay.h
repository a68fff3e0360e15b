// The relay's process-wide state: the global pool, the relay mutex with the two maps and
// the worker slots, the current worker set, the log and the watchdog.
#pragma once

#include <apr_hash.h>
#include <apr_thread_cond.h>
#include <apr_thread_mutex.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "relay_config.h"
#include "relay_log.h"
#include "sockrelay/relay_interface.h"
#include "watchdog.h"
#include "worker_pool.h"

namespace sockrelay {

// A connection handle: returned by the open callback, valid until the close callback.
struct Connection {
    char id[9];
    apr_pool_t* pool;
    void* hostContext;
    int deliveries;  // calls of the host's send under way (relay mutex)
};

class Relay {
public:
    // Runs once; false leaves the relay without workers.
    bool InitRelay(const char* modulePath);

    Connection* Open(void* hostContext);
    void Message(Connection* connection, const char* data, std::size_t length);
    void Close(Connection* connection);

    void DeliverToClient(const ReceivedFrame& frame);
    void RecreateWorkers();
    bool AnyWorkerDead();
    void WorkerFinished();

    RelayLog& Log() { return log_; }
    const RelayConfig& Config() const { return config_; }
    Watchdog& TheWatchdog() { return watchdog_; }

private:
    WorkerSlot* PickWorker(std::string_view id);
    void Queue(std::string_view id, QueuedFrame* frame);

    apr_pool_t* globalPool_ = nullptr;
    apr_thread_mutex_t* mutex_ = nullptr;
    apr_thread_cond_t* deliveryDone_ = nullptr;
    apr_hash_t* contexts_ = nullptr;    // identifier -> Connection
    apr_hash_t* workerOfId_ = nullptr;  // identifier -> WorkerSlot
    std::vector<WorkerSlot> slots_;
    std::unique_ptr<WorkerSet> workers_;
    RelayConfig config_;
    RelayLog log_;
    Watchdog watchdog_;
};

Relay& TheRelay();

}  // namespace sockrelay
