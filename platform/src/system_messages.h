// The system's message table, for FormatMessageA with FORMAT_MESSAGE_FROM_SYSTEM.
#pragma once

#include <windows.h>

namespace zqplat {

// The English text of a Win32 error or HRESULT, ending in CR LF; null when unknown.
const char* systemMessage(DWORD code);

}  // namespace zqplat
