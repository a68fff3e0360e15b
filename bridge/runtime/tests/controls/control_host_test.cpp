// The control entries of a control reference with the real controlhost and the platform's
// control hosting, under Wine on the virtual display (there is no Windows JVM here: a
// JNI environment of the test's own holds the reference's fields). The test control is
// created from its CLSID text without braces, attached to a second window and sized.
#include <gtest/gtest.h>
#include <objidl.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include <zq/com_ptr.h>
#include <zq/module.h>

#include "controls/control_host.h"
#include "core/runtime.h"
#include "fake_jni_env.h"
#include "test_control/test_control.h"

using namespace nativeinvoke;

namespace {

// A Java string is the test's std::string; the reference's int and long fields are kept.
struct ControlReference : zq_test::FakeJniEnv<ControlReference> {
    // Starts at zero, which stands for no cookie, so a nonzero value after createControl can only
    // have come through SetIntField.
    jint gitCookie = 0;
    // Starts at -1, which is not the handle the test compares with, so that check passes only if
    // attachControl wrote the field.
    jlong window = -1;

    // The entries are captureless lambdas, because the JNI table holds plain C function pointers;
    // they reach this object through of(e). Field ids are ignored: every int field is gitCookie
    // and every long field is window.
    ControlReference() {
        JNINativeInterface_& f = functions();
        // Hands out the string's own characters without a copy, so the std::string behind the
        // jstring must outlive their use and the release has nothing to free.
        f.GetStringUTFChars = [](JNIEnv*, jstring s, jboolean*) {
            return reinterpret_cast<const std::string*>(s)->c_str();
        };
        f.ReleaseStringUTFChars = [](JNIEnv*, jstring, const char*) {};
        f.GetIntField = [](JNIEnv* e, jobject, jfieldID) { return of(e).gitCookie; };
        f.SetIntField = [](JNIEnv* e, jobject, jfieldID, jint v) { of(e).gitCookie = v; };
        f.SetLongField = [](JNIEnv* e, jobject, jfieldID, jlong v) { of(e).window = v; };
        f.ExceptionCheck = [](JNIEnv*) -> jboolean { return JNI_FALSE; };
    }
    jobject self() { return reinterpret_cast<jobject>(this); }
};

// The parent window as the screen shows it, kept as a bitmap file for a look; the pixel
// at (x, y) of the window is at pixels[(height - 1 - y) * width + x] (rows bottom up).
struct WindowPicture {
    int width = 0, height = 0;
    std::vector<DWORD> pixels;
    // The point must lie inside the picture. In a 320 by 240 picture, (70, 45) is in stored row
    // 239 - 45 = 194, at index 194 * 320 + 70 = 62150. A stored pixel has red in bits 16 to 23,
    // while a COLORREF has it in the lowest byte, hence the reordering.
    COLORREF at(int x, int y) const {
        DWORD p = pixels[static_cast<size_t>((height - 1 - y) * width + x)];
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

// Copies from the screen rather than from the window's own device context, so a window lying on
// top would be in the picture too.
WindowPicture takePicture(HWND window, const char* file) {
    RECT r;
    GetWindowRect(window, &r);
    WindowPicture picture;
    picture.width = r.right - r.left;
    picture.height = r.bottom - r.top;
    picture.pixels.resize(static_cast<size_t>(picture.width * picture.height));
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, picture.width, picture.height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, picture.width, picture.height, screen, r.left, r.top, SRCCOPY);
    // GetDIBits requires a bitmap that is not selected into a device context, so the old one goes
    // back first.
    SelectObject(memory, old);
    // A positive height asks for rows bottom up, the order that both at() and the bitmap file rely
    // on. At 32 bits a pixel the rows need no padding.
    BITMAPINFOHEADER header{sizeof header, picture.width, picture.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(picture.height), picture.pixels.data(),
              reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);

    DWORD bytes = static_cast<DWORD>(picture.pixels.size() * sizeof(DWORD));
    BITMAPFILEHEADER fileHeader{0x4D42, static_cast<DWORD>(sizeof fileHeader + sizeof header) + bytes, 0, 0,
                                static_cast<DWORD>(sizeof fileHeader + sizeof header)};
    // A file that cannot be opened is passed over; the pixels are still returned and the colour
    // checks still run.
    if (FILE* out = std::fopen(file, "wb")) {
        std::fwrite(&fileHeader, sizeof fileHeader, 1, out);
        std::fwrite(&header, sizeof header, 1, out);
        std::fwrite(picture.pixels.data(), bytes, 1, out);
        std::fclose(out);
    }
    return picture;
}

// Lets the host thread paint what the last calls changed.
void letPaint() {
    // Ten rounds of 50 ms give the other thread at least half a second. Messages are dispatched in
    // between because the parent window belongs to this thread and must answer its own.
    for (int i = 0; i < 10; ++i) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        Sleep(50);
    }
}

// The handle is the address of text, so the string must live until the call that receives it
// returns.
jstring javaText(const std::string& text) { return reinterpret_cast<jstring>(const_cast<std::string*>(&text)); }
HWND asWindow(jlong handle) { return reinterpret_cast<HWND>(static_cast<intptr_t>(handle)); }
jlong asJava(HWND window) { return static_cast<jlong>(reinterpret_cast<intptr_t>(window)); }

class ControlEntries : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        control = LoadLibraryA("zq_test_control.dll");
        ASSERT_NE(control, nullptr);
        ASSERT_EQ(zq::procAddress<HRESULT(WINAPI*)()>(control, "DllRegisterServer")(), S_OK);
        records = zq::procAddress<TestControlRecordsFunction>(control, "TestControlRecordsOf")();
        // The test resolves the control's cookie through this same table, so it must exist before
        // a test runs.
        ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGlobalInterfaceTable, reinterpret_cast<void**>(&runtime.interfaceTable)),
                  S_OK);
    }
    static void TearDownTestSuite() {
        if (auto unregisterServer = zq::procAddress<HRESULT(WINAPI*)()>(control, "DllUnregisterServer")) {
            unregisterServer();
        }
    }
    static HWND makeParent() {
        // A popup without border or caption has its client area at its window corner, so a child's
        // position is also its position in the picture. WS_CLIPCHILDREN keeps the parent from
        // painting over the control.
        return CreateWindowExA(0, "STATIC", "zq control entries", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40, 30, 320, 240, nullptr,
                               nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    static inline HMODULE control = nullptr;
    static inline const TestControlRecords* records = nullptr;
    // Each test gets a new fixture object, so the cookie and window start afresh while the library
    // stays loaded for the suite.
    ControlReference ref;
};

TEST_F(ControlEntries, CreateAttachAndResizeThroughControlhost) {
    HWND parent = makeParent();
    ASSERT_NE(parent, nullptr);
    // sizeof counts the closing NUL as well, so two braces and the NUL make the 3 taken off.
    std::string clsid(kTestControlClsidText + 1, sizeof kTestControlClsidText - 3);  // without the braces
    jlong created = createControl(ref.env(), ref.self(), javaText(clsid), asJava(parent), 20, 10, 100, 80);
    HWND window = asWindow(created);
    ASSERT_NE(window, nullptr) << "the host window class was given the text in braces";
    EXPECT_EQ(GetParent(window), parent);
    EXPECT_NE(GetWindowThreadProcessId(window, nullptr), GetCurrentThreadId()) << "the control lives on the host thread";
    ASSERT_NE(ref.gitCookie, 0);
    zq::ComPtr<IUnknown> proxy;
    EXPECT_EQ(runtime.interfaceTable->GetInterfaceFromGlobal(static_cast<DWORD>(ref.gitCookie), IID_IUnknown,
                                                             proxy.putVoid()),
              S_OK);

    HWND second = makeParent();
    EXPECT_EQ(attachControl(ref.env(), ref.self(), asJava(second)), S_OK);
    EXPECT_EQ(asWindow(ref.window), second) << "the attached window is kept in the reference";
    DestroyWindow(second);  // it lay over the parent

    resizeControl(created, 200, 140);
    RECT placed;
    GetWindowRect(window, &placed);
    // The two points are the rectangle's corners. With the parent at screen x 40, a control whose
    // left edge is at screen x 60 comes out at 20.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 20) << "the place stays";
    EXPECT_EQ(placed.top, 10);
    EXPECT_EQ(placed.right - placed.left, 200);
    EXPECT_EQ(placed.bottom - placed.top, 140);
    EXPECT_TRUE(IsWindowVisible(window));

    // On screen: the control's four quarters at its place and new size, the parent around it.
    RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    letPaint();
    CreateDirectoryA(ZQ_ARTEFACT_DIR, nullptr);
    WindowPicture shot = takePicture(parent, ZQ_ARTEFACT_DIR "/control-entries.bmp");
    // The control now covers x from 20 to 219 and y from 10 to 149. Its quarters are 100 by 70, so
    // their centres are at 20 + 50 and 120 + 50 across, 10 + 35 and 80 + 35 down.
    const POINT quarters[4] = {{70, 45}, {170, 45}, {70, 115}, {170, 115}};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(shot.at(quarters[q].x, quarters[q].y), kTestControlQuarters[q]) << "quarter " << q;
    }
    // The right edge is at 20 + 200 = 220 and the lower edge at 10 + 140 = 150, so both points lie
    // five pixels outside.
    EXPECT_NE(shot.at(225, 45), kTestControlQuarters[1]) << "the control ends at its new width";
    EXPECT_NE(shot.at(70, 155), kTestControlQuarters[2]) << "and at its new height";
    DestroyWindow(parent);
}

TEST_F(ControlEntries, AClassThatCannotBeHostedGivesNoWindowAndNoCookie) {
    HWND parent = makeParent();
    std::string unknown = "00000000-0000-0000-0000-0000000000fa";
    EXPECT_EQ(createControl(ref.env(), ref.self(), javaText(unknown), asJava(parent), 0, 0, 10, 10), 0);
    EXPECT_EQ(ref.gitCookie, 0);
    DestroyWindow(parent);
}

}  // namespace
