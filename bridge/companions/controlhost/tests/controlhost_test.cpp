// controlhost under Wine on a virtual display: the test control hosted in a window of
// this thread, objects of several threads, a request from the host thread itself and
// every failure text.
#include <gtest/gtest.h>
#include <objidl.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <zq/com_ptr.h>
#include <zq/module.h>

#include "test_control/test_control.h"

namespace {

using CreateControlFunction = HWND (*)(const char*, HWND, IGlobalInterfaceTable*, int, int, int, int, char*, DWORD*);
using CreateInstanceFunction = HRESULT (*)(const CLSID*, const IID*, IGlobalInterfaceTable*, DWORD*);
using AttachControlFunction = HRESULT (*)(IGlobalInterfaceTable*, DWORD, HWND, HWND*);

// The parent window and the control's place in it, as the screenshot check expects them.
constexpr int kParentX = 40, kParentY = 30, kParentWidth = 320, kParentHeight = 240;
constexpr int kControlX = 20, kControlY = 10, kCreatedWidth = 100, kCreatedHeight = 80;
constexpr int kResizedWidth = 200, kResizedHeight = 140;

LRESULT CALLBACK parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kTestControlHello) return 0x2424;
    return DefWindowProcA(window, message, wParam, lParam);
}

class ControlHost : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        control = LoadLibraryA("zq_test_control.dll");
        ASSERT_NE(control, nullptr);
        auto registerServer = zq::procAddress<HRESULT(WINAPI*)()>(control, "DllRegisterServer");
        ASSERT_EQ(registerServer(), S_OK);
        records = zq::procAddress<TestControlRecordsFunction>(control, "TestControlRecordsOf")();
        setReentry = zq::procAddress<TestControlSetReentryFunction>(control, "TestControlSetReentry");
        host = LoadLibraryA("controlhost.dll");
        ASSERT_NE(host, nullptr);
        createControl = zq::procAddress<CreateControlFunction>(host, "CreateControl");
        createInstance = zq::procAddress<CreateInstanceFunction>(host, "CreateInstance");
        attachControl = zq::procAddress<AttachControlFunction>(host, "AttachControl");
        ASSERT_TRUE(createControl && createInstance && attachControl);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = parentProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = "ZqControlHostTestParent";
        RegisterClassA(&windowClass);
    }
    static void TearDownTestSuite() {
        auto unregisterServer = zq::procAddress<HRESULT(WINAPI*)()>(control, "DllUnregisterServer");
        if (unregisterServer) unregisterServer();
    }
    void SetUp() override {
        ASSERT_EQ(CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr, CLSCTX_INPROC_SERVER,
                                   IID_IGlobalInterfaceTable, git.putVoid()),
                  S_OK);
    }
    // A top-level window of this thread, without a frame, at a known place on the screen.
    static HWND makeParent(const char* title) {
        return CreateWindowExA(0, "ZqControlHostTestParent", title, WS_POPUP | WS_VISIBLE, kParentX, kParentY,
                               kParentWidth, kParentHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }

    static inline HMODULE control = nullptr, host = nullptr;
    static inline const TestControlRecords* records = nullptr;
    static inline TestControlSetReentryFunction setReentry = nullptr;
    static inline CreateControlFunction createControl = nullptr;
    static inline CreateInstanceFunction createInstance = nullptr;
    static inline AttachControlFunction attachControl = nullptr;
    zq::ComPtr<IGlobalInterfaceTable> git;
    char errorText[256] = {};
    DWORD cookie = 0;
};

DWORD threadOf(HWND window) { return GetWindowThreadProcessId(window, nullptr); }

void pumpPending() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
}

// The control asks this thread's window a question while this thread waits for the host:
// without the wait serving sent messages, this case hangs (the harness times it out).
TEST_F(ControlHost, CreatesAttachesAndResizesTheControlInAWindowOfTheCaller) {
    HWND parent = makeParent("zq controlhost test");
    ASSERT_NE(parent, nullptr);
    std::string text = std::string(kTestControlClsidText);
    HWND window = createControl(text.c_str(), parent, git.get(), kControlX, kControlY, kCreatedWidth, kCreatedHeight,
                                errorText, &cookie);
    ASSERT_NE(window, nullptr) << errorText;
    EXPECT_NE(cookie, 0u);
    EXPECT_EQ(GetParent(window), parent);
    EXPECT_NE(threadOf(window), GetCurrentThreadId());
    EXPECT_EQ(records->helloReply, 0x2424);
    EXPECT_EQ(GetParent(records->window), window);  // activated inside the host window
    EXPECT_EQ(records->parent, window);
    EXPECT_EQ(records->position.right - records->position.left, kCreatedWidth);
    EXPECT_EQ(records->position.bottom - records->position.top, kCreatedHeight);
    EXPECT_GE(records->ambientQueries, 1);
    std::printf("ambient user mode through the site: 0x%lx\n", static_cast<unsigned long>(records->ambientResult));

    // The caller's proxy of the control, from the cookie.
    zq::ComPtr<IUnknown> proxy;
    EXPECT_EQ(git->GetInterfaceFromGlobal(cookie, IID_IUnknown, proxy.putVoid()), S_OK);

    // Resizing as the Java side does: place and Z order kept, shown.
    ASSERT_TRUE(SetWindowPos(window, nullptr, 0, 0, kResizedWidth, kResizedHeight, 0x256));
    pumpPending();
    RECT placed;
    GetWindowRect(window, &placed);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, kControlX);
    EXPECT_EQ(placed.top, kControlY);
    EXPECT_EQ(placed.right - placed.left, kResizedWidth);
    EXPECT_EQ(placed.bottom - placed.top, kResizedHeight);
    EXPECT_EQ(records->position.right - records->position.left, kResizedWidth);
    EXPECT_GT(records->extent.cx, 0);

    // A second window takes the same control object.
    HWND second = makeParent("zq controlhost attach");
    HWND attached = reinterpret_cast<HWND>(1);
    EXPECT_EQ(attachControl(git.get(), cookie, second, &attached), S_OK);
    EXPECT_EQ(attached, second);
    DestroyWindow(second);

    // The screenshot script looks at the window now (ZQ_SCREENSHOT_HANDSHAKE: it answers
    // on standard input once it has its picture).
    if (std::getenv("ZQ_SCREENSHOT_HANDSHAKE") != nullptr) {
        RedrawWindow(parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        GdiFlush();
        std::printf("zq-screenshot-ready\n");
        std::fflush(stdout);
        char line[16];
        ASSERT_NE(std::fgets(line, sizeof line, stdin), nullptr);
    }
    git->RevokeInterfaceFromGlobal(cookie);
    DestroyWindow(parent);
}

TEST_F(ControlHost, ObjectsOfTwoClientThreadsLiveOnTheHostThread) {
    LONG before = records->created;
    DWORD cookies[2] = {};
    HRESULT results[2] = {E_FAIL, E_FAIL};
    DWORD clients[2] = {};
    auto client = [&](int i) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        clients[i] = GetCurrentThreadId();
        results[i] = createInstance(&kTestControlClsid, &IID_IUnknown, git.get(), &cookies[i]);
        CoUninitialize();
    };
    std::thread first(client, 0), second(client, 1);
    first.join();
    second.join();
    ASSERT_EQ(results[0], S_OK);
    ASSERT_EQ(results[1], S_OK);
    EXPECT_NE(cookies[0], 0u);
    EXPECT_NE(cookies[1], 0u);
    EXPECT_NE(cookies[0], cookies[1]);
    ASSERT_EQ(records->created, before + 2);
    // The host thread is the one that owns the control windows.
    HWND parent = makeParent("zq controlhost threads");
    HWND window = createControl(kTestControlClsidText, parent, git.get(), 0, 0, 10, 10, errorText, &cookie);
    ASSERT_NE(window, nullptr) << errorText;
    DWORD hostThread = threadOf(window);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(records->creatorThreads[before + i], hostThread);
        EXPECT_NE(records->creatorThreads[before + i], clients[i]);
        git->RevokeInterfaceFromGlobal(cookies[i]);
    }
    git->RevokeInterfaceFromGlobal(cookie);
    DestroyWindow(parent);
}

// A control that calls CreateInstance while the host creates it would wait on itself
// if the call were queued: it runs at once.
TEST_F(ControlHost, RequestFromTheHostThreadRunsInline) {
    LONG before = records->created;
    setReentry(1);
    HWND parent = makeParent("zq controlhost inline");
    HWND window = createControl(kTestControlClsidText, parent, git.get(), 0, 0, 10, 10, errorText, &cookie);
    ASSERT_NE(window, nullptr) << errorText;
    EXPECT_EQ(records->reentryResult, S_OK);
    EXPECT_NE(records->reentryCookie, 0u);
    EXPECT_EQ(records->created, before + 2);
    EXPECT_EQ(records->creatorThreads[before + 1], threadOf(window));
    git->RevokeInterfaceFromGlobal(cookie);
    DestroyWindow(parent);
}

// Registration into a table that refuses it.
class RefusingTable : public IGlobalInterfaceTable {
public:
    STDMETHODIMP QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 1; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP RegisterInterfaceInGlobal(IUnknown*, REFIID, DWORD*) override { return E_OUTOFMEMORY; }
    STDMETHODIMP RevokeInterfaceFromGlobal(DWORD) override { return E_INVALIDARG; }
    STDMETHODIMP GetInterfaceFromGlobal(DWORD, REFIID, void**) override { return E_INVALIDARG; }
};

TEST_F(ControlHost, FailuresLeaveTheirTexts) {
    HWND parent = makeParent("zq controlhost failures");
    RefusingTable refusing;
    struct Case {
        const char* text;
        HWND parent;
        IGlobalInterfaceTable* table;
        const char* expected;
    } cases[] = {
        {"{6B2F4D11-3C1A-4E7B-9A55-0D2E7C9B1FFF}", parent, git.get(),
         "::AtlAxGetControl returned null ptr and 0x80004005 status"},
        {"{not a class id}", parent, git.get(), "::AtlAxGetControl returned null ptr and 0x80004005 status"},
        {"ZqTest.NoSuchControl", parent, git.get(), "::AtlAxGetControl returned null ptr and 0x80004005 status"},
        {kTestControlClsidText, reinterpret_cast<HWND>(0x7ffe0), git.get(), "::CreateWindow returned null window"},
        {kTestControlClsidText, parent, &refusing, "::RegisterInterfaceInGlobal returned 0x8007000e status"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[256] = {};
        DWORD out = 77;
        EXPECT_EQ(createControl(c.text, c.parent, c.table, 0, 0, 10, 10, text, &out), nullptr);
        EXPECT_STREQ(text, c.expected);
    }
    // The ProgID of the test control is as good as its class id.
    HWND byProgId = createControl("ZqTest.Control", parent, git.get(), 0, 0, 10, 10, errorText, &cookie);
    EXPECT_NE(byProgId, nullptr) << errorText;
    git->RevokeInterfaceFromGlobal(cookie);

    // Attach: a cookie that names nothing, a window that is gone.
    HWND out = reinterpret_cast<HWND>(1);
    EXPECT_EQ(attachControl(git.get(), 0xdead, parent, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
    ASSERT_EQ(createInstance(&kTestControlClsid, &IID_IUnknown, git.get(), &cookie), S_OK);
    HWND gone = makeParent("zq controlhost gone");
    DestroyWindow(gone);
    out = reinterpret_cast<HWND>(1);
    EXPECT_EQ(attachControl(git.get(), cookie, gone, &out), HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_EQ(out, nullptr);
    git->RevokeInterfaceFromGlobal(cookie);

    CLSID unknown = kTestControlClsid;
    unknown.Data1 ^= 1;
    cookie = 77;
    EXPECT_EQ(createInstance(&unknown, &IID_IUnknown, git.get(), &cookie), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(cookie, 0u);
    DestroyWindow(parent);
}

}  // namespace
