#include "property_table.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include "host.h"
#include "trace.h"

namespace zq::launcher {

namespace {

PropertyMessageSink g_sink = host::debugOutput;

// Debugger lines are cut to what the original 1024-byte line buffer held.
[[gnu::format(printf, 1, 2)]] void message(const char* format, ...) {
    char text[1021];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_sink(std::string(text) + "\r\n");
}

constexpr char kCtrlZ = 26;

// What the C run-time's text mode hands the reader on Windows: CR LF becomes LF and a
// Ctrl-Z ends the data. Done by hand so that both builds read a file the same way.
std::string textMode(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == kCtrlZ) break;
        if (c == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        out.push_back(c);
    }
    return out;
}

const std::string* find(const PropertyTable* table, const std::string& key) {
    if (table == nullptr) return nullptr;
    for (const auto& [k, v] : table->pairs)
        if (k == key) return &v;
    return nullptr;
}

bool append(PropertyTable& table, std::string key, std::string value) {
    if (table.pairs.size() >= PropertyTable::kMaxPairs) {
        message("propertyTable full when trying to add %s = %s", key.c_str(), value.c_str());
        return false;
    }
    table.pairs.emplace_back(std::move(key), std::move(value));
    return true;
}

constexpr const char* kDefault = "{default}";

// All the characters one lookup may produce. Far above any real class path, and it stops
// references that double the text at every line (p0={p1}{p1}, p1={p2}{p2}, ...) at once.
constexpr size_t kMaxExpansion = size_t{1} << 20;

// A refused expansion leaves the value unset, which the front end treats like a missing
// one; the user is told on standard error as well, so the cause is not only in the
// debugger's output.
void refuseExpansion(const char* what, const std::string& name) {
    message("%s %.100s expands to more than %u characters", what, name.c_str(),
            static_cast<unsigned>(kMaxExpansion));
    report("Error: %s %.100s expands to more than %u characters\n", what, name.c_str(),
           static_cast<unsigned>(kMaxExpansion));
}

// One lookup's substitutions. Each name is expanded once and its text reused; a name met
// again while it is being expanded (a property referring to itself, directly or through
// others) expands to nothing there, so the substitution ends.
class Expansion {
public:
    Expansion(const PropertyTable* table, const PropertyTable* defaults) : table_(table), defaults_(defaults) {}

    bool tooLong() const { return produced_ > kMaxExpansion; }

    std::optional<std::string> resolve(const std::string& name) {
        if (auto it = expanded_.find(name); it != expanded_.end()) return it->second;
        const std::string* value = find(table_, name);
        if (value == nullptr || *value == kDefault) value = find(defaults_, name);
        if (value == nullptr) return std::nullopt;
        if (!expanding_.insert(name).second) return std::nullopt;
        std::string result = substitute(*value);
        expanding_.erase(name);
        return expanded_[name] = std::move(result);
    }

    // The first "{" and the first "}" after it, again and again from the start of the new
    // text. Text before the first "{" never changes again, so it is kept aside, and a value
    // without any "{" is final as well: only a value holding one is scanned again.
    std::string substitute(std::string text) {
        std::string done;
        size_t pos = 0;
        while (!tooLong()) {
            size_t open = text.find('{', pos);
            if (open == std::string::npos) break;
            size_t close = text.find('}', open + 1);
            if (close == std::string::npos) break;
            done.append(text, pos, open - pos);
            std::string value = resolve(text.substr(open + 1, close - open - 1)).value_or("");
            produced_ += value.size();
            if (value.find('{') == std::string::npos) {
                done += value;
                pos = close + 1;
            } else {
                text = value + text.substr(close + 1);
                pos = 0;
            }
        }
        if (tooLong()) return {};
        return done.append(text, pos);
    }

private:
    const PropertyTable* table_;
    const PropertyTable* defaults_;
    std::map<std::string, std::string> expanded_;
    std::set<std::string> expanding_;
    size_t produced_ = 0;
};

}  // namespace

void setPropertyMessageSink(PropertyMessageSink sink) { g_sink = sink != nullptr ? sink : host::debugOutput; }

PropertyTable parseProperties(std::string_view raw) {
    const std::string data = textMode(raw);
    PropertyTable table;
    size_t pos = 0;
    const size_t n = data.size();
    while (pos < n) {
        size_t lineEnd = data.find('\n', pos);
        if (lineEnd == std::string::npos) lineEnd = n;
        if (data[pos] == '\n') {
            ++pos;
            continue;
        }
        if (data[pos] == '#') {
            pos = lineEnd + 1;
            continue;
        }
        size_t equals = data.find('=', pos);
        if (equals == std::string::npos || equals > lineEnd) {
            if (lineEnd == n) break;  // a last line without "=" and without a line end
            message("property %.*s has no value. skipping.", static_cast<int>(lineEnd - pos), data.c_str() + pos);
            pos = lineEnd + 1;
            continue;
        }
        std::string key = data.substr(pos, equals - pos);
        std::string value;
        size_t i = equals + 1;
        for (; i < n && data[i] != '\n'; ++i) {
            if (data[i] == '\\') {
                // The escaped character is taken literally, a line feed included.
                if (++i < n) value.push_back(data[i]);
            } else if (data[i] != '\r') {
                value.push_back(data[i]);
            }
        }
        message("  %.100s = %.200s", key.c_str(), value.c_str());
        append(table, std::move(key), std::move(value));
        pos = i + 1;
    }
    return table;
}

std::optional<PropertyTable> loadProperties(const std::string& path) {
    message("loadProperties(%s)", path.c_str());
    errno = 0;
    std::optional<std::string> contents = host::readFile(path);
    if (!contents) {
        message("could not open %s: %s", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    const std::string& raw = *contents;
    if (raw.empty()) return std::nullopt;
    if (textMode(raw).empty()) {
        message("could not read data in %s", path.c_str());
        return std::nullopt;
    }
    return parseProperties(raw);
}

int setProperty(PropertyTable* table, const std::string& key, const std::string& value) {
    if (table == nullptr) {
        message("setProperty: null kesk_request");
        return -1;
    }
    for (size_t i = 0; i < table->pairs.size(); ++i) {
        if (table->pairs[i].first == key) {
            if (table->pairs[i].second != value) table->pairs[i].second = value;
            return static_cast<int>(i);
        }
    }
    if (!append(*table, key, value)) return -1;
    return static_cast<int>(table->pairs.size() - 1);
}

std::optional<std::string> lookupProperty(const PropertyTable* table, const PropertyTable* defaults,
                                          const std::string& key) {
    std::optional<std::string> result;
    if (defaults == nullptr) {
        if (const std::string* raw = find(table, key)) result = *raw;
    } else {
        Expansion expansion(table, defaults);
        result = expansion.resolve(key);
        if (expansion.tooLong()) {
            refuseExpansion("property", key);
            result.reset();
        }
    }
    if (result && result->empty()) result.reset();
    return result;
}

std::string SubstituteProperties(const std::string& text, const PropertyTable* table,
                                 const PropertyTable* defaults) {
    Expansion expansion(table, defaults);
    std::string result = expansion.substitute(text);
    if (expansion.tooLong()) refuseExpansion("text", text);
    return result;
}

}  // namespace zq::launcher
