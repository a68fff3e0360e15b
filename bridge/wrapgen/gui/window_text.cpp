#include "window_text.h"

#include <cwchar>
#include <vector>

#include "wrapgen/text.h"

namespace wrapgenui {

std::wstring Wide(const std::string& text) {
    const std::basic_string<OLECHAR> wide = wrapgen::toUtf16(text);
    return std::wstring(wide.begin(), wide.end());
}

std::string Utf8(const wchar_t* text) {
    return wrapgen::toUtf8(reinterpret_cast<const OLECHAR*>(text), std::wcslen(text));
}

std::string GetText(HWND window) {
    const int length = GetWindowTextLengthW(window);
    std::vector<wchar_t> text(static_cast<size_t>(length) + 1);
    GetWindowTextW(window, text.data(), length + 1);
    return Utf8(text.data());
}

void SetText(HWND window, const std::string& text) { SetWindowTextW(window, Wide(text).c_str()); }

}  // namespace wrapgenui
