// The control host's test control: an in-process ActiveX control that activates in
// place in the window its host gives it, paints four coloured quarters there and
// records what the host asked of it.
#include <ocidl.h>
#include <olectl.h>
#include <windows.h>

#include <zq/com_ptr.h>
#include <zq/module.h>
#include <zq/com_server/class_factory.h>
#include <zq/com_server/registrar.h>

#include "test_control.h"

namespace zq::com {
template <>
struct InterfaceId<IOleObject> {
    static const IID& value() { return IID_IOleObject; }
};
// IOleInPlaceObject derives from IOleWindow, so Base names that parent and the parent gets an id
// of its own below.
template <>
struct InterfaceId<IOleInPlaceObject> {
    using Base = IOleWindow;
    static const IID& value() { return IID_IOleInPlaceObject; }
};
template <>
struct InterfaceId<IOleWindow> {
    static const IID& value() { return IID_IOleWindow; }
};
}  // namespace zq::com

namespace {

// One set for the whole module, shared by all controls: created and ambientQueries add up, while
// fields such as parent and window hold what the latest activation wrote. It starts zeroed, being
// static.
TestControlRecords records;
// Armed by TestControlSetReentry and taken by the next DoVerb that gets as far as its last steps.
// Both go through InterlockedExchange because the test may set it from another thread.
LONG reentry = 0;
HINSTANCE thisModule = nullptr;
constexpr char kWindowClass[] = "ZqTestControlWindow";

// Handles WM_PAINT alone. BeginPaint also validates the window's update region; without it Windows
// would keep sending WM_PAINT.
LRESULT CALLBACK controlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProcA(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    RECT client;
    GetClientRect(window, &client);
    // An odd pixel goes to the right or bottom quarter: a client 101 wide gives midX 50, so the
    // left quarter covers 0 to 49 and the right one 50 to 100. FillRect leaves out the right and
    // bottom edges, so neighbours that share a coordinate don't overlap.
    LONG midX = client.right / 2, midY = client.bottom / 2;
    const RECT quarters[4] = {{0, 0, midX, midY}, {midX, 0, client.right, midY},
                              {0, midY, midX, client.bottom}, {midX, midY, client.right, client.bottom}};
    for (int i = 0; i < 4; ++i) {
        HBRUSH brush = CreateSolidBrush(kTestControlQuarters[i]);
        FillRect(dc, &quarters[i], brush);
        DeleteObject(brush);
    }
    EndPaint(window, &paint);
    return 0;
}

// ambientResult first takes the QueryInterface result and then, if that succeeded, the result of
// Invoke, so a site without IDispatch shows up as that failure. The value itself is thrown away;
// only the HRESULT is kept.
void askAmbientUserMode(IOleClientSite* site) {
    InterlockedIncrement(&records.ambientQueries);
    zq::ComPtr<IDispatch> ambient;
    records.ambientResult = site->QueryInterface(IID_IDispatch, ambient.putVoid());
    if (FAILED(records.ambientResult)) return;
    DISPPARAMS none{};
    VARIANT result;
    VariantInit(&result);
    records.ambientResult = ambient->Invoke(DISPID_AMBIENT_USERMODE, IID_NULL, 0, DISPATCH_PROPERTYGET, &none,
                                            &result, nullptr, nullptr);
    VariantClear(&result);
}

// A request to the control host made from the host's own thread, while it creates us.
void createInstanceFromHostThread() {
    using CreateInstanceFunction = HRESULT (*)(const CLSID*, const IID*, IGlobalInterfaceTable*, DWORD*);
    // GetModuleHandleA finds only a DLL already loaded in this process and adds no reference to
    // it. When the function isn't found, reentryResult becomes E_NOINTERFACE and nothing is
    // created.
    auto createInstance = zq::procAddress<CreateInstanceFunction>(GetModuleHandleA("controlhost.dll"), "CreateInstance");
    zq::ComPtr<IGlobalInterfaceTable> git;
    records.reentryResult = createInstance == nullptr ? E_NOINTERFACE
                                                      : CoCreateInstance(CLSID_StdGlobalInterfaceTable, nullptr,
                                                                         CLSCTX_INPROC_SERVER, IID_IGlobalInterfaceTable,
                                                                         git.putVoid());
    if (FAILED(records.reentryResult)) return;
    records.reentryResult = createInstance(&kTestControlClsid, &IID_IUnknown, git.get(), &records.reentryCookie);
    // The global interface table holds a reference to the registered object until its cookie is
    // revoked. The recorded cookie keeps its number afterwards, so a test can see that one was
    // given, but it no longer leads to an object.
    if (records.reentryCookie != 0) git->RevokeInterfaceFromGlobal(records.reentryCookie);
}

class TestControl : public zq::com::Object<IOleObject, IOleInPlaceObject> {
public:
    TestControl() {
        // The interlocked count gives each constructor its own n, even on different threads: the
        // first object writes creatorThreads[0], the eighth creatorThreads[7], and a ninth is only
        // counted.
        LONG n = InterlockedIncrement(&records.created);
        if (n <= 8) records.creatorThreads[n - 1] = GetCurrentThreadId();
    }

    // IOleObject
    STDMETHODIMP SetClientSite(IOleClientSite* site) override {
        site_ = zq::ComPtr<IOleClientSite>::copy(site);
        return S_OK;
    }
    STDMETHODIMP GetClientSite(IOleClientSite** site) override {
        if (site == nullptr) return E_POINTER;
        *site = zq::ComPtr<IOleClientSite>::copy(site_.get()).detach();
        return S_OK;
    }
    STDMETHODIMP SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Drops the window and the site together. With window_ null again, a second Close has nothing
    // to destroy and a later DoVerb makes a new window. DestroyWindow works only on the thread
    // that created the window, so Close belongs on the thread that ran DoVerb.
    STDMETHODIMP Close(DWORD) override {
        if (window_ != nullptr) DestroyWindow(window_);
        window_ = nullptr;
        site_ = {};
        return S_OK;
    }
    STDMETHODIMP SetMoniker(DWORD, IMoniker*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker**) override { return E_NOTIMPL; }
    STDMETHODIMP InitFromData(IDataObject*, BOOL, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipboardData(DWORD, IDataObject**) override { return E_NOTIMPL; }
    // Ignores the verb number: any verb activates the control. The order is window, site
    // notification, ambient query, hello message, then the optional re-entry, so the host already
    // has a visible child when it is called back. The return value tells only whether the window
    // exists; the other outcomes go to records.
    STDMETHODIMP DoVerb(LONG, LPMSG, IOleClientSite* activeSite, LONG, HWND parent, LPCRECT position) override {
        IOleClientSite* site = activeSite != nullptr ? activeSite : site_.get();
        // Checked before anything is recorded, so a rejected call leaves the records of the
        // previous activation as they were.
        if (parent == nullptr || position == nullptr) return E_INVALIDARG;
        records.parent = parent;
        records.position = *position;
        if (window_ == nullptr) {
            // Turns the corners into an origin and a size: {10, 20, 110, 70} becomes a window at
            // 10, 20 that is 100 wide and 50 high.
            window_ = CreateWindowExA(0, kWindowClass, "", WS_CHILD | WS_VISIBLE, position->left, position->top,
                                      position->right - position->left, position->bottom - position->top, parent,
                                      nullptr, thisModule, nullptr);
            records.window = window_;
        }
        if (site != nullptr) {
            zq::ComPtr<IOleInPlaceSite> inPlace;
            // A site without IOleInPlaceSite is accepted; it just isn't told of the activation.
            if (SUCCEEDED(site->QueryInterface(IID_IOleInPlaceSite, inPlace.putVoid()))) inPlace->OnInPlaceActivate();
            askAmbientUserMode(site);
        }
        // Goes to the parent of the window the control was placed in, not to that window itself.
        // SendMessageA waits for the answer, so the receiver must be able to handle messages
        // during activation. With no outer window, helloReply keeps its old value.
        if (HWND outer = GetParent(parent)) records.helloReply = SendMessageA(outer, kTestControlHello, 0, 0);
        // The flag is cleared before the call, not after: if the nested creation activates another
        // control of this class, that one finds 0 here and the recursion ends.
        if (InterlockedExchange(&reentry, 0) != 0) createInstanceFromHostThread();
        return window_ != nullptr ? S_OK : E_FAIL;
    }
    STDMETHODIMP EnumVerbs(IEnumOLEVERB**) override { return E_NOTIMPL; }
    STDMETHODIMP Update() override { return S_OK; }
    STDMETHODIMP IsUpToDate() override { return S_OK; }
    STDMETHODIMP GetUserClassID(CLSID* clsid) override {
        if (clsid == nullptr) return E_POINTER;
        *clsid = kTestControlClsid;
        return S_OK;
    }
    STDMETHODIMP GetUserType(DWORD, LPOLESTR*) override { return E_NOTIMPL; }
    STDMETHODIMP SetExtent(DWORD, SIZEL* extent) override {
        if (extent == nullptr) return E_POINTER;
        records.extent = *extent;
        return S_OK;
    }
    STDMETHODIMP GetExtent(DWORD, SIZEL* extent) override {
        if (extent == nullptr) return E_POINTER;
        *extent = records.extent;
        return S_OK;
    }
    STDMETHODIMP Advise(IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }
    STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
        // OLEMISC_ACTIVATEWHENVISIBLE asks the container to activate the control as soon as it is
        // shown, and OLEMISC_INSIDEOUT says it can be active in place without its user interface
        // being active. The aspect argument is ignored.
        if (status == nullptr) return E_POINTER;
        *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_INSIDEOUT | OLEMISC_ACTIVATEWHENVISIBLE;
        return S_OK;
    }
    STDMETHODIMP SetColorScheme(LOGPALETTE*) override { return E_NOTIMPL; }

    // IOleInPlaceObject
    STDMETHODIMP GetWindow(HWND* window) override {
        if (window == nullptr) return E_POINTER;
        *window = window_;
        // Before activation and after Close the caller gets a null window together with E_FAIL.
        return window_ != nullptr ? S_OK : E_FAIL;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // Leaves the window alone; Close is what destroys it.
    STDMETHODIMP InPlaceDeactivate() override { return S_OK; }
    STDMETHODIMP UIDeactivate() override { return S_OK; }
    // The clipping rectangle is ignored. Before activation the position is only recorded;
    // afterwards the window moves too and is repainted, so its quarters fit the new size.
    STDMETHODIMP SetObjectRects(LPCRECT position, LPCRECT) override {
        if (position == nullptr) return E_POINTER;
        records.position = *position;
        if (window_ != nullptr) {
            MoveWindow(window_, position->left, position->top, position->right - position->left,
                       position->bottom - position->top, TRUE);
        }
        return S_OK;
    }
    STDMETHODIMP ReactivateAndUndo() override { return E_NOTIMPL; }

private:
    zq::ComPtr<IOleClientSite> site_;
    HWND window_ = nullptr;
};

const zq::com::ClassEntry kClasses[] = {{&kTestControlClsid, zq::com::createClassFactory<TestControl>}};

// The class id is spelled out here as text and must stay equal to kTestControlClsid, which
// getClassObject is given through kClasses. "Apartment" makes COM create the control in a
// single-threaded apartment, which suits an object that owns a window.
const zq::com::RegistrarScript kRegistration = {
    1,
    {
        {"CLSID\\{6B2F4D11-3C1A-4E7B-9A55-0D2E7C9B1F01}", "ZqTestControl", {}, true, true},
        {"CLSID\\{6B2F4D11-3C1A-4E7B-9A55-0D2E7C9B1F01}\\InprocServer32", "%MODULE%",
         {{"ThreadingModel", "Apartment"}}, false, false},
        {"ZqTest.Control", "ZqTestControl", {}, true, true},
        {"ZqTest.Control\\CLSID", "{6B2F4D11-3C1A-4E7B-9A55-0D2E7C9B1F01}", {}, false, false},
    }};

std::string modulePath() {
    char path[MAX_PATH];
    // Passing thisModule matters: a null handle would yield the path of the running program, not
    // of this DLL.
    DWORD n = GetModuleFileNameA(thisModule, path, MAX_PATH);
    return std::string(path, n);
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, void*) {
    // The module handle is saved first because window creation and modulePath use it. The window
    // class is registered here, before an object can be made, and with the same handle that DoVerb
    // passes to CreateWindowExA.
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = module;
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = controlWindowProc;
        windowClass.hInstance = module;
        windowClass.lpszClassName = kWindowClass;
        RegisterClassA(&windowClass);
    }
    return TRUE;
}

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    return zq::com::getClassObject(kClasses, clsid, riid, object);
}
extern "C" __declspec(dllexport) HRESULT WINAPI DllCanUnloadNow() { return zq::com::canUnloadNow(); }
extern "C" __declspec(dllexport) HRESULT WINAPI DllRegisterServer() {
    return zq::com::registerScript(HKEY_CLASSES_ROOT, kRegistration, modulePath());
}
extern "C" __declspec(dllexport) HRESULT WINAPI DllUnregisterServer() {
    return zq::com::unregisterScript(HKEY_CLASSES_ROOT, kRegistration);
}
// Hands out the live structure, not a snapshot: its fields go on changing with later calls, and
// the pointer is good only while the DLL stays loaded.
extern "C" __declspec(dllexport) const TestControlRecords* TestControlRecordsOf() { return &records; }
extern "C" __declspec(dllexport) void TestControlSetReentry(int on) { InterlockedExchange(&reentry, on); }
