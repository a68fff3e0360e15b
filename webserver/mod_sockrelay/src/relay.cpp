#include "relay.h"

#include <apr_general.h>

#include <cstdlib>
#include <cstring>

#include "connection_id.h"

namespace sockrelay {

namespace {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

constexpr apr_ssize_t kIdKeyLength = static_cast<apr_ssize_t>(kConnectionIdLength);

}  // namespace

Relay& TheRelay() {
    // Never destroyed: its threads run until the process ends.
    static Relay* relay = new Relay;
    return *relay;
}

bool Relay::InitRelay(const char* modulePath) {
    if (!modulePath) return false;
    std::string directory(modulePath);
    directory.erase(std::min(directory.size(), directory.rfind(kPathSeparator)));
    if (apr_initialize() != APR_SUCCESS) return false;
#ifdef _WIN32
    // Windows ends the other threads before a library's exit handlers run; elsewhere they
    // would still be using what apr_terminate frees.
    std::atexit(apr_terminate);
#endif
    if (apr_pool_create(&globalPool_, nullptr) != APR_SUCCESS) return false;
    log_.OpenRelayLog(directory + kPathSeparator + "sockrelay.log", globalPool_);

    const auto logLine = [this](std::string_view line) { log_.Write(line); };
    std::optional<RelayConfig> config =
        ReadRelayConfig(directory + kPathSeparator + "config.ini", globalPool_, logLine);
    if (!config) return false;
    config_ = *config;

    if (apr_thread_mutex_create(&mutex_, APR_THREAD_MUTEX_DEFAULT, globalPool_) != APR_SUCCESS ||
        apr_thread_cond_create(&deliveryDone_, globalPool_) != APR_SUCCESS) {
        mutex_ = nullptr;
        return false;
    }
    contexts_ = apr_hash_make(globalPool_);
    workerOfId_ = apr_hash_make(globalPool_);

    // Settings that allow no worker leave the relay forwarding nothing.
    const auto refuse = [this](const std::string& why) {
        log_.Write(why + "; no workers");
        return false;
    };
    const auto outOfRange = [](const char* key, int value) {
        return std::string(key) + " " + std::to_string(value) + " is out of range";
    };
    if (config_.poolSize < 1) return refuse(outOfRange("ConnectionPoolSize", config_.poolSize));
    if (config_.port < 0 || config_.port > 65535) return refuse(outOfRange("Port", config_.port));
    if (config_.queueSize < 1) return refuse(outOfRange("MessageQueueSize", config_.queueSize));
    if (config_.maxFrameLength < 1) return refuse(outOfRange("MaxFrameLength", config_.maxFrameLength));
    if (!CreateWorkerSlots(globalPool_, config_, slots_)) return refuse("cannot create the send queues");

    apr_thread_mutex_lock(mutex_);
    workers_ = CreateWorkers(*this, globalPool_, slots_);
    const bool created = workers_ != nullptr;
    apr_thread_mutex_unlock(mutex_);
    if (!created) return refuse("cannot create the workers");
    log_.Write("relay started: " + std::to_string(config_.poolSize) + " workers to " + config_.host + ":" +
               std::to_string(config_.port));
    return watchdog_.StartWatchdog(*this, globalPool_, config_.host, config_.port);
}

WorkerSlot* Relay::PickWorker(std::string_view id) {
    if (slots_.empty()) return nullptr;
    if (auto* mapped = static_cast<WorkerSlot*>(apr_hash_get(workerOfId_, id.data(), kIdKeyLength))) return mapped;
    WorkerSlot* least = &slots_.front();
    for (WorkerSlot& slot : slots_) {
        if (slot.load < least->load) least = &slot;
    }
    ++least->load;
    apr_hash_set(workerOfId_, id.data(), kIdKeyLength, least);
    return least;
}

Connection* Relay::Open(void* hostContext) {
    auto* connection = new Connection{};
    connection->hostContext = hostContext;
    if (!mutex_) return connection;  // no relay: a handle that forwards nothing
    std::optional<std::string> id = GenerateConnectionId();
    if (!id) {
        log_.Write("the random source gave no connection identifier; the connection is not relayed");
        return connection;
    }
    connection->pool = makePool(globalPool_).release();
    apr_thread_mutex_lock(mutex_);
    // Identifiers of open connections stay unique.
    while (id && apr_hash_get(contexts_, id->data(), kIdKeyLength)) id = GenerateConnectionId();
    if (id) {
        std::memcpy(connection->id, id->c_str(), kConnectionIdLength + 1);
        apr_hash_set(contexts_, connection->id, kIdKeyLength, connection);
    }
    WorkerSlot* slot = id ? PickWorker(connection->id) : nullptr;
    apr_thread_mutex_unlock(mutex_);
    if (slot) EnqueueToWorker(*slot, BuildOpenFrame(globalPool_, connection->id));
    return connection;
}

void Relay::Message(Connection* connection, const char* data, std::size_t length) {
    if (!connection || !connection->id[0]) return;
    apr_thread_mutex_lock(mutex_);
    WorkerSlot* slot = PickWorker(connection->id);
    apr_thread_mutex_unlock(mutex_);
    // The push waits while the queue is full, without the relay mutex: the other
    // connections and the watchdog go on meanwhile.
    if (slot) EnqueueToWorker(*slot, BuildDataFrame(globalPool_, connection->id, data, length));
}

void Relay::Close(Connection* connection) {
    if (!connection) return;
    if (connection->id[0]) {
        apr_thread_mutex_lock(mutex_);
        WorkerSlot* slot = PickWorker(connection->id);
        apr_hash_set(contexts_, connection->id, kIdKeyLength, nullptr);
        apr_hash_set(workerOfId_, connection->id, kIdKeyLength, nullptr);
        if (slot) --slot->load;
        // A delivery that found the context before it left the map ends before the handle goes.
        while (connection->deliveries > 0) apr_thread_cond_wait(deliveryDone_, mutex_);
        apr_thread_mutex_unlock(mutex_);
        if (slot) EnqueueToWorker(*slot, BuildCloseFrame(globalPool_, connection->id));
    }
    if (connection->pool) apr_pool_destroy(connection->pool);
    delete connection;
}

void Relay::DeliverToClient(const ReceivedFrame& frame) {
    if (frame.id.size() != kConnectionIdLength) return;
    apr_thread_mutex_lock(mutex_);
    auto* connection = static_cast<Connection*>(apr_hash_get(contexts_, frame.id.data(), kIdKeyLength));
    if (connection && !connection->hostContext) connection = nullptr;  // nowhere to deliver
    if (connection) ++connection->deliveries;
    apr_thread_mutex_unlock(mutex_);
    if (!connection) return;  // not (or no longer) open: dropped

    HostSendFunction send = nullptr;
    std::memcpy(&send, static_cast<const char*>(connection->hostContext) + kHostSendOffset, sizeof send);
    // The reader hands the text on zero-terminated, as the host may expect.
    if (send) send(connection->hostContext, 0, frame.text.data(), static_cast<int>(frame.text.size()));

    apr_thread_mutex_lock(mutex_);
    if (--connection->deliveries == 0) apr_thread_cond_broadcast(deliveryDone_);
    apr_thread_mutex_unlock(mutex_);
}

bool Relay::AnyWorkerDead() {
    apr_thread_mutex_lock(mutex_);
    bool dead = !workers_;
    if (workers_) {
        for (const auto& w : workers_->workers) dead = dead || w->dead;
    }
    apr_thread_mutex_unlock(mutex_);
    return dead;
}

void Relay::WorkerFinished() { watchdog_.Signal(); }

void Relay::RecreateWorkers() {
    apr_thread_mutex_lock(mutex_);
    std::unique_ptr<WorkerSet> old = std::move(workers_);
    apr_thread_mutex_unlock(mutex_);
    // The old threads end outside the relay mutex: a dispatcher may be delivering.
    if (old) StopWorkers(*old);
    // The slots keep their queues, the frame being sent and their connections, so every
    // connection's frames go on in order on the new connection of its slot.
    std::unique_ptr<WorkerSet> fresh = CreateWorkers(*this, globalPool_, slots_);
    log_.Write(fresh ? "workers replaced" : "cannot replace the workers");
    apr_thread_mutex_lock(mutex_);
    workers_ = std::move(fresh);
    apr_thread_mutex_unlock(mutex_);
}

}  // namespace sockrelay
