/*
 * Appends time-stamped lines to the log file. OpenRelayLog must have returned before other threads
 * call Write, which looks at file_ without holding the lock.
 */
#include "relay_log.h"

#include <apr_time.h>

namespace sockrelay {

void RelayLog::OpenRelayLog(const std::string& path, apr_pool_t* pool) {
    apr_file_t* file = nullptr;
    if (apr_file_open(&file, path.c_str(), APR_FOPEN_WRITE | APR_FOPEN_CREATE | APR_FOPEN_APPEND | APR_FOPEN_XTHREAD,
                      APR_OS_DEFAULT, pool) != APR_SUCCESS)
        return;
    if (apr_thread_mutex_create(&mutex_, APR_THREAD_MUTEX_DEFAULT, pool) != APR_SUCCESS) {
        apr_file_close(file);
        return;
    }
    apr_file_inherit_set(file);
    // Set last, once the mutex exists: Write takes a non-null file_ as the sign that mutex_ can be
    // locked.
    file_ = file;
}

void RelayLog::Write(std::string_view message) {
    if (!file_) return;
    apr_time_exp_t now{};
    apr_time_exp_lt(&now, apr_time_now());
    char stamp[32];
    apr_size_t stampLength = 0;
    apr_strftime(stamp, &stampLength, sizeof stamp, "%Y-%m-%d %H:%M:%S ", &now);
    std::string line(stamp, stampLength);
    line.append(message);
    line += '\n';
    // The line is complete before the lock is taken, so threads wait only for the file write.
    apr_thread_mutex_lock(mutex_);
    apr_size_t written = line.size();
    apr_file_write_full(file_, line.data(), line.size(), &written);
    apr_thread_mutex_unlock(mutex_);
}

}  // namespace sockrelay
