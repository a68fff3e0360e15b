// sockrelay.log beside the library: one line per event, "YYYY-MM-DD HH:MM:SS message".
// When the file cannot be opened, logging is off and nothing else changes.
#pragma once

#include <apr_file_io.h>
#include <apr_thread_mutex.h>

#include <string>
#include <string_view>

namespace sockrelay {

class RelayLog {
public:
    void OpenRelayLog(const std::string& path, apr_pool_t* pool);
    void Write(std::string_view message);
    bool IsOpen() const { return file_ != nullptr; }

private:
    apr_file_t* file_ = nullptr;
    apr_thread_mutex_t* mutex_ = nullptr;
};

}  // namespace sockrelay
