// Dialog 141: the generator options as check boxes and the clash prefix.
#include <windowsx.h>

#include "dialog_options.h"
#include "program_texts.h"
#include "window_text.h"

namespace wrapgenui {

namespace {

constexpr int kDialog = 141;
constexpr int kDefaults = 7033;

void show(HWND dialog, const wrapgen::OptionValues& values) {
    SetText(GetDlgItem(dialog, kClashPrefixControl), values.clashPrefix);
    for (const DialogOptionRow& row : kDialogOptionRows) {
        if (HWND box = GetDlgItem(dialog, row.control)) {
            Button_SetCheck(box, values.flags[row.option] ? BST_CHECKED : BST_UNCHECKED);
        }
    }
}

void read(HWND dialog, wrapgen::OptionValues& values) {
    values.clashPrefix = GetText(GetDlgItem(dialog, kClashPrefixControl));
    for (const DialogOptionRow& row : kDialogOptionRows) {
        if (HWND box = GetDlgItem(dialog, row.control)) values.flags[row.option] = Button_GetCheck(box) == BST_CHECKED;
    }
}

INT_PTR CALLBACK optionsProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* values = reinterpret_cast<wrapgen::OptionValues*>(GetWindowLongPtrW(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        show(dialog, *reinterpret_cast<wrapgen::OptionValues*>(lParam));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kDefaults:
            show(dialog, DialogDefaults());
            return TRUE;
        case IDOK:
            read(dialog, *values);
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

}  // namespace

wrapgen::OptionValues DialogDefaults() {
    wrapgen::OptionValues values{};
    for (const wrapgen::OptionRow& row : wrapgen::optionTable()) {
        values.flags[row.id] = row.defaultFlag;
        if (row.defaultText != nullptr) values.clashPrefix = row.defaultText;
    }
    return values;
}

void RunOptionsDialog(HWND owner, wrapgen::OptionValues& values) {
    // The AWT box is the main dialog's: the options dialog leaves it alone.
    wrapgen::OptionValues edited = values;
    if (DialogBoxParamW(Texts(), MAKEINTRESOURCEW(kDialog), owner, optionsProc,
                        reinterpret_cast<LPARAM>(&edited)) == IDOK) {
        edited.flags[wrapgen::kAwtForOcxs] = values.flags[wrapgen::kAwtForOcxs];
        values = edited;
    }
}

}  // namespace wrapgenui
