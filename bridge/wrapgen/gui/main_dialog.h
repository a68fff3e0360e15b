// The generator's main dialog (resource 102): the type-library list, options, log, progress.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace wrapgenui {

class MainDialog {
public:
    explicit MainDialog(std::vector<std::string> arguments = {});
    ~MainDialog();
    MainDialog(const MainDialog&) = delete;
    MainDialog& operator=(const MainDialog&) = delete;

    INT_PTR RunModal();
    HWND CreateModeless();
    HWND Window() const { return window_; }
    void End(INT_PTR result);

private:
    std::vector<std::string> arguments_;
    HWND window_ = nullptr;
};

}  // namespace wrapgenui
