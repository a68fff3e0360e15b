// Window placement. The layer has no windows, so no handle names one: SetWindowPos fails
// as Windows does for a handle that is not a window, and keeps what it was asked for tests.
#include <mutex>

#include <windows.h>
#include <zqplat/testing.h>

namespace {
std::mutex requestsMutex;
std::vector<zqplat::WindowPositionRequest>& requests() {
    static std::vector<zqplat::WindowPositionRequest> asked;
    return asked;
}
}  // namespace

EXTERN_C BOOL WINAPI SetWindowPos(HWND window, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    {
        std::lock_guard<std::mutex> lock(requestsMutex);
        requests().push_back({window, insertAfter, x, y, cx, cy, flags});
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
}

namespace zqplat {

std::vector<WindowPositionRequest> windowPositionRequests() {
    std::lock_guard<std::mutex> lock(requestsMutex);
    return requests();
}

void clearWindowPositionRequests() {
    std::lock_guard<std::mutex> lock(requestsMutex);
    requests().clear();
}

}  // namespace zqplat
