// Window texts as the generator's UTF-8.
#pragma once

#include <windows.h>

#include <string>

namespace wrapgenui {

std::string GetText(HWND window);
void SetText(HWND window, const std::string& text);
std::wstring Wide(const std::string& text);
std::string Utf8(const wchar_t* text);

}  // namespace wrapgenui
