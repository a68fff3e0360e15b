// FormatMessageA from a string or from the system's message table: %1..%99 inserts with an optional printf conversion
// between exclamation marks (%2!x!), the escapes %n %r %t %0 %% and the other
// %<char> forms, and line breaks written as CR LF. Arguments are pointer-sized values,
// from an array or from a va_list.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <windows.h>

#include "system_messages.h"

namespace {

constexpr int kMaxInsert = 99;

struct Insert {
    int number = 0;
    std::string spec;  // without the exclamation marks; empty means "s"
    size_t length = 0;  // characters of the pattern it takes, after the '%'
};

// Reads an insert that starts after a '%' at text; none when text is not an insert,
// an empty insert (number 0) when the insert is malformed.
std::optional<Insert> readInsert(const char* text) {
    if (*text < '1' || *text > '9') return std::nullopt;
    Insert in;
    size_t i = 0;
    while (i < 2 && text[i] >= '0' && text[i] <= '9') in.number = in.number * 10 + (text[i++] - '0');
    if (text[i] == '!') {
        const char* close = std::strchr(text + i + 1, '!');
        if (close == nullptr || close == text + i + 1) return Insert{};
        in.spec.assign(text + i + 1, close);
        i = static_cast<size_t>(close - text) + 1;
    }
    in.length = i;
    return in;
}

int highestInsert(const char* pattern) {
    int highest = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') continue;
        if (p[1] == '\0') break;
        if (auto in = readInsert(p + 1)) {
            highest = std::max(highest, in->number);
            p += in->length;
        } else {
            ++p;
        }
    }
    return highest;
}

// In its own function with the native calling convention: the va_list came from a
// native variadic caller.
std::vector<DWORD_PTR> argumentsFromList(va_list* list, int count) {
    std::vector<DWORD_PTR> values;
    for (int i = 0; i < count; ++i) values.push_back(va_arg(*list, DWORD_PTR));
    return values;
}

// The longest text FormatMessage makes, in characters without the terminator: the output
// buffer is at most 64K bytes of UTF-16.
constexpr size_t kMaxOutput = 32767;

// Appends one printf conversion of one value; measured first, so that a wide field fails
// instead of growing the text past what FormatMessage can return.
template <typename T>
DWORD appendFormatted(std::string* out, const std::string& format, T value) {
    int needed = std::snprintf(nullptr, 0, format.c_str(), value);
    if (needed < 0) return ERROR_INVALID_PARAMETER;
    if (out->size() > kMaxOutput || static_cast<size_t>(needed) > kMaxOutput - out->size())
        return ERROR_INSUFFICIENT_BUFFER;
    size_t at = out->size();
    out->resize(at + static_cast<size_t>(needed) + 1);
    std::snprintf(out->data() + at, static_cast<size_t>(needed) + 1, format.c_str(), value);
    out->pop_back();
    return ERROR_SUCCESS;
}

// One insert through its printf conversion: ERROR_INVALID_PARAMETER for a conversion the
// layer does not make, ERROR_INSUFFICIENT_BUFFER when the text would pass the limit.
DWORD formatInsert(const std::string& spec, DWORD_PTR value, std::string* out) {
    std::string s = spec.empty() ? "s" : spec;
    size_t i = 0;
    std::string head = "%";  // flags, width and precision, kept for snprintf
    while (i < s.size() && std::strchr("-+ #0", s[i])) head += s[i++];
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) head += s[i++];
    bool wide64 = false;
    if (s.compare(i, 3, "I64") == 0) {
        wide64 = true;
        i += 3;
    } else if (s.compare(i, 2, "ll") == 0) {
        wide64 = true;
        i += 2;
    } else if (s.compare(i, 3, "I32") == 0) {
        i += 3;
    } else if (i < s.size() && (s[i] == 'l' || s[i] == 'h')) {
        ++i;  // long is 32 bits on Windows; a short still travels in a full argument
    }
    if (i + 1 != s.size()) return ERROR_INVALID_PARAMETER;
    char conversion = s[i];
    switch (conversion) {
    case 'd':
    case 'i':
        return wide64 ? appendFormatted(out, head + "lld", static_cast<long long>(value))
                      : appendFormatted(out, head + "d", static_cast<int>(value));
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        return wide64 ? appendFormatted(out, head + "ll" + conversion, static_cast<unsigned long long>(value))
                      : appendFormatted(out, head + conversion, static_cast<unsigned>(value));
    case 'c':
        return appendFormatted(out, head + "c", static_cast<int>(static_cast<char>(value)));
    case 'p':  // Windows prints a pointer as its full width in upper-case hexadecimal
        return appendFormatted(out, sizeof(void*) == 8 ? "%016llX" : "%08llX", static_cast<unsigned long long>(value));
    case 's': {
        const char* text = reinterpret_cast<const char*>(value);
        return appendFormatted(out, head + "s", text != nullptr ? text : "(null)");
    }
    default:
        return ERROR_INVALID_PARAMETER;
    }
}

// The whole message; none (with the last error set) when the pattern is malformed.
std::optional<std::string> format(const char* pattern, bool ignoreInserts, const std::vector<DWORD_PTR>& args,
                                  bool haveArgs) {
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        if (*p == '\r' || *p == '\n') {  // every line break, whatever its form, becomes CR LF
            if (*p == '\r' && p[1] == '\n') ++p;
            out += "\r\n";
            continue;
        }
        if (*p != '%') {
            out += *p;
            continue;
        }
        char next = p[1];
        if (next == '\0') {
            SetLastError(ERROR_INVALID_PARAMETER);
            return std::nullopt;
        }
        if (auto in = readInsert(p + 1)) {
            if (in->number == 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return std::nullopt;
            }
            if (ignoreInserts) {
                out.append(p, in->length + 1);
            } else if (!haveArgs || static_cast<size_t>(in->number) > args.size()) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return std::nullopt;
            } else if (DWORD error = formatInsert(in->spec, args[static_cast<size_t>(in->number) - 1], &out)) {
                SetLastError(error);
                return std::nullopt;
            }
            p += in->length;
            continue;
        }
        ++p;
        switch (next) {
        case '0': return out;  // ends the message, without a line break
        case 'n': out += "\r\n"; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '%': out += ignoreInserts ? "%%" : "%"; break;
        default: out += next; break;
        }
    }
    return out;
}

}  // namespace

EXTERN_C DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD, LPSTR buffer, DWORD size,
                                     va_list* arguments) {
    const char* pattern = static_cast<const char*>(source);
    if (!(flags & FORMAT_MESSAGE_FROM_STRING) && (flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
        pattern = zqplat::systemMessage(messageId);
        if (pattern == nullptr) {
            SetLastError(ERROR_MR_MID_NOT_FOUND);
            return 0;
        }
    } else if (!(flags & FORMAT_MESSAGE_FROM_STRING)) {
        // No message tables in modules here: numbered texts are read with LoadStringA and
        // formatted from the string.
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return 0;
    }
    if (pattern == nullptr || buffer == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    std::vector<DWORD_PTR> args;
    bool haveArgs = arguments != nullptr && !ignoreInserts;
    if (haveArgs) {
        // An argument array carries no length: take as many values as the pattern names,
        // as Windows does. Callers that cannot vouch for the pattern check it first.
        int count = std::min(highestInsert(pattern), kMaxInsert);
        if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) {
            const DWORD_PTR* array = reinterpret_cast<const DWORD_PTR*>(arguments);
            args.assign(array, array + count);
        } else {
            args = argumentsFromList(arguments, count);
        }
    }
    if (size > kMaxOutput) {  // as measured under Wine: a buffer of 32768 is refused
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::optional<std::string> text = format(pattern, ignoreInserts, args, haveArgs);
    if (!text) return 0;
    if (text->size() > kMaxOutput) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        size_t bytes = std::max<size_t>(text->size() + 1, size);
        char* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, bytes));
        if (block == nullptr) return 0;
        std::memcpy(block, text->c_str(), text->size() + 1);
        *reinterpret_cast<char**>(buffer) = block;
        return static_cast<DWORD>(text->size());
    }
    if (text->size() + 1 > size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text->c_str(), text->size() + 1);
    return static_cast<DWORD>(text->size());
}
