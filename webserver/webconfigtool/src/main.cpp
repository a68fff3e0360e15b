// webconfigtool: prepares IIS for the server and undoes it again; see operations.h.
#include <windows.h>

#include <string>
#include <vector>

#include "operations.h"
#include "windows_host.h"

int main(int argc, char** argv) {
    // The shell's "open" verb may reach handlers that need COM.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    zq::webconfig::WindowsHost host;
    const int code = zq::webconfig::runOperation(std::vector<std::string>(argv + 1, argv + argc), host);
    if (SUCCEEDED(com)) CoUninitialize();
    return code;
}
