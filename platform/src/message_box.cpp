// Message boxes are recorded, never shown: nothing in the Linux build may block on one.
#include <mutex>

#include <windows.h>
#include <zqplat/testing.h>

namespace {
std::mutex shownMutex;
std::vector<zqplat::ShownMessageBox>& shown() {
    static std::vector<zqplat::ShownMessageBox> boxes;
    return boxes;
}
}  // namespace

EXTERN_C int WINAPI MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    std::lock_guard<std::mutex> lock(shownMutex);
    shown().push_back({text != nullptr ? text : "", caption != nullptr ? caption : "Error", type});
    return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

namespace zqplat {

std::vector<ShownMessageBox> shownMessageBoxes() {
    std::lock_guard<std::mutex> lock(shownMutex);
    return shown();
}

void clearShownMessageBoxes() {
    std::lock_guard<std::mutex> lock(shownMutex);
    shown().clear();
}

}  // namespace zqplat
