/*
 * Runs a Python script as a child process and talks to it in text lines over two pipes, commands
 * going to its standard input and reports coming from its standard output. One reader thread turns
 * the reports into the port, the number of the last acknowledged command and a growing list of
 * events, all guarded by one mutex. After each line it wakes the waiting callers, so the
 * constructor, Command and WaitFor block on the same condition variable with different predicates.
 * Events are not removed, so counts run from the start of the server.
 */
#include "loopback_server.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace sockrelay::test {

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // unsigned char keeps bytes from 0x80 up from becoming negative indexes: 0xFF gives digits 15
    // and 15, "ff".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::string Unhex(const std::string& hex) {
    std::string out;
    // Comparing i + 1 with the size lets an empty string through without underflow and ignores an
    // odd last digit: "0a3" gives one byte.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

LoopbackServer::LoopbackServer(bool startDown) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // The child must not inherit the parent's ends. With a write end of its own input still open
    // it would not see end of file when the parent closes the pipe.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = ZQ_LOOPBACK_SERVER;
    std::vector<char*> argv{const_cast<char*>("python3"), script.data()};
    // Declared outside the if because argv keeps a pointer into it until the spawn.
    std::string down = "--down";
    if (startDown) argv.push_back(down.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start the loopback server");
    posix_spawn_file_actions_destroy(&actions);
    // The parent gives up the child's ends. If it kept out[1], the reader would not see end of
    // file after the child exits, and the join in the destructor would hang.
    close(in[0]);
    close(out[1]);
    toServer_ = in[1];
    fromServer_ = out[0];
    reader_ = std::thread([this] { ReadEvents(); });
    std::unique_lock lock(mutex_);
    // Port 0 stands for "not reported yet"; the reader sets it from the PORT line.
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return port_ != 0; }))
        throw std::runtime_error("the loopback server did not start");
}

LoopbackServer::~LoopbackServer() {
    const std::string quit = "QUIT\n";
    (void)!write(toServer_, quit.data(), quit.size());
    close(toServer_);
    // The reader stops at the end of the child's output, so this waits until the child has closed
    // it. waitpid then collects the exit status so that no zombie is left.
    reader_.join();
    close(fromServer_);
    int status = 0;
    waitpid(pid_, &status, 0);
}

void LoopbackServer::ReadEvents() {
    // fclose closes the descriptor it was given, so the stream gets a duplicate and fromServer_
    // stays for the destructor to close.
    FILE* in = fdopen(dup(fromServer_), "r");
    char* line = nullptr;
    std::size_t size = 0;
    while (getline(&line, &size, in) > 0) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        std::lock_guard lock(mutex_);
        if (kind == "PORT") {
            words >> port_;
        } else if (kind == "OK") {
            words >> acknowledged_;
        } else {
            ServerEvent event;
            event.kind = kind;
            words >> event.connection;
            std::string hex;
            // A BAD line has one more word than the other events, the reason, between the
            // connection number and the hex bytes. A line without hex bytes leaves bytes empty.
            if (kind == "BAD") words >> event.detail;
            words >> hex;
            event.bytes = Unhex(hex);
            events_.push_back(event);
        }
        changed_.notify_all();
    }
    free(line);
    fclose(in);
}

// The number isn't sent: the server's OK count has to match commands_. Commands must therefore be
// written in the order they are numbered, which holds while one thread issues them.
void LoopbackServer::Command(const std::string& command) {
    const std::string line = command + "\n";
    int number = 0;
    {
        // Released before the write, which can block on a full pipe, so that the reader can go on
        // storing events.
        std::lock_guard lock(mutex_);
        number = ++commands_;
    }
    if (write(toServer_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        throw std::runtime_error("the loopback server is gone");
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [&] { return acknowledged_ >= number; }))
        throw std::runtime_error("no answer to " + command);
}

void LoopbackServer::Send(int connection, const std::string& bytes, std::size_t piece) {
    // Hex keeps newlines and zero bytes from breaking the line protocol. A piece of 0 means one
    // unsplit send.
    if (piece)
        Command("SENDSPLIT " + std::to_string(connection) + " " + std::to_string(piece) + " " + Hex(bytes));
    else
        Command("SEND " + std::to_string(connection) + " " + Hex(bytes));
}

std::vector<ServerEvent> LoopbackServer::Events() {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<ServerEvent> LoopbackServer::Events(const std::string& kind) {
    std::vector<ServerEvent> matching;
    for (const ServerEvent& e : Events())
        if (e.kind == kind) matching.push_back(e);
    return matching;
}

bool LoopbackServer::WaitFor(const std::function<bool(const std::vector<ServerEvent>&)>& ready,
                             std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // ready runs with mutex_ held, so it must use the vector it is given. Calling Events() from it
    // would lock the same mutex again.
    return changed_.wait_for(lock, timeout, [&] { return ready(events_); });
}

bool LoopbackServer::WaitForCount(const std::string& kind, std::size_t count, std::chrono::milliseconds timeout) {
    return WaitFor(
        [&](const std::vector<ServerEvent>& events) {
            std::size_t n = 0;
            // The comparison adds 0 or 1. The count covers all events since the start, so callers
            // add what they expect to what was there before.
            for (const ServerEvent& e : events) n += e.kind == kind;
            return n >= count;
        },
        timeout);
}

}  // namespace sockrelay::test
