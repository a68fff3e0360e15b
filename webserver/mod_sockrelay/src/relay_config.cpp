/*
 * Reads the settings file line by line into a RelayConfig. Each line is split at its first equals
 * sign, the name is looked up in a fixed table, and the matching row tells Apply how to convert
 * the value and which member receives it. Settings that no line names keep the defaults of
 * RelayConfig. Only a file that cannot be opened gives no result; a number out of range costs one
 * log line and reading goes on.
 */
#include "relay_config.h"

#include <apr_file_io.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace sockrelay {

namespace {

enum class ValueKind {
    Host,       // cut at its last carriage return and its first line feed
    Integer,    // leading decimal digits, 32 bits
    WholeText,  // stored as it is, line end included
};

// Apply uses the member pointer that belongs to kind without checking it, so a row must set number
// for Integer and text for the other two kinds.
struct ConfigKey {
    const char* name;
    ValueKind kind;
    int RelayConfig::*number;
    std::string RelayConfig::*text;
};

constexpr ConfigKey kKeys[] = {
    {"Host", ValueKind::Host, nullptr, &RelayConfig::host},
    {"Port", ValueKind::Integer, &RelayConfig::port, nullptr},
    {"ConnectionPoolSize", ValueKind::Integer, &RelayConfig::poolSize, nullptr},
    {"PacketSize", ValueKind::Integer, &RelayConfig::packetSize, nullptr},
    {"MessageQueueSize", ValueKind::Integer, &RelayConfig::queueSize, nullptr},
    {"LogLevel", ValueKind::WholeText, nullptr, &RelayConfig::logLevel},
    {"RotationLimit", ValueKind::Integer, &RelayConfig::rotationLimit, nullptr},
    {"MaxLogFileSize", ValueKind::WholeText, nullptr, &RelayConfig::maxLogFileSize},
    {"FirstOpenWaitMs", ValueKind::Integer, &RelayConfig::firstOpenWaitMs, nullptr},
    {"ServerRetryMs", ValueKind::Integer, &RelayConfig::serverRetryMs, nullptr},
    {"MaxFrameLength", ValueKind::Integer, &RelayConfig::maxFrameLength, nullptr},
};

constexpr std::size_t kLineBuffer = 8192;  // lines up to 8191 characters

std::string WithoutLineEnd(std::string_view value) {
    return std::string(value.substr(0, value.find_first_of("\r\n")));
}

// "ab\r\n" gives "ab". Because the last carriage return counts, an earlier one stays: "ab\rcd\r\n"
// gives "ab\rcd".
std::string HostValue(std::string_view value) {
    if (const std::size_t cr = value.rfind('\r'); cr != std::string_view::npos) value = value.substr(0, cr);
    return std::string(value.substr(0, value.find('\n')));
}

// As C's decimal reading: blanks, a sign, then leading digits; no digits reads as 0.
// A number outside 32 bits is refused.
bool IntegerValue(const std::string& value, int& result) {
    // strtoll sets errno only on failure, so an old ERANGE left here would refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long long number = std::strtoll(value.c_str(), &end, 10);
    // ERANGE covers what long long cannot hold, the comparisons cover the rest: 3000000000 parses
    // but exceeds INT_MAX, 2147483647.
    if (errno == ERANGE || number < INT_MIN || number > INT_MAX) return false;
    result = static_cast<int>(number);
    return true;
}

void Apply(RelayConfig& config, const ConfigKey& key, std::string_view value, int lineNumber, const LogLine& log) {
    const std::string where = "config.ini line " + std::to_string(lineNumber) + ": " + key.name + " ";
    switch (key.kind) {
        case ValueKind::Host:
            config.*key.text = HostValue(value);
            return;
        case ValueKind::WholeText:
            config.*key.text = std::string(value);
            return;
        case ValueKind::Integer: {
            // The line end goes first so that a message quoting the value stays on one line.
            const std::string shown = WithoutLineEnd(value);
            int number = 0;
            if (!IntegerValue(shown, number)) {
                log(where + "value \"" + shown + "\" is out of range; ignored");
                // The member keeps its default, or the value of an earlier line with the same
                // name.
                return;
            }
            if (shown.find_first_of("0123456789") == std::string::npos)
                log(where + "value \"" + shown + "\" is not a number; read as 0");
            config.*key.number = number;
            return;
        }
    }
}

}  // namespace

std::optional<RelayConfig> ReadRelayConfig(const std::string& path, apr_pool_t* pool, const LogLine& log) {
    apr_file_t* file = nullptr;
    if (apr_file_open(&file, path.c_str(), APR_FOPEN_READ | APR_FOPEN_BINARY, APR_OS_DEFAULT, pool) != APR_SUCCESS) {
        log("cannot open " + path + "; the relay has no workers");
        return std::nullopt;
    }
    RelayConfig config;
    char buffer[kLineBuffer];
    int lineNumber = 0;
    bool continuation = false;  // the rest of a line longer than the buffer
    while (apr_file_gets(buffer, sizeof buffer, file) == APR_SUCCESS) {
        const std::string_view line(buffer);
        const bool complete = !line.empty() && line.back() == '\n';
        const bool skip = continuation;
        // A line of 9000 characters arrives as 8191 and then 809. The first part is evaluated, the
        // second is skipped without being counted, so lineNumber still matches the file.
        continuation = !complete;
        if (skip) continue;
        ++lineNumber;
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        // The name is compared exactly, blanks included: "Port =1" matches no key and is passed
        // over silently.
        const std::string_view name = line.substr(0, equals);
        const std::string_view value = line.substr(equals + 1);
        // Without this check an empty Integer value would replace the default with 0.
        if (value.empty() || value == "\n" || value == "\r\n") continue;  // a key without a value
        for (const ConfigKey& key : kKeys) {
            // A name that occurs again is applied again, so its last usable value wins.
            if (name == key.name) Apply(config, key, value, lineNumber, log);
        }
    }
    apr_file_close(file);
    return config;
}

}  // namespace sockrelay
