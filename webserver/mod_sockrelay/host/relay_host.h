// A stand-in for the web-server connector: loads the relay by name, stores the module path
// in its table, gives every connection a context with the send function at byte 36 and
// drives open, message and close. It keeps what the relay sends each connection.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "sockrelay/relay_interface.h"

namespace sockrelay::host {

class HostConnection {
public:
    // keepTexts false: only the arrivals are counted (for measurements).
    explicit HostConnection(bool keepTexts = true);
    void* Context() { return context_; }
    void* handle = nullptr;

    std::vector<std::string> Received();
    // Waits until at least count messages have arrived in all; false at the timeout.
    bool WaitForMessages(std::size_t count, std::chrono::milliseconds timeout);
    std::size_t Arrivals();

private:
    static int ZQ_RELAY_CALL Send(void* context, int zero, const char* text, int length);

    // The host's context: the send function at byte 36, this object at byte 48.
    alignas(8) unsigned char context_[64] = {};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::string> received_;
    std::size_t arrivals_ = 0;
    bool keepTexts_;
};

class RelayHost {
public:
    ~RelayHost();
    // Loads the library; modulePath is what the host stores as the library's full path.
    bool Load(const std::string& library, const std::string& modulePath, std::string& error);
    RelayInterface* Table() const { return table_; }

    HostConnection* Open(bool keepTexts = true);
    void Message(HostConnection* connection, std::string_view text);
    void Close(HostConnection* connection);

private:
    void* module_ = nullptr;
    RelayInterface* table_ = nullptr;
    std::vector<char> modulePath_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<HostConnection>> connections_;
};

}  // namespace sockrelay::host
