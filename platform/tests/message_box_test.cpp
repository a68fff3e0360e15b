// In the Linux build message boxes are recorded and answered, never shown.
#include <gtest/gtest.h>
#include <windows.h>

#ifndef _WIN32
#include <zqplat/testing.h>

TEST(MessageBox, RecordedAndAnswered) {
    zqplat::clearShownMessageBoxes();
    EXPECT_EQ(MessageBoxA(nullptr, "Something failed", "Tool", MB_OK | MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", nullptr, MB_YESNO), IDYES);
    auto shown = zqplat::shownMessageBoxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "Something failed");
    EXPECT_EQ(shown[0].caption, "Tool");
    EXPECT_EQ(shown[0].type, static_cast<UINT>(MB_OK | MB_ICONERROR));
    EXPECT_EQ(shown[1].caption, "Error");  // Windows titles a box without caption "Error"
}
#else
TEST(MessageBox, WindowsShowsRealBoxes) { GTEST_SKIP() << "a real box would block the test"; }
#endif
