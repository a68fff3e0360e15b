// The ANSI code page of the Linux build: Windows-1252, the code page of an English or
// Western European Windows, which is also what Wine uses for such a locale.
#pragma once

#include <string>
#include <string_view>

namespace zqplat::detail {

// Characters outside the code page become '?', as WideCharToMultiByte's default.
std::string toAnsi(std::u16string_view text);
// Every byte has a character: the five bytes without one stay as themselves.
std::u16string fromAnsi(std::string_view text);

}  // namespace zqplat::detail
