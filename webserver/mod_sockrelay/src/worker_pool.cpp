#include "worker_pool.h"

#include <apr_signal.h>
#include <apr_strings.h>
#include <apr_time.h>

#include <csignal>
#include <string>

#include "relay.h"

namespace sockrelay {

namespace {

constexpr apr_int32_t kPollsetSize = 10;
constexpr apr_interval_time_t kConnectTimeout = apr_time_from_sec(5);
constexpr std::size_t kFramesPerSend = 64;

// One received chunk and the pool that owns it; the dispatching thread frees it.
struct Chunk {
    apr_pool_t* pool;
    char* text;
    apr_size_t length;
};

std::string AprError(apr_status_t status) {
    char text[256];
    return apr_strerror(status, text, sizeof text);
}

std::string WorkerName(const Worker& w) { return "worker " + std::to_string(w.slot->index); }

void SetPollEvents(Worker& w, apr_int16_t events) {
    if (w.pollEntry.reqevents == events) return;
    apr_pollset_remove(w.pollset.load(), &w.pollEntry);
    w.pollEntry.reqevents = events;
    apr_pollset_add(w.pollset.load(), &w.pollEntry);
}

// Asks the connection thread to finish the worker (it alone closes and marks it dead).
void RequestReset(Worker& w) {
    w.resetRequested = true;
    if (apr_pollset_t* pollset = w.pollset.load()) apr_pollset_wakeup(pollset);
}

void SignalWritable(Worker& w) {
    apr_thread_mutex_lock(w.writeMutex);
    w.writable = true;
    apr_thread_cond_broadcast(w.writeReady);
    apr_thread_mutex_unlock(w.writeMutex);
}

// The sending thread waits here until the connection thread sees the socket writable or the
// worker is dead.
void WaitWritable(Worker& w) {
    apr_thread_mutex_lock(w.writeMutex);
    w.writable = false;
    apr_thread_mutex_unlock(w.writeMutex);
    w.wantWrite = true;
    apr_pollset_wakeup(w.pollset.load());
    apr_thread_mutex_lock(w.writeMutex);
    while (!w.writable && !w.dead) apr_thread_cond_wait(w.writeReady, w.writeMutex);
    apr_thread_mutex_unlock(w.writeMutex);
}

// Finishing: dead, the connection shut (closed when the set is freed, so no other thread
// can meet a reused descriptor), the other threads woken, the watchdog told.
void Finish(Worker& w, const std::string& why) {
    if (w.dead.exchange(true)) return;
    if (w.socket) apr_socket_shutdown(w.socket, APR_SHUTDOWN_READWRITE);
    apr_thread_mutex_lock(w.writeMutex);
    apr_thread_cond_broadcast(w.writeReady);
    apr_thread_mutex_unlock(w.writeMutex);
    if (w.dispatchThread) apr_queue_push(w.receiveQueue, nullptr);  // the dispatcher's last item
    apr_queue_interrupt_all(w.slot->sendQueue);
    w.relay->Log().Write(WorkerName(w) + " finished: " + why);
    w.relay->WorkerFinished();
}

bool ConnectToServer(Worker& w) {
    apr_pool_t* pool = w.pool.get();
    const RelayConfig& config = *w.config;
    apr_sockaddr_t* address = nullptr;
    apr_status_t status = apr_socket_create(&w.socket, APR_INET, SOCK_STREAM, APR_PROTO_TCP, pool);
    if (status == APR_SUCCESS) {
        status = apr_sockaddr_info_get(&address, config.host.c_str(), APR_INET,
                                       static_cast<apr_port_t>(config.port), 0, pool);
    }
    if (status == APR_SUCCESS) {
        apr_socket_timeout_set(w.socket, kConnectTimeout);
        status = apr_socket_connect(w.socket, address);
    }
    if (status != APR_SUCCESS) {
        w.relay->Log().Write(WorkerName(w) + ": cannot connect to " + config.host + ":" +
                             std::to_string(config.port) + ": " + AprError(status));
        return false;
    }
    // Frames are small and answered: no waiting for more bytes before sending.
    apr_socket_opt_set(w.socket, APR_TCP_NODELAY, 1);
    apr_socket_opt_set(w.socket, APR_SO_NONBLOCK, 1);
    apr_socket_timeout_set(w.socket, 0);
    return true;
}

// Reads what the socket holds into chunks for the dispatcher; false when the connection is
// over (end of stream or an error). Each read lands in its chunk's own memory, with a zero
// byte behind it.
bool ReceiveFromServer(Worker& w) {
    for (;;) {
        UniquePool pool = makePool(w.pool.get());
        if (!pool) return false;
        auto* chunk = static_cast<Chunk*>(apr_palloc(pool.get(), sizeof(Chunk)));
        chunk->text = static_cast<char*>(apr_palloc(pool.get(), kReceiveBufferSize + 1));
        apr_size_t length = kReceiveBufferSize;
        const apr_status_t status = apr_socket_recv(w.socket, chunk->text, &length);
        if (length > 0) {
            chunk->text[length] = '\0';
            chunk->length = length;
            chunk->pool = pool.release();
            apr_queue_push(w.receiveQueue, chunk);
        }
        if (APR_STATUS_IS_EAGAIN(status)) return true;
        if (status != APR_SUCCESS || length == 0) return false;
        // A short read took everything there was; the poll reports the next bytes.
        if (length < kReceiveBufferSize) return true;
    }
}

// Takes what the queue holds without waiting, up to one send's worth of frames.
void TopUp(WorkerSlot& slot) {
    std::size_t bytes = 0;
    for (QueuedFrame* frame : slot.sending) bytes += frame->length;
    void* item = nullptr;
    while (slot.sending.size() < kFramesPerSend && bytes < kReceiveBufferSize &&
           apr_queue_trypop(slot.sendQueue, &item) == APR_SUCCESS) {
        slot.sending.push_back(static_cast<QueuedFrame*>(item));
        bytes += slot.sending.back()->length;
    }
}

// Frees the frames the last send completed.
void Consume(WorkerSlot& slot, apr_size_t sent) {
    slot.sentCount += sent;
    while (!slot.sending.empty() && slot.sentCount >= slot.sending.front()->length) {
        slot.sentCount -= slot.sending.front()->length;
        FreeFrame(slot.sending.front());
        slot.sending.pop_front();
    }
}

void* APR_THREAD_FUNC WorkerSendLoop(apr_thread_t*, void* data) {
    Worker& w = *static_cast<Worker*>(data);
    WorkerSlot& slot = *w.slot;
#ifdef SIGPIPE
    apr_signal_block(SIGPIPE);  // a peer gone shows as an error of the send, not a signal
#endif
    slot.sentCount = 0;  // frames left by the last connection go out whole
    while (!w.dead) {
        if (slot.sending.empty()) {
            void* item = nullptr;
            const apr_status_t status = apr_queue_pop(slot.sendQueue, &item);
            if (APR_STATUS_IS_EINTR(status)) continue;
            if (status != APR_SUCCESS) break;
            slot.sending.push_back(static_cast<QueuedFrame*>(item));
            continue;  // dead may have been set while waiting: the frame then stays for the next set
        }
        // Frames that are waiting go out together, in order, in one gathered send.
        TopUp(slot);
        struct iovec pieces[kFramesPerSend];
        apr_size_t offered = 0;
        std::size_t count = 0;
        for (QueuedFrame* frame : slot.sending) {
            const apr_size_t skip = count == 0 ? static_cast<apr_size_t>(slot.sentCount) : 0;
            pieces[count].iov_base = frame->text + skip;
            pieces[count].iov_len = frame->length - skip;
            offered += pieces[count++].iov_len;
        }
        apr_size_t sent = 0;
        const apr_status_t status = apr_socket_sendv(w.socket, pieces, static_cast<apr_int32_t>(count), &sent);
        Consume(slot, sent);
        if (sent == offered) continue;
        if (status != APR_SUCCESS && !APR_STATUS_IS_EAGAIN(status)) RequestReset(w);
        WaitWritable(w);
    }
    w.sendDone = true;
    return nullptr;
}

void* APR_THREAD_FUNC WorkerDispatchLoop(apr_thread_t*, void* data) {
    Worker& w = *static_cast<Worker*>(data);
    const FrameReader::Sink deliver = [&w](const ReceivedFrame& frame) { w.relay->DeliverToClient(frame); };
    bool reported = false;
    for (;;) {
        void* item = nullptr;
        if (apr_queue_pop(w.receiveQueue, &item) != APR_SUCCESS || !item) break;
        auto* chunk = static_cast<Chunk*>(item);
        if (!w.reader->Feed(chunk->text, chunk->length, deliver) && !reported) {
            reported = true;
            w.relay->Log().Write(WorkerName(w) + ": malformed frame from the server; connection reset");
            RequestReset(w);
        }
        apr_pool_destroy(chunk->pool);
    }
    return nullptr;
}

bool StartThread(apr_thread_t** thread, apr_thread_start_t body, Worker& w) {
    return apr_thread_create(thread, nullptr, body, &w, w.pool.get()) == APR_SUCCESS;
}

void* APR_THREAD_FUNC WorkerIoLoop(apr_thread_t*, void* data) {
    Worker& w = *static_cast<Worker*>(data);
    if (!ConnectToServer(w)) {
        Finish(w, "no connection");
        return nullptr;
    }
    apr_pollset_t* pollset = nullptr;
    if (apr_pollset_create(&pollset, kPollsetSize, w.pool.get(), APR_POLLSET_WAKEABLE) != APR_SUCCESS) {
        Finish(w, "no pollset");
        return nullptr;
    }
    w.pollEntry = apr_pollfd_t{w.pool.get(), APR_POLL_SOCKET, APR_POLLIN, 0, {}, &w};
    w.pollEntry.desc.s = w.socket;
    apr_pollset_add(pollset, &w.pollEntry);
    w.pollset = pollset;
    if (!StartThread(&w.sendThread, WorkerSendLoop, w) || !StartThread(&w.dispatchThread, WorkerDispatchLoop, w)) {
        Finish(w, "no threads");
        return nullptr;
    }
    w.relay->Log().Write(WorkerName(w) + " connected to " + w.config->host + ":" + std::to_string(w.config->port));
    std::string why = "reset";
    while (!w.resetRequested) {
        if (w.wantWrite.exchange(false)) SetPollEvents(w, APR_POLLIN | APR_POLLOUT);
        apr_int32_t count = 0;
        const apr_pollfd_t* signalled = nullptr;
        const apr_status_t status = apr_pollset_poll(pollset, -1, &count, &signalled);
        if (APR_STATUS_IS_EINTR(status)) continue;  // a wake-up: look at the requests
        if (status != APR_SUCCESS) {
            why = "poll failed: " + AprError(status);
            break;
        }
        bool over = false;
        for (apr_int32_t i = 0; i < count; ++i) {
            const apr_int16_t events = signalled[i].rtnevents;
            if (events & APR_POLLIN) {
                if (!ReceiveFromServer(w)) over = true;
            } else if (events & (APR_POLLHUP | APR_POLLERR | APR_POLLNVAL)) {
                over = true;
            }
            if (events & APR_POLLOUT) {
                SignalWritable(w);
                SetPollEvents(w, APR_POLLIN);
            }
        }
        if (over) {
            why = "the server closed the connection";
            break;
        }
    }
    Finish(w, why);
    return nullptr;
}

}  // namespace

bool CreateWorkerSlots(apr_pool_t* pool, const RelayConfig& config, std::vector<WorkerSlot>& slots) {
    slots = std::vector<WorkerSlot>(static_cast<std::size_t>(config.poolSize));
    for (std::size_t i = 0; i < slots.size(); ++i) {
        slots[i].index = static_cast<int>(i);
        if (apr_queue_create(&slots[i].sendQueue, static_cast<unsigned>(config.queueSize), pool) != APR_SUCCESS) {
            slots.clear();
            return false;
        }
    }
    return true;
}

std::unique_ptr<WorkerSet> CreateWorkers(Relay& relay, apr_pool_t* parent, std::vector<WorkerSlot>& slots) {
    const RelayConfig& config = relay.Config();
    if (slots.empty()) return nullptr;
    auto set = std::make_unique<WorkerSet>();
    set->pool = makePool(parent);
    if (!set->pool) return nullptr;
    for (WorkerSlot& slot : slots) {
        auto w = std::make_unique<Worker>();
        w->relay = &relay;
        w->slot = &slot;
        w->config = &config;
        w->pool = makePool(set->pool.get());
        w->reader = std::make_unique<FrameReader>(static_cast<std::size_t>(config.maxFrameLength));
        const bool made =
            w->pool && apr_queue_create(&w->receiveQueue, static_cast<unsigned>(config.queueSize), w->pool.get()) == APR_SUCCESS &&
            apr_thread_mutex_create(&w->writeMutex, APR_THREAD_MUTEX_DEFAULT, w->pool.get()) == APR_SUCCESS &&
            apr_thread_cond_create(&w->writeReady, w->pool.get()) == APR_SUCCESS &&
            StartThread(&w->ioThread, WorkerIoLoop, *w);
        Worker& added = *w;
        set->workers.push_back(std::move(w));
        if (!made) {
            added.dead = true;
            StopWorkers(*set);
            return nullptr;
        }
    }
    return set;
}

void StopWorkers(WorkerSet& set) {
    for (auto& w : set.workers) RequestReset(*w);
    for (auto& w : set.workers) {
        apr_status_t ignored = APR_SUCCESS;
        if (w->ioThread) apr_thread_join(&ignored, w->ioThread);
        if (w->sendThread) {
            // The sending thread may be between its look at the dead flag and its wait on the
            // shared queue: repeat the interruption until it has gone.
            while (!w->sendDone) {
                apr_queue_interrupt_all(w->slot->sendQueue);
                apr_sleep(1000);
            }
            apr_thread_join(&ignored, w->sendThread);
        }
        if (w->dispatchThread) apr_thread_join(&ignored, w->dispatchThread);
    }
}

void EnqueueToWorker(WorkerSlot& slot, QueuedFrame* frame) {
    for (;;) {
        const apr_status_t status = apr_queue_push(slot.sendQueue, frame);
        if (status == APR_SUCCESS) return;
        if (!APR_STATUS_IS_EINTR(status)) break;  // interrupted while full: wait again
    }
    FreeFrame(frame);
}

}  // namespace sockrelay
