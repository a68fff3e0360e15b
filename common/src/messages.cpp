#include "zq/messages.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zq {
namespace {

// A conversion shows a string or a number when it is flags, width, precision, a size and
// a type, nothing more; anything else (a '*' width taking a further argument, a '%' that
// would start another insert, a wide string) is refused.
enum class InsertKind { Text, Number, Refused };

InsertKind kindOf(const std::string& spec) {
    if (spec.empty()) return InsertKind::Text;
    size_t i = spec.find_first_not_of("-+ #0");
    if (i == std::string::npos) return InsertKind::Refused;
    i = std::min(spec.find_first_not_of("0123456789", i), spec.size());
    if (i < spec.size() && spec[i] == '.') i = std::min(spec.find_first_not_of("0123456789", i + 1), spec.size());
    std::string size;
    // A 64-bit value fills two argument slots where a slot is 32 bits: only whole slots here.
    for (const char* prefix : {"I64", "ll", "I32", "l", "h"}) {
        if (spec.compare(i, std::strlen(prefix), prefix) == 0) {
            size = prefix;
            break;
        }
    }
    i += size.size();
    if (i + 1 != spec.size()) return InsertKind::Refused;
    char conversion = spec[i];
    if (conversion == 's') return size.empty() ? InsertKind::Text : InsertKind::Refused;
    if (std::strchr("diuxXocp", conversion) == nullptr) return InsertKind::Refused;
    bool wide = size == "I64" || size == "ll";
    return wide && sizeof(DWORD_PTR) < 8 ? InsertKind::Refused : InsertKind::Number;
}

// The pattern with every insert it cannot fill safely turned into literal text: its '%'
// doubled, and whatever followed the number (an unclosed or refused conversion) read again
// as text of its own, so no '%' in it reaches FormatMessage unchecked.
std::string checkedPattern(const std::string& pattern, std::initializer_list<MessageArg> args) {
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        char c = pattern[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= pattern.size()) {  // a lone '%' at the end
            out += "%%";
            break;
        }
        char next = pattern[i + 1];
        if (next < '1' || next > '9') {
            out.append(pattern, i, 2);
            i += 2;
            continue;
        }
        size_t digits = i + 1;
        size_t number = 0;
        while (digits < pattern.size() && digits < i + 3 && pattern[digits] >= '0' && pattern[digits] <= '9')
            number = number * 10 + static_cast<size_t>(pattern[digits++] - '0');
        size_t end = digits;
        std::string spec;
        bool wellFormed = true;
        if (digits < pattern.size() && pattern[digits] == '!') {
            size_t close = pattern.find('!', digits + 1);
            wellFormed = close != std::string::npos && close != digits + 1;
            if (wellFormed) {
                spec = pattern.substr(digits + 1, close - digits - 1);
                end = close + 1;
            }
        }
        bool fits = false;
        if (wellFormed && number <= args.size()) {
            const MessageArg& arg = args.begin()[number - 1];
            InsertKind kind = kindOf(spec);
            fits = (kind == InsertKind::Text && arg.isText()) || (kind == InsertKind::Number && !arg.isText());
        }
        if (fits) {
            out.append(pattern, i, end - i);
            i = end;
        } else {
            out += '%';  // doubled: FormatMessage shows the number as it stands
            out.append(pattern, i, digits - i);
            i = digits;
        }
    }
    return out;
}

}  // namespace

std::string loadText(HMODULE module, UINT id) {
    char buffer[4096];
    int n = LoadStringA(module, id, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string formatMessage(const std::string& pattern, std::initializer_list<MessageArg> args, size_t maxLength) {
    std::string safe = checkedPattern(pattern, args);
    std::vector<DWORD_PTR> values;
    for (const MessageArg& a : args) values.push_back(a.value());
    values.push_back(0);  // never an empty array: FormatMessage gets a real pointer
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY |
                                 FORMAT_MESSAGE_ALLOCATE_BUFFER,
                             safe.c_str(), 0, 0, reinterpret_cast<LPSTR>(&text), 0,
                             reinterpret_cast<va_list*>(values.data()));
    std::string result;
    if (n > 0 && text != nullptr) result.assign(text, std::min<size_t>(n, maxLength));
    if (text != nullptr) LocalFree(text);
    return result;
}

std::string formatText(HMODULE module, UINT id, std::initializer_list<MessageArg> args, size_t maxLength) {
    return formatMessage(loadText(module, id), args, maxLength);
}

}  // namespace zq
