// Messages through the relay (host stand-in -> relay -> TCP -> echo server -> relay -> host)
// against the same messages over one direct TCP connection to the same echo server: batch
// throughput and single round trips, for 64-byte and 16 KiB messages.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "relay_host.h"

namespace {

using namespace std::chrono_literals;

// One send may accept only part of the data, so the loop advances past what was taken until
// nothing is left. MSG_NOSIGNAL turns a write to a closed peer into an error return, and so false,
// where SIGPIPE would end the process.
bool WriteAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        length -= static_cast<std::size_t>(n);
    }
    return true;
}

sockaddr_in Loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

// Echoes every byte back on every connection it accepts, one thread per connection.
class EchoServer {
public:
    EchoServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        // Binding to port 0 lets the kernel pick a free port, so the number has to be read back
        // before any client can connect.
        socklen_t size = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // The detached thread goes on using listener_ through this, so the object must never be
        // destroyed while it runs; Server() allocates it once and keeps it.
        std::thread([this] {
            for (;;) {
                const int fd = ::accept(listener_, nullptr, nullptr);
                if (fd < 0) return;
                // With Nagle's algorithm off, a 64-byte echo leaves at once and does not wait for
                // an earlier segment's acknowledgement. DirectConnection sets the same option on
                // its own end.
                const int one = 1;
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::thread([fd] {
                    char buffer[65536];
                    // recv gives 0 when the peer closes and a negative value on error; either ends
                    // the loop and closes the descriptor.
                    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                        if (!WriteAll(fd, buffer, static_cast<std::size_t>(n))) break;
                    ::close(fd);
                }).detach();
            }
        }).detach();
    }
    int Port() const { return port_; }

private:
    int listener_ = -1;
    int port_ = 0;
};

EchoServer& Server() {
    static EchoServer* server = new EchoServer;
    return *server;
}

// One relay per process, one worker, one host connection: the same single TCP path as the
// direct connection.
struct RelayPath {
    sockrelay::host::RelayHost host;
    sockrelay::host::HostConnection* connection = nullptr;
};

// Built on the first call and kept for the process. The order matters: Server() has to be
// listening before its port goes into config.ini, and the file has to exist before Load. The
// process id in the directory name keeps runs at the same time apart.
RelayPath& Relay() {
    static RelayPath* path = [] {
        auto* p = new RelayPath;
        const auto dir = std::filesystem::temp_directory_path() / ("sockrelay-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before Load runs.
        std::ofstream(dir / "config.ini") << "Host=127.0.0.1\nPort=" << Server().Port()
                                          << "\nConnectionPoolSize=1\nMessageQueueSize=256\nFirstOpenWaitMs=0\n";
        std::string error;
        if (!p->host.Load(ZQ_SOCKRELAY_LIBRARY, (dir / "mod_sockrelay.so").string(), error)) std::abort();
        p->connection = p->host.Open(false);
        return p;
    }();
    return *path;
}

// A direct TCP connection to the echo server, with a reader that counts what comes back.
class DirectConnection {
public:
    DirectConnection() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = Loopback(Server().Port());
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Reading on its own thread keeps the echoes draining while Send is still writing a batch.
        // Without it, a batch of 64 * 16384 = 1048576 bytes could fill the socket buffers both
        // ways and stall both ends.
        std::thread([this] {
            char buffer[65536];
            // Chunks need not match messages: a 16384-byte echo may come in several reads, or
            // several 64-byte echoes in one. Only the byte total is meaningful.
            for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;) {
                std::lock_guard lock(mutex_);
                received_ += static_cast<std::size_t>(n);
                arrived_.notify_all();
            }
        }).detach();
    }
    void Send(const std::string& message) { WriteAll(fd_, message.data(), message.size()); }
    // The total counts from the opening of the connection, not from this call, and the wait
    // returns at once if that many bytes are already in.
    void WaitForBytes(std::size_t total) {
        std::unique_lock lock(mutex_);
        arrived_.wait(lock, [&] { return received_ >= total; });
    }
    std::size_t Received() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    int fd_ = -1;
    std::mutex mutex_;
    std::condition_variable arrived_;
    // Guarded by mutex_ and never reset, so callers work from a starting value taken with
    // Received().
    std::size_t received_ = 0;
};

DirectConnection& Direct() {
    static DirectConnection* connection = new DirectConnection;
    return *connection;
}

// Small messages get the larger batch: 512 * 64 = 32768 bytes per iteration, against 64 * 16384 =
// 1048576 for the large ones.
std::size_t BatchOf(std::size_t size) { return size <= 64 ? 512 : 64; }

void BM_RelayThroughput(benchmark::State& state) {
    const std::string message(static_cast<std::size_t>(state.range(0)), 'm');
    const std::size_t batch = BatchOf(message.size());
    RelayPath& relay = Relay();
    // The connection is shared by the relay benchmarks and by repeated runs of each, so its count
    // may not start at zero. Starting from the current one makes the wait cover this run's
    // messages only.
    std::size_t expected = relay.connection->Arrivals();
    for (auto _ : state) {
        for (std::size_t i = 0; i < batch; ++i) relay.host.Message(relay.connection, message);
        expected += batch;
        relay.connection->WaitForMessages(expected, 60s);
    }
    // Counts payload in one direction only, though each byte also comes back.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch * message.size()));
}

// Same batches as the relay run, but arrivals are counted in bytes because plain TCP keeps no
// message boundaries: 512 messages of 64 bytes raise the target by 32768.
void BM_Baseline_RelayThroughput(benchmark::State& state) {
    const std::string message(static_cast<std::size_t>(state.range(0)), 'm');
    const std::size_t batch = BatchOf(message.size());
    auto& d = Direct();
    std::size_t expected = d.Received();
    for (auto _ : state) {
        for (std::size_t i = 0; i < batch; ++i) d.Send(message);
        expected += batch * message.size();
        d.WaitForBytes(expected);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * batch * message.size()));
}

// Waits for each answer before sending the next message, so one message is in flight at a time and
// an iteration measures latency, not throughput.
void BM_RelayRoundTrip(benchmark::State& state) {
    const std::string message(static_cast<std::size_t>(state.range(0)), 'r');
    RelayPath& relay = Relay();
    std::size_t expected = relay.connection->Arrivals();
    for (auto _ : state) {
        relay.host.Message(relay.connection, message);
        relay.connection->WaitForMessages(++expected, 60s);
    }
}

void BM_Baseline_RelayRoundTrip(benchmark::State& state) {
    const std::string message(static_cast<std::size_t>(state.range(0)), 'r');
    auto& d = Direct();
    std::size_t expected = d.Received();
    for (auto _ : state) {
        d.Send(message);
        expected += message.size();
        d.WaitForBytes(expected);
    }
}

// Wall-clock time is used because the relaying and echoing run on other threads while the
// benchmark thread sleeps; its own CPU time would leave that out. Each Arg is the message size
// read through range(0).
BENCHMARK(BM_RelayThroughput)->Arg(64)->Arg(16384)->UseRealTime();
BENCHMARK(BM_Baseline_RelayThroughput)->Arg(64)->Arg(16384)->UseRealTime();
BENCHMARK(BM_RelayRoundTrip)->Arg(64)->Arg(16384)->UseRealTime();
BENCHMARK(BM_Baseline_RelayRoundTrip)->Arg(64)->Arg(16384)->UseRealTime();

}  // namespace
