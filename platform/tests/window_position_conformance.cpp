// user32 window placement for handles that name no window: the only kind the Linux
// layer has. Windows refuses them with ERROR_INVALID_WINDOW_HANDLE, whatever the flags.
#include <gtest/gtest.h>
#include <windows.h>

TEST(WindowPosition, HandleThatIsNoWindowIsRefused) {
    // Index 0xFFF8 lies past every window handle a test process is given.
    const HWND notWindows[] = {nullptr, reinterpret_cast<HWND>(static_cast<intptr_t>(0xFFF8))};
    const UINT flagSets[] = {0, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_HIDEWINDOW};
    for (HWND window : notWindows) {
        for (UINT flags : flagSets) {
            SetLastError(0);
            EXPECT_FALSE(SetWindowPos(window, nullptr, 1, 2, 30, 40, flags)) << window << " flags " << flags;
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE)) << window << " flags " << flags;
        }
    }
}

TEST(WindowPosition, FlagValues) {
    // Callers pass the flags as one number; these are the values Windows defines.
    EXPECT_EQ(SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER, 0x256);
    EXPECT_EQ(SWP_NOSIZE | SWP_NOREDRAW | SWP_FRAMECHANGED | SWP_HIDEWINDOW, 0xA9);
}
