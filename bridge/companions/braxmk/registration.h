// BraxMk's self-registration: its two classes under HKEY_CLASSES_ROOT and its type library.
#pragma once

#include <windows.h>

#include <string>

namespace braxmk {

HRESULT registerServer(const std::string& modulePath);
HRESULT unregisterServer(const std::string& modulePath);

}  // namespace braxmk
