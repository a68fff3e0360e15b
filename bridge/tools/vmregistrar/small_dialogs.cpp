#include "small_dialogs.h"

#include "control_ids.h"

namespace vmregistrar {

namespace {

struct NewJvm {
    std::string name;
    const std::function<std::string(const std::string&)>* refusal;
    const std::string* caption;
};

INT_PTR CALLBACK newJvmProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        return TRUE;
    }
    if (message != WM_COMMAND) return FALSE;
    auto* state = reinterpret_cast<NewJvm*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (LOWORD(wParam)) {
    case IDOK: {
        char name[256] = {};
        GetDlgItemTextA(dialog, IDC_NEW_NAME, name, sizeof name);
        const std::string refused = (*state->refusal)(name);
        if (!refused.empty()) {
            MessageBoxA(dialog, refused.c_str(), state->caption->c_str(), MB_OK | MB_ICONEXCLAMATION);
            return TRUE;
        }
        state->name = name;
        EndDialog(dialog, IDOK);
        return TRUE;
    }
    case IDCANCEL: EndDialog(dialog, IDCANCEL); return TRUE;
    default: return FALSE;
    }
}

INT_PTR CALLBACK aboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        EndDialog(dialog, LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

}  // namespace

bool askNewJvmName(HMODULE texts, HWND owner, std::string& name,
                   const std::function<std::string(const std::string&)>& refusal, const std::string& caption) {
    NewJvm state{{}, &refusal, &caption};
    if (DialogBoxParamA(texts, MAKEINTRESOURCEA(IDD_NEW_JVM), owner, newJvmProc, reinterpret_cast<LPARAM>(&state)) !=
        IDOK) {
        return false;
    }
    name = state.name;
    return true;
}

void showAbout(HMODULE texts, HWND owner) { DialogBoxParamA(texts, MAKEINTRESOURCEA(IDD_ABOUT), owner, aboutProc, 0); }

}  // namespace vmregistrar
