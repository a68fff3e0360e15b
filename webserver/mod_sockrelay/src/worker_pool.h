// The pool of workers: each worker holds one TCP connection to the server and three threads
// (connection and polling, sending, dispatching). What must survive a worker's connection
// (its send queue and the frame it was sending) lives in the worker's slot.
#pragma once

#include <apr_network_io.h>
#include <apr_poll.h>
#include <apr_queue.h>
#include <apr_thread_cond.h>
#include <apr_thread_mutex.h>
#include <apr_thread_proc.h>

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

#include "apr_owners.h"
#include "frames.h"
#include "relay_config.h"

namespace sockrelay {

class Relay;

// One read (and one gathered send) at most: a 16 KiB message takes a read or two, not eight.
constexpr apr_size_t kReceiveBufferSize = 65536;

// One per pool position, for the life of the relay. Guarded by the relay mutex except the
// queue (thread-safe) and the frame being sent (only the slot's running sending thread).
struct WorkerSlot {
    int index = 0;
    apr_queue_t* sendQueue = nullptr;
    // Popped, not yet completely sent, in order; sentCount bytes of the first have gone out.
    std::deque<QueuedFrame*> sending;
    apr_uint64_t sentCount = 0;
    unsigned load = 0;  // connections mapped to this slot
};

struct Worker {
    Relay* relay = nullptr;
    WorkerSlot* slot = nullptr;
    UniquePool pool;
    apr_socket_t* socket = nullptr;
    std::atomic<apr_pollset_t*> pollset{nullptr};  // made by the connection thread
    apr_pollfd_t pollEntry{};
    apr_queue_t* receiveQueue = nullptr;
    apr_thread_mutex_t* writeMutex = nullptr;
    apr_thread_cond_t* writeReady = nullptr;
    bool writable = false;  // under writeMutex
    apr_thread_t* ioThread = nullptr;
    apr_thread_t* sendThread = nullptr;
    apr_thread_t* dispatchThread = nullptr;
    const RelayConfig* config = nullptr;
    std::atomic<bool> dead{false};  // set by the connection thread only
    // Requests to the connection thread, which alone changes the pollset.
    std::atomic<bool> wantWrite{false};
    std::atomic<bool> resetRequested{false};
    std::atomic<bool> sendDone{false};
    std::unique_ptr<FrameReader> reader;  // the dispatching thread's
};

struct WorkerSet {
    UniquePool pool;
    std::vector<std::unique_ptr<Worker>> workers;
};

// The slots, made once with the first set: one send queue of the queue size each.
bool CreateWorkerSlots(apr_pool_t* pool, const RelayConfig& config, std::vector<WorkerSlot>& slots);
// A connected set over the slots; nothing when the settings allow no worker or APR fails.
std::unique_ptr<WorkerSet> CreateWorkers(Relay& relay, apr_pool_t* parent, std::vector<WorkerSlot>& slots);
// Ends every thread of a set (waking those that wait on their queues) so it can be freed.
void StopWorkers(WorkerSet& set);
// Queues a frame for sending, waiting while the queue is full. A frame whose slot is
// between connections waits for the next one.
void EnqueueToWorker(WorkerSlot& slot, QueuedFrame* frame);

}  // namespace sockrelay
