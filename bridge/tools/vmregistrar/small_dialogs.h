// The new-JVM name prompt and the about box.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace vmregistrar {

// The name typed into the new-JVM dialog; OK keeps the dialog open while `refusal` gives a
// text for the name (shown in a box captioned `caption`). False when cancelled.
bool askNewJvmName(HMODULE texts, HWND owner, std::string& name,
                   const std::function<std::string(const std::string&)>& refusal, const std::string& caption);

void showAbout(HMODULE texts, HWND owner);

}  // namespace vmregistrar
