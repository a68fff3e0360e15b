// Wrapgen.Generator's registry entries: the ProgIDs, the class key with its local server,
// and the server's type library.
#pragma once

#include <windows.h>

#include <string>

namespace wrapgenui {

// modulePath: the program's full path.
HRESULT RegisterServer(const std::string& modulePath);
HRESULT UnregisterServer(const std::string& modulePath);

}  // namespace wrapgenui
