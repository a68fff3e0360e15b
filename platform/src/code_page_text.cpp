// WideCharToMultiByte and MultiByteToWideChar for the ANSI code page.
#include <windows.h>

#include <cstring>
#include <string>

#include "ansi_code_page.h"

namespace {

// The common contract of both: length -1 takes the terminator along, size 0 asks for the
// size, a short buffer fails.
template <typename Out>
int deliver(const std::basic_string<Out>& converted, Out* out, int size) {
    int needed = static_cast<int>(converted.size());
    if (size == 0) return needed;
    if (out == nullptr || size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(out, converted.data(), converted.size() * sizeof(Out));
    return needed;
}

bool badArguments(UINT codePage, const void* text, int length, const void* out, int size) {
    if (codePage != CP_ACP || text == nullptr || length == 0 || length < -1 || size < 0 ||
        (size > 0 && out == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return true;
    }
    return false;
}

}  // namespace

EXTERN_C int WINAPI WideCharToMultiByte(UINT codePage, DWORD, LPCWSTR text, int length, LPSTR out, int size,
                                        LPCSTR defaultChar, LPBOOL usedDefault) {
    if (badArguments(codePage, text, length, out, size)) return 0;
    size_t count = length == -1 ? std::char_traits<char16_t>::length(text) + 1 : static_cast<size_t>(length);
    std::u16string_view source(text, count);
    std::string converted = zqplat::detail::toAnsi(source);
    char replacement = defaultChar != nullptr ? defaultChar[0] : '?';
    bool replaced = false;
    for (size_t i = 0; i < converted.size(); ++i) {
        if (converted[i] == '?' && source[i] != u'?') {
            converted[i] = replacement;
            replaced = true;
        }
    }
    if (usedDefault != nullptr) *usedDefault = replaced ? TRUE : FALSE;
    return deliver(converted, out, size);
}

EXTERN_C int WINAPI MultiByteToWideChar(UINT codePage, DWORD, LPCSTR text, int length, LPWSTR out, int size) {
    if (badArguments(codePage, text, length, out, size)) return 0;
    size_t count = length == -1 ? std::strlen(text) + 1 : static_cast<size_t>(length);
    return deliver(zqplat::detail::fromAnsi(std::string_view(text, count)), out, size);
}
