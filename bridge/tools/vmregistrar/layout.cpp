#include "layout.h"

#include "control_ids.h"

namespace vmregistrar {

namespace {

constexpr unsigned kAll = kDcom | kNative | kInProcess;

struct LayoutRow {
    int id;
    unsigned always;    // the modes that always show it
    unsigned withMore;  // the modes that show it with more options
};

const LayoutRow kRows[] = {
    {IDC_HOST, kDcom, 0},
    {IDC_HOST_LABEL, kDcom, 0},
    {IDC_PORT, kDcom, 0},
    {IDC_PORT_LABEL, kDcom, 0},
    {IDC_LAUNCH, 0, kDcom | kNative},
    {IDC_LAUNCH_LABEL, 0, kDcom | kNative},
    {IDC_MINIMISED, 0, kDcom | kNative},
    {IDC_MAXIMISED, 0, kDcom | kNative},
    {IDC_NORMAL, 0, kDcom | kNative},
    {IDC_HIDDEN, 0, kDcom | kNative},
    {IDC_EXPORT, 0, kAll},
    {IDC_LIBRARY, kInProcess, 0},
    {IDC_LIBRARY_LABEL, kInProcess, 0},
    {IDC_SCAN, kInProcess, 0},
    {IDC_BROWSE, kInProcess, 0},
    {IDC_CLASS_PATH, 0, kInProcess},
    {IDC_CLASS_PATH_LABEL, 0, kInProcess},
    {IDC_MAIN_CLASS, 0, kInProcess},
    {IDC_MAIN_CLASS_LABEL, 0, kInProcess},
    {IDC_OPTIONS, 0, kInProcess},
    {IDC_OPTIONS_LABEL, 0, kInProcess},
    {IDC_JAVA2, 0, 0},  // kept hidden in every mode
};

// The controls below the group box, which move with its foot.
const int kFoot[] = {IDOK, IDC_HELP_BUTTON, IDC_ABOUT};

// Rectangle of a child in the dialog's client coordinates.
RECT childRect(HWND dialog, int id) {
    RECT r{};
    HWND child = GetDlgItem(dialog, id);
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void moveBy(HWND dialog, int id, int dy) {
    const RECT r = childRect(dialog, id);
    SetWindowPos(GetDlgItem(dialog, id), nullptr, r.left, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

int optionalRowsHeight(HWND dialog) {
    const RECT group = childRect(dialog, IDC_MODE_GROUP);
    const RECT lastFirstRow = childRect(dialog, IDC_PORT);  // the DCOM port and the Scan row end together
    return group.bottom - (lastFirstRow.bottom + (lastFirstRow.top - childRect(dialog, IDC_HOST).bottom));
}

void layOut(HWND dialog, Mode mode, bool more, Foot& foot) {
    for (const LayoutRow& row : kRows) {
        const bool shown = (row.always & mode) != 0 || (more && (row.withMore & mode) != 0);
        ShowWindow(GetDlgItem(dialog, row.id), shown ? SW_SHOW : SW_HIDE);
    }
    if (foot.low == more) return;
    const int dy = more ? foot.lift : -foot.lift;
    const RECT group = childRect(dialog, IDC_MODE_GROUP);
    SetWindowPos(GetDlgItem(dialog, IDC_MODE_GROUP), nullptr, 0, 0, group.right - group.left,
                 group.bottom - group.top + dy, SWP_NOMOVE | SWP_NOZORDER);
    for (int id : kFoot) moveBy(dialog, id, dy);
    RECT frame{};
    GetWindowRect(dialog, &frame);
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER);
    foot.low = more;
    InvalidateRect(dialog, nullptr, TRUE);
}

}  // namespace vmregistrar
