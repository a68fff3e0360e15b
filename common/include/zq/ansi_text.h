// 8-bit texts and the UTF-16 texts of COM, by the system's ANSI code page.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <string>

namespace zq {

inline std::string toAnsi(const OLECHAR* text, int length) {
    if (text == nullptr || length <= 0) return {};
    int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

inline std::string toAnsi(const OLECHAR* text) {
    return text == nullptr ? std::string() : toAnsi(text, static_cast<int>(std::char_traits<OLECHAR>::length(text)));
}

inline std::string bstrToAnsi(BSTR text) { return toAnsi(text, static_cast<int>(SysStringLen(text))); }

// A new BSTR the caller frees (null only when out of memory).
inline BSTR toBstr(const std::string& text) {
    int size = text.empty() ? 0 : MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    BSTR out = SysAllocStringLen(nullptr, static_cast<UINT>(size));
    if (out != nullptr && size > 0) MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out, size);
    return out;
}

}  // namespace zq
