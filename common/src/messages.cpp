#include "zq/messages.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace zq {
namespace {

// A conversion is numeric unless it shows a string; '*' widths would take further
// arguments and are not accepted.
enum class InsertKind { Text, Number, Refused };

InsertKind kindOf(const std::string& spec) {
    if (spec.empty()) return InsertKind::Text;
    if (spec.find('*') != std::string::npos) return InsertKind::Refused;
    char conversion = spec.back();
    if (conversion == 's') return InsertKind::Text;
    if (std::strchr("diuxXocp", conversion) != nullptr) return InsertKind::Number;
    return InsertKind::Refused;
}

// The pattern with every insert it cannot fill safely turned into literal text.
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
        size_t j = i + 1;
        size_t number = 0;
        while (j < pattern.size() && j < i + 3 && pattern[j] >= '0' && pattern[j] <= '9')
            number = number * 10 + static_cast<size_t>(pattern[j++] - '0');
        std::string spec;
        bool wellFormed = true;
        if (j < pattern.size() && pattern[j] == '!') {
            size_t close = pattern.find('!', j + 1);
            if (close == std::string::npos || close == j + 1) {
                wellFormed = false;
                j = close == std::string::npos ? pattern.size() : close + 1;
            } else {
                spec = pattern.substr(j + 1, close - j - 1);
                j = close + 1;
            }
        }
        bool fits = false;
        if (wellFormed && number <= args.size()) {
            const MessageArg& arg = args.begin()[number - 1];
            InsertKind kind = kindOf(spec);
            fits = (kind == InsertKind::Text && arg.isText()) || (kind == InsertKind::Number && !arg.isText());
        }
        if (!fits) out += '%';  // doubled: FormatMessage shows the insert as it stands
        out.append(pattern, i, j - i);
        i = j;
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
