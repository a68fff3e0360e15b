/*
 * Converts between UTF-8 and UTF-16 for the COM calls; a null BSTR counts as empty text, and
 * malformed UTF-8 is kept byte by byte.
 */
#include "wrapgen/text.h"

#include "zq/utf8.h"

namespace wrapgen {

std::string toUtf8(const OLECHAR* text, size_t length) { return zq::utf16ToUtf8(text, length); }

std::string toUtf8(BSTR text) { return text != nullptr ? toUtf8(text, SysStringLen(text)) : std::string(); }

std::basic_string<OLECHAR> toUtf16(const std::string& text) {
    std::basic_string<OLECHAR> out;
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte tells how many bytes follow, with -1 for one that cannot lead. C3 A9 has
        // one: 3 shifted by 6, plus 0x29, gives 0xE9.
        const int extra = lead < 0x80 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
        char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
        bool valid = extra >= 0 && i + extra < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            valid = (next & 0xC0) == 0x80;
            c = (c << 6) | (next & 0x3F);
        }
        if (!valid) {
            // A byte that is not UTF-8 stands for itself (Latin-1), so no input is lost.
            out += static_cast<OLECHAR>(lead);
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000) {
            // Above 0xFFFF a surrogate pair is needed: 0x1F600 leaves 0xF600, which gives D83D and
            // DE00.
            out += static_cast<OLECHAR>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<OLECHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<OLECHAR>(c);
        }
    }
    return out;
}

}  // namespace wrapgen
