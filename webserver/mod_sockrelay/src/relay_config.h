// The relay's settings from config.ini beside the library.
#pragma once

#include <apr_pools.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sockrelay {

using LogLine = std::function<void(std::string_view)>;

struct RelayConfig {
    std::string host;
    int port = 0;
    int poolSize = 0;
    int packetSize = 0;  // read, not used
    int queueSize = 0;
    std::string logLevel;  // read, not used; kept with its line end
    int rotationLimit = 0;  // read, not used
    std::string maxLogFileSize;  // read, not used; kept with its line end
    // Waits and limits of this relay; the defaults are the production values.
    int firstOpenWaitMs = 10000;  // the first open's pause after starting the relay
    int serverRetryMs = 10000;  // how often the watchdog looks for a server that is down
    int maxFrameLength = 16 * 1024 * 1024;  // longest payload accepted from the server
};

// Nothing when the file cannot be opened. Values that are not usable are reported through
// log, one line each.
std::optional<RelayConfig> ReadRelayConfig(const std::string& path, apr_pool_t* pool, const LogLine& log);

}  // namespace sockrelay
