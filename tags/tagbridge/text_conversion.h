// Text conversion of the Windows bridge on Chinese, Japanese and Korean systems, where tag
// libraries speak the ANSI code page. The Unix bridges convert by Latin-1 and UTF-8 only.
#pragma once

#if !defined(ZQUNIX)

#include <string>

namespace zqx_conv {

// Asked at every conversion: the system language can change under a running server.
bool systemLanguageIsCJK();

struct AnsiText {
    enum Status { Converted, Empty, NotRepresentable } status;
    std::string bytes;
};
// UTF-16 units in the ANSI code page.
AnsiText unitsToAnsi(const std::u16string& units);
// ANSI code page bytes as UTF-16 units; false when the conversion fails.
bool ansiToUnits(const char* text, std::u16string& units);

}  // namespace zqx_conv

#endif
