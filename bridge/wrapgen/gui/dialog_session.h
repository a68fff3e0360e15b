// A COM object's own main dialog: shown modeless on a thread of its own with a message
// loop, or run modally on the calling thread.
#pragma once

#include <windows.h>

#include <memory>

namespace wrapgenui {

class MainDialog;
class UiThread;

class DialogSession {
public:
    DialogSession();
    ~DialogSession();  // ends the dialog and its thread
    DialogSession(const DialogSession&) = delete;
    DialogSession& operator=(const DialogSession&) = delete;

    bool Show(bool show);
    bool Run();

private:
    std::unique_ptr<UiThread> thread_;
    std::unique_ptr<MainDialog> modeless_;
};

}  // namespace wrapgenui
