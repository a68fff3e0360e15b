// The search of the fixed drives for JVM libraries, with its progress window.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace vmregistrar {

using FoundLibrary = std::function<void(const std::string& fullPath)>;

// Every file named `file` in the current directory and, depth first, below it (the
// folders whose name holds "RECYCLE" and links to folders left out). The current
// directory is left where the search ended.
void searchDirectory(const std::string& directory, const char* file, const FoundLibrary& found);

// javai.dll, jvm.dll and msjava.dll on each fixed drive in turn, under the progress window
// (template 130) over `owner`.
void scanFixedDrives(HMODULE texts, HWND owner, const FoundLibrary& found);

}  // namespace vmregistrar
