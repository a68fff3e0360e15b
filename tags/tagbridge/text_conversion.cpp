// ANSI code page conversions of the Windows bridge.
#if !defined(ZQUNIX)

#include "text_conversion.h"

#include <windows.h>

#include <cstring>

namespace zqx_conv {

// Converts between UTF-16 and the system's ANSI code page through the Win32 calls, and tells
// whether the system language is Chinese, Japanese or Korean. The conversions keep no state and
// report failure by status or false, leaving the fallback to the caller.
bool systemLanguageIsCJK() {
    WORD primary = PRIMARYLANGID(GetSystemDefaultLangID());
    // PRIMARYLANGID drops the regional part: 0x0804 and 0x0404 both give 0x04.
    return primary == 0x04 || primary == 0x11 || primary == 0x12;
}

AnsiText unitsToAnsi(const std::u16string& units) {
    AnsiText result{AnsiText::Empty, {}};
    if (units.empty()) return result;
    // Two bytes per unit, as double-byte code pages need, plus one: 3 units get 7 bytes.
    std::string bytes(units.size() * 2 + 1, '\0');
    BOOL usedDefault = FALSE;
    // No best fit: "é" would silently become "e"; unrepresentable text goes as UTF-8.
    int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, reinterpret_cast<LPCWSTR>(units.data()), static_cast<int>(units.size()),
                                bytes.data(), static_cast<int>(bytes.size()), nullptr, &usedDefault);
    // A failed call reports Empty, just as empty input does.
    if (n <= 0) return result;
    if (usedDefault) {
        result.status = AnsiText::NotRepresentable;
        return result;
    }
    bytes.resize(static_cast<size_t>(n));
    result.status = AnsiText::Converted;
    result.bytes = std::move(bytes);
    return result;
}

bool ansiToUnits(const char* text, std::u16string& units) {
    int length = static_cast<int>(std::strlen(text));
    // The first call only measures. Empty text measures 0 and so returns false.
    int n = MultiByteToWideChar(CP_ACP, 0, text, length, nullptr, 0);
    if (n <= 0) return false;
    units.assign(static_cast<size_t>(n), u'\0');
    n = MultiByteToWideChar(CP_ACP, 0, text, length, reinterpret_cast<LPWSTR>(units.data()), n);
    return n > 0;
}

}  // namespace zqx_conv

#endif
