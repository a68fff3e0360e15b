// Drives tests/loopback_server.py, the independent stand-in for the server: starts it,
// sends it commands and collects what it reports.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sockrelay::test {

struct ServerEvent {
    std::string kind;   // ACCEPT, FRAME, BAD, EOF, CUT
    int connection = 0;
    std::string bytes;  // the frame, the bytes left over or read before a cut
    std::string detail; // BAD: the reason
};

class LoopbackServer {
public:
    explicit LoopbackServer(bool startDown = false);
    ~LoopbackServer();
    int Port() const { return port_; }

    // Carries out one command and waits for its acknowledgement.
    void Command(const std::string& command);
    void Send(int connection, const std::string& bytes, std::size_t piece = 0);

    std::vector<ServerEvent> Events();
    std::vector<ServerEvent> Events(const std::string& kind);
    // Waits until the events satisfy ready; false at the timeout.
    bool WaitFor(const std::function<bool(const std::vector<ServerEvent>&)>& ready,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool WaitForCount(const std::string& kind, std::size_t count,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    void ReadEvents();

    pid_t pid_ = -1;
    int toServer_ = -1;
    int fromServer_ = -1;
    int port_ = 0;
    int commands_ = 0;
    int acknowledged_ = 0;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<ServerEvent> events_;
};

std::string Hex(const std::string& bytes);
std::string Unhex(const std::string& hex);

}  // namespace sockrelay::test
