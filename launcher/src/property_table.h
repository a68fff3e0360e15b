// The server's JVM configuration file: key/value pairs, lookups that fall back to a
// table of built-in values, and "{name}" references inside values.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zq::launcher {

struct PropertyTable {
    static constexpr size_t kMaxPairs = 8192;
    std::vector<std::pair<std::string, std::string>> pairs;
};

// Where the engine's error and trace texts go; by default the debugger output.
using PropertyMessageSink = void (*)(const std::string& text);
void setPropertyMessageSink(PropertyMessageSink sink);

// A new table from the file, or nothing when it is missing, unreadable or empty.
std::optional<PropertyTable> loadProperties(const std::string& path);
// Parses the text of a configuration file as the C run-time reads it in text mode.
PropertyTable parseProperties(std::string_view data);

// Index of the pair set, or -1.
int setProperty(PropertyTable* table, const std::string& key, const std::string& value);

// A copy of the value, or nothing for a missing or empty one. With defaults, a missing or
// "{default}" value comes from the defaults, and the result is substituted; a substitution
// that would pass a million characters gives nothing and a message naming the key.
std::optional<std::string> lookupProperty(const PropertyTable* table, const PropertyTable* defaults,
                                          const std::string& key);

// The text with its references substituted; empty, with a message, past the same bound.
std::string SubstituteProperties(const std::string& text, const PropertyTable* table,
                                 const PropertyTable* defaults);

}  // namespace zq::launcher
