// The generator keeps its texts as UTF-8; COM hands it UTF-16.
#pragma once

#include <windows.h>

#include <string>

namespace wrapgen {

std::string toUtf8(const OLECHAR* text, size_t length);
std::string toUtf8(BSTR text);
std::basic_string<OLECHAR> toUtf16(const std::string& text);

}  // namespace wrapgen
