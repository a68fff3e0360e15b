#include "dialog_session.h"

#include <functional>
#include <thread>

#include "main_dialog.h"
#include "wrapgen/typelib_registry.h"

namespace wrapgenui {

// A thread with a message loop for modeless dialogs; work handed to it runs there and the
// caller waits for it.
class UiThread {
public:
    UiThread() : ready_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
        thread_ = std::thread([this] { loop(); });
        WaitForSingleObject(ready_, INFINITE);
    }
    ~UiThread() {
        PostThreadMessageW(id_, WM_QUIT, 0, 0);
        thread_.join();
        CloseHandle(ready_);
    }

    void Run(const std::function<void()>& work) {
        PostThreadMessageW(id_, kWork, 0, reinterpret_cast<LPARAM>(&work));
        WaitForSingleObject(ready_, INFINITE);
    }
    void SetDialog(HWND dialog) { dialog_ = dialog; }

private:
    static constexpr UINT kWork = WM_APP + 1;

    void loop() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        id_ = GetCurrentThreadId();
        MSG message;
        PeekMessageW(&message, nullptr, WM_USER, WM_USER, PM_NOREMOVE);  // the thread's queue exists now
        SetEvent(ready_);
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            if (message.hwnd == nullptr && message.message == kWork) {
                (*reinterpret_cast<const std::function<void()>*>(message.lParam))();
                SetEvent(ready_);
                continue;
            }
            if (dialog_ != nullptr && IsWindow(dialog_) && IsDialogMessageW(dialog_, &message)) continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        CoUninitialize();
    }

    HANDLE ready_;
    DWORD id_ = 0;
    HWND dialog_ = nullptr;
    std::thread thread_;
};

DialogSession::DialogSession() = default;

DialogSession::~DialogSession() {
    if (thread_) thread_->Run([this] { modeless_.reset(); });
}

bool DialogSession::Show(bool show) {
    if (!thread_) thread_ = std::make_unique<UiThread>();
    bool shown = true;
    thread_->Run([&] {
        if (show) {
            wrapgen::SetInteractive(true);
            if (!modeless_ || modeless_->Window() == nullptr) {
                modeless_ = std::make_unique<MainDialog>();
                shown = modeless_->CreateModeless() != nullptr;
                thread_->SetDialog(modeless_->Window());
            }
        } else {
            if (modeless_) modeless_->End(0);
            modeless_.reset();
            thread_->SetDialog(nullptr);
            wrapgen::SetInteractive(false);
        }
    });
    return shown;
}

bool DialogSession::Run() {
    wrapgen::SetInteractive(true);
    MainDialog dialog;
    const INT_PTR result = dialog.RunModal();
    wrapgen::SetInteractive(false);
    return result != -1;
}

}  // namespace wrapgenui
