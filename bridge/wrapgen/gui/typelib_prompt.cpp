#include "typelib_prompt.h"

#include "program_texts.h"
#include "window_text.h"

namespace wrapgenui {

namespace {

constexpr int kDialog = 142;
constexpr int kPath = 1027;
constexpr int kPackage = 1028;

struct Exchange {
    const std::string& path;
    std::string& package;
};

INT_PTR CALLBACK promptProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* exchange = reinterpret_cast<Exchange*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        exchange = reinterpret_cast<Exchange*>(lParam);
        SetText(GetDlgItem(dialog, kPath), exchange->path);
        SetText(GetDlgItem(dialog, kPackage), exchange->package);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            exchange->package = GetText(GetDlgItem(dialog, kPackage));
            EndDialog(dialog, IDOK);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

std::string DialogTypelibPrompt::ProfilePackage(const std::string& libid) {
    return profile_.GetString(libid, "javaPackage");
}

void DialogTypelibPrompt::SetProfilePackage(const std::string& libid, const std::string& package) {
    profile_.SetString(libid, "javaPackage", package);
}

bool DialogTypelibPrompt::Ask(const std::string& path, std::string& package) {
    Exchange exchange{path, package};
    return DialogBoxParamW(Texts(), MAKEINTRESOURCEW(kDialog), owner_, promptProc,
                           reinterpret_cast<LPARAM>(&exchange)) == IDOK;
}

}  // namespace wrapgenui
