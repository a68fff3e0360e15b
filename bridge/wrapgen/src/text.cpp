#include "wrapgen/text.h"

namespace wrapgen {

std::string toUtf8(BSTR text) {
    std::string out;
    if (text == nullptr) return out;
    const UINT length = SysStringLen(text);
    for (UINT i = 0; i < length; ++i) {
        char32_t c = static_cast<char16_t>(text[i]);
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[++i]) - 0xDC00);
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

zq::Bstr toBstr(const std::string& utf8) {
    std::basic_string<OLECHAR> out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
        char32_t c = extra == 0 ? b : b & (0x3F >> extra);
        size_t j = 1;
        for (; j <= static_cast<size_t>(extra) && i + j < utf8.size(); ++j) {
            c = (c << 6) | (static_cast<unsigned char>(utf8[i + j]) & 0x3F);
        }
        i += j;
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<OLECHAR>(0xD800 + (c >> 10));
            out += static_cast<OLECHAR>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<OLECHAR>(c);
        }
    }
    return zq::Bstr::fromText(out.c_str(), static_cast<UINT>(out.size()));
}

}  // namespace wrapgen
