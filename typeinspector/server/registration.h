// typeinspector's self-registration: its four classes under HKEY_CLASSES_ROOT and its
// type library.
#pragma once

#include <windows.h>

#include <string>

namespace typeinspector {

HRESULT registerServer(const std::string& modulePath);
HRESULT unregisterServer(const std::string& modulePath);

}  // namespace typeinspector
