/*
 * Appends fixed text, outside values and program paths to one growing command line, so that
 * blanks, quotes and backslashes in a value survive the splitting done by its readers. text()
 * records whether the fixed text has left a double quote or an apostrophe open, and value() picks
 * its escaping and refusals from that. Backslashes at the end of a value are doubled only once a
 * quote turns out to follow, so the pieces must be added in their final order.
 */
#include "command_text.h"

namespace zq::webconfig {

namespace {

// The cast keeps bytes from 0x80 up, negative in a signed char, from counting as control
// characters. A tab does count, so the shell path refuses it rather than quoting it.
bool isControl(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }

bool hasAny(std::string_view v, std::string_view set) { return v.find_first_of(set) != std::string_view::npos; }

bool hasControl(std::string_view v) {
    for (char c : v) {
        if (isControl(c)) return true;
    }
    return false;
}

// Characters after which the C runtime splits an argument.
constexpr std::string_view kBlanks = " \t";
// Characters cmd.exe acts on outside quotes.
constexpr std::string_view kShellOperators = "&|<>^()";
// Characters cmd.exe acts on even inside quotes (variables, delayed variables, the quote itself).
constexpr std::string_view kShellAlwaysActive = "%!\"";

std::string shown(std::string_view v) { return "\"" + std::string(v) + "\""; }

}  // namespace

CommandText& CommandText::text(std::string_view fixed) {
    if (!fixed.empty() && fixed.front() == '"') text_.append(pendingBackslashes_, '\\');
    pendingBackslashes_ = 0;
    for (char c : fixed) {
        if (c == '"') inQuotes_ = !inQuotes_;
        if (c == '\'') inApostrophes_ = !inApostrophes_;
    }
    text_ += fixed;
    return *this;
}

void CommandText::appendQuotedBody(std::string_view v) {
    size_t backslashes = 0;
    for (char c : v) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // One backslash before a quote gives 1 * 2 + 1 = 3, read back as one backslash and a
            // literal quote.
            text_.append(backslashes * 2 + 1, '\\');  // the C runtime's rule for \ before a quote
        } else {
            text_.append(backslashes, '\\');
        }
        text_ += c;
        backslashes = 0;
    }
    text_.append(backslashes, '\\');
    pendingBackslashes_ = backslashes;
}

CommandText& CommandText::value(std::string_view v) {
    // Both refusals come before anything is appended, so a throw leaves the text as it was.
    if (inApostrophes_ && v.find('\'') != std::string_view::npos) {
        throw Refused("an apostrophe cannot be passed inside appcmd's [...] text: " + shown(v));
    }
    if (reader_ == Reader::Shell && (hasAny(v, kShellAlwaysActive) || hasControl(v))) {
        throw Refused("a value given to cmd.exe may not hold %, !, quotes or control characters: " + shown(v));
    }
    pendingBackslashes_ = 0;
    if (inQuotes_) {
        appendQuotedBody(v);
        return *this;
    }
    bool quote = hasAny(v, kBlanks) || v.find('"') != std::string_view::npos ||
                 (reader_ == Reader::Shell && hasAny(v, kShellOperators));
    if (!quote) {
        text_ += v;
        size_t last = v.find_last_not_of('\\');
        pendingBackslashes_ = last == std::string_view::npos ? v.size() : v.size() - last - 1;
        return *this;
    }
    text_ += '"';
    appendQuotedBody(v);
    text_.append(pendingBackslashes_, '\\');
    pendingBackslashes_ = 0;
    text_ += '"';
    return *this;
}

CommandText& CommandText::program(std::string_view path) {
    pendingBackslashes_ = 0;
    if (reader_ == Reader::Shell) {
        // cmd.exe /C strips a leading quote, so the program must need none.
        if (hasAny(path, kBlanks) || hasAny(path, kShellOperators) || hasAny(path, kShellAlwaysActive) ||
            hasAny(path, ",;=") || hasControl(path)) {
            throw Refused("a program path given to cmd.exe must be plain: " + shown(path));
        }
        text_ += path;
        return *this;
    }
    if (path.find('"') != std::string_view::npos || hasControl(path)) {
        throw Refused("a program path may not hold quotes or control characters: " + shown(path));
    }
    if (hasAny(path, kBlanks)) {
        text_ += '"';
        text_ += path;  // the first token ends at the next quote: no escapes apply
        text_ += '"';
    } else {
        text_ += path;
    }
    return *this;
}

}  // namespace zq::webconfig
