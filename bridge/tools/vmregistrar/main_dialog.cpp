#include "main_dialog.h"

#include <commdlg.h>
#include <shellapi.h>
#include <zq/messages.h>

#include <cstdio>

#include "control_ids.h"
#include "drive_scan.h"
#include "small_dialogs.h"

namespace vmregistrar {

namespace {

constexpr UINT kCaptionName = 10000, kCaptionRegistration = 10002, kChanged = 10033, kChangedCaption = 10034,
               kNameTaken = 10035, kDeleteQuestion = 10036, kDeleteCaption = 10037, kNoHelp = 10038,
               kHelpDocument = 10039, kAboutEntry = 101;

const int kModeRadios[] = {IDC_MODE_DCOM, IDC_MODE_NATIVE, IDC_MODE_INPROC};
const Mode kModes[] = {kDcom, kNative, kInProcess};

std::string trimLeft(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

MainDialog::MainDialog(HMODULE texts) : texts_(texts), reg_(env_) {
    env_.texts = texts;
    env_.warn = [this](const std::string& message, UINT captionId) {
        MessageBoxA(dialog_, message.c_str(), text(captionId).c_str(), MB_OK | MB_ICONEXCLAMATION);
    };
    env_.write = [](const std::string& message) { OutputDebugStringA(message.c_str()); };
}

INT_PTR MainDialog::run() {
    return DialogBoxParamA(texts_, MAKEINTRESOURCEA(IDD_MAIN), nullptr, proc, reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK MainDialog::proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<MainDialog*>(lParam);
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        self->dialog_ = dialog;
        self->start();
        return TRUE;
    }
    auto* self = reinterpret_cast<MainDialog*>(GetWindowLongPtrA(dialog, DWLP_USER));
    if (self == nullptr) return FALSE;
    switch (message) {
    case WM_COMMAND: self->command(LOWORD(wParam), HIWORD(wParam)); return TRUE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == IDM_ABOUT) {
            self->about();
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE: self->command(IDOK, BN_CLICKED); return TRUE;
    default: return FALSE;
    }
}

std::string MainDialog::text(UINT id, std::initializer_list<zq::MessageArg> inserts) const {
    return zq::formatText(texts_, id, inserts);
}

int MainDialog::ask(UINT textId, const std::string& name, UINT captionId, UINT buttons) const {
    return MessageBoxA(dialog_, text(textId, {name}).c_str(), text(captionId).c_str(), buttons | MB_ICONQUESTION);
}

std::string MainDialog::controlText(int id) const {
    HWND control = GetDlgItem(dialog_, id);
    std::string value(static_cast<size_t>(GetWindowTextLengthA(control)) + 1, '\0');
    value.resize(static_cast<size_t>(GetWindowTextA(control, value.data(), static_cast<int>(value.size()))));
    return value;
}

void MainDialog::setControlText(int id, const std::string& value) { SetDlgItemTextA(dialog_, id, value.c_str()); }

void MainDialog::addLibrary(const std::string& path) {
    // The combo's own prefix search, without case, decides what counts as listed.
    if (SendDlgItemMessageA(dialog_, IDC_LIBRARY, CB_FINDSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(path.c_str())) == CB_ERR) {
        SendDlgItemMessageA(dialog_, IDC_LIBRARY, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
    }
}

void MainDialog::selectName(const std::string& name) {
    SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(name.c_str()));
    setControlText(IDC_JVM_NAME, name);
}

void MainDialog::start() {
    const std::string entry = text(kAboutEntry);
    if (HMENU menu = GetSystemMenu(dialog_, FALSE); menu != nullptr && !entry.empty()) {
        AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu, MF_STRING, IDM_ABOUT, entry.c_str());
    }
    foot_.lift = optionalRowsHeight(dialog_);
    reg_.AutoRegisterJava2();
    CheckRadioButton(dialog_, IDC_MODE_DCOM, IDC_MODE_INPROC, IDC_MODE_DCOM);
    table_ = reg_.LoadRegisteredJvms();
    for (const auto& [name, record] : table_) {
        SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
        if (!record->library.empty()) addLibrary(record->library);
    }
    applyModeLayout(kDcom);
    if (reg_.JvmsCacheExists()) {
        for (const std::string& path : reg_.ReadJvmsCache()) {
            SendDlgItemMessageA(dialog_, IDC_LIBRARY, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(path.c_str()));
        }
    }
    SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_SETCURSEL, 0, 0);
    if (auto found = table_.find(controlText(IDC_JVM_NAME)); found != table_.end()) {
        show(*found->second);
        makeCurrent(*found->second);
    }
}

void MainDialog::command(int id, int code) {
    switch (id) {
    case IDC_MODE_DCOM: applyModeLayout(kDcom); break;
    case IDC_MODE_NATIVE: applyModeLayout(kNative); break;
    case IDC_MODE_INPROC: applyModeLayout(kInProcess); break;
    case IDC_MORE: applySelectedLayout(); break;
    case IDC_JVM_NAME:
        if (code == CBN_SELCHANGE) switchJvm();
        break;
    case IDC_APPLY: apply(); break;
    case IDC_NEW: newJvm(); break;
    case IDC_DELETE: deleteJvm(); break;
    case IDC_SCAN: scan(); break;
    case IDC_BROWSE: browse(); break;
    case IDC_EXPORT: exportScript(); break;
    case IDC_HELP_BUTTON: help(); break;
    case IDC_ABOUT: about(); break;
    case IDOK:
    case IDCANCEL:
        if (confirmChanges()) EndDialog(dialog_, IDOK);
        break;
    default: break;
    }
}

void MainDialog::applyModeLayout(Mode mode) {
    layOut(dialog_, mode, IsDlgButtonChecked(dialog_, IDC_MORE) == BST_CHECKED, foot_);
    if (mode != kDcom) return;
    const BOOL any = table_.empty() ? FALSE : TRUE;
    for (int id : {IDC_MODE_DCOM, IDC_MODE_NATIVE, IDC_MODE_INPROC, IDC_HOST, IDC_PORT, IDC_DELETE, IDC_MORE, IDC_APPLY}) {
        EnableWindow(GetDlgItem(dialog_, id), any);
    }
}

void MainDialog::applySelectedLayout() {
    for (size_t i = 0; i < std::size(kModeRadios); ++i) {
        if (IsDlgButtonChecked(dialog_, kModeRadios[i]) == BST_CHECKED) {
            applyModeLayout(kModes[i]);
            return;
        }
    }
}

void MainDialog::show(const CJvmInfo& record) {
    const bool flags[] = {record.dcom, record.native, record.inProcess};
    for (size_t i = 0; i < std::size(kModeRadios); ++i) {
        CheckDlgButton(dialog_, kModeRadios[i], flags[i] ? BST_CHECKED : BST_UNCHECKED);
        if (flags[i]) applyModeLayout(kModes[i]);
    }
    if (record.library.empty()) {
        SendDlgItemMessageA(dialog_, IDC_LIBRARY, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    } else {
        addLibrary(record.library);
        SendDlgItemMessageA(dialog_, IDC_LIBRARY, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                            reinterpret_cast<LPARAM>(record.library.c_str()));
    }
    setControlText(IDC_CLASS_PATH, record.classPath);
    setControlText(IDC_MAIN_CLASS, record.mainClass);
    setControlText(IDC_OPTIONS, record.options);
    CheckDlgButton(dialog_, IDC_JAVA2, record.java2 ? BST_CHECKED : BST_UNCHECKED);
    setControlText(IDC_PORT, record.port);
    setControlText(IDC_HOST, record.host);
    const std::pair<int, bool> windows[] = {{IDC_MINIMISED, record.minimised},
                                            {IDC_MAXIMISED, record.maximised},
                                            {IDC_NORMAL, record.normal},
                                            {IDC_HIDDEN, record.hidden}};
    for (const auto& [id, on] : windows) CheckDlgButton(dialog_, id, on ? BST_CHECKED : BST_UNCHECKED);
    setControlText(IDC_LAUNCH, record.launchCommand);
}

CJvmInfo MainDialog::collect() const {
    CJvmInfo r;
    r.name = controlText(IDC_JVM_NAME);
    r.classPath = controlText(IDC_CLASS_PATH);
    r.mainClass = controlText(IDC_MAIN_CLASS);
    r.options = controlText(IDC_OPTIONS);
    r.dcom = IsDlgButtonChecked(dialog_, IDC_MODE_DCOM) == BST_CHECKED;
    r.native = IsDlgButtonChecked(dialog_, IDC_MODE_NATIVE) == BST_CHECKED;
    r.inProcess = IsDlgButtonChecked(dialog_, IDC_MODE_INPROC) == BST_CHECKED;
    r.host = trimLeft(controlText(IDC_HOST));
    r.port = controlText(IDC_PORT);
    r.library = controlText(IDC_LIBRARY);
    r.launchCommand = controlText(IDC_LAUNCH);
    r.java2 = true;
    r.hidden = IsDlgButtonChecked(dialog_, IDC_HIDDEN) == BST_CHECKED;
    r.minimised = IsDlgButtonChecked(dialog_, IDC_MINIMISED) == BST_CHECKED;
    r.maximised = IsDlgButtonChecked(dialog_, IDC_MAXIMISED) == BST_CHECKED;
    r.normal = IsDlgButtonChecked(dialog_, IDC_NORMAL) == BST_CHECKED;
    return r;
}

void MainDialog::makeCurrent(const CJvmInfo& record) { current_ = std::make_unique<CJvmInfo>(record); }

bool MainDialog::confirmChanges() {
    if (!current_) return true;
    CJvmInfo collected = collect();
    collected.name = current_->name;
    if (sameRecord(collected, *current_)) return true;
    switch (ask(kChanged, current_->name, kChangedCaption, MB_YESNOCANCEL)) {
    case IDYES:
        if (!reg_.RegisterFromJvmInfo(collected)) {
            selectName(current_->name);
            return false;
        }
        table_[current_->name] = std::make_unique<CJvmInfo>(collected);
        makeCurrent(collected);
        return true;
    case IDNO:
        if (table_.count(current_->name) == 0) {
            const LRESULT at = SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(current_->name.c_str()));
            if (at != CB_ERR) SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
        }
        return true;
    default: selectName(current_->name); return false;
    }
}

void MainDialog::switchJvm() {
    // The selection's own text: the edit field takes it only after this notification.
    const LRESULT at = SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_GETCURSEL, 0, 0);
    std::string name;
    if (at != CB_ERR) {
        name.resize(static_cast<size_t>(SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_GETLBTEXTLEN, at, 0)) + 1);
        name.resize(static_cast<size_t>(
            SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(name.data()))));
    }
    if (!confirmChanges()) return;
    if (auto found = table_.find(name); found != table_.end()) {
        show(*found->second);
        makeCurrent(*found->second);
    }
}

void MainDialog::apply() {
    const std::string name = controlText(IDC_JVM_NAME);
    CJvmInfo record = collect();
    if (!reg_.RegisterFromJvmInfo(record)) return;
    if (table_.count(name) == 0) {
        SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    }
    table_[name] = std::make_unique<CJvmInfo>(record);
    makeCurrent(record);
}

void MainDialog::newJvm() {
    if (!confirmChanges()) return;
    std::string name;
    CRegisterJvm engine(env_);
    const bool chosen = askNewJvmName(texts_, dialog_, name, [&](const std::string& candidate) -> std::string {
        try {
            engine.ValidateJvmName(candidate);
            return {};
        } catch (const CRegisterJvmException& e) {
            return e.text();
        }
    }, text(kCaptionName));
    if (!chosen) return;
    if (table_.count(name) != 0) {
        MessageBoxA(dialog_, text(kNameTaken).c_str(), text(kCaptionRegistration).c_str(), MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    CJvmInfo record;
    record.name = name;
    table_[name] = std::make_unique<CJvmInfo>(record);
    SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    selectName(name);
    show(record);
    makeCurrent(record);
    apply();
}

void MainDialog::deleteJvm() {
    if (!current_) return;
    const std::string name = current_->name;
    if (ask(kDeleteQuestion, name, kDeleteCaption, MB_YESNO) != IDYES) return;
    table_.erase(name);
    try {
        reg_.UnregisterJvm(name);
    } catch (const CRegisterJvmException& e) {
        env_.warn(e.text(), kCaptionRegistration);
    }
    const LRESULT at = SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                           reinterpret_cast<LPARAM>(name.c_str()));
    if (at != CB_ERR) SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_DELETESTRING, static_cast<WPARAM>(at), 0);
    SendDlgItemMessageA(dialog_, IDC_JVM_NAME, CB_SETCURSEL, 0, 0);
    auto found = table_.find(controlText(IDC_JVM_NAME));
    const CJvmInfo next = found != table_.end() ? *found->second : CJvmInfo{};
    show(next);
    makeCurrent(next);
}

void MainDialog::scan() {
    SendDlgItemMessageA(dialog_, IDC_LIBRARY, CB_RESETCONTENT, 0, 0);
    scanList_.clear();
    scanFixedDrives(texts_, dialog_, [this](const std::string& path) {
        addLibrary(path);
        scanList_.push_back(path);
    });
    SendDlgItemMessageA(dialog_, IDC_LIBRARY, CB_SETCURSEL, 0, 0);
    reg_.WriteJvmsCache(scanList_);
}

namespace {

// A common file dialog; the read-only box hidden. False when cancelled.
bool chooseFile(HWND owner, bool save, const char* filter, const char* extension, const std::string& initial,
                std::string& chosen) {
    char file[MAX_PATH] = {};
    if (initial.size() < sizeof file) initial.copy(file, sizeof file - 1);
    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter;
    dialog.lpstrFile = file;
    dialog.nMaxFile = sizeof file;
    dialog.lpstrDefExt = extension;
    dialog.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | (save ? OFN_OVERWRITEPROMPT : 0);
    if (!(save ? GetSaveFileNameA(&dialog) : GetOpenFileNameA(&dialog))) return false;
    chosen = file;
    return true;
}

}  // namespace

void MainDialog::browse() {
    std::string file;
    if (!chooseFile(dialog_, false, "jvm dll's (javai.dll;jvm.dll;msjava.dll)\0javai.dll;jvm.dll;msjava.dll;\0", "dll",
                    controlText(IDC_LIBRARY), file)) {
        return;
    }
    addLibrary(file);
    SendDlgItemMessageA(dialog_, IDC_LIBRARY, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                        reinterpret_cast<LPARAM>(file.c_str()));
}

void MainDialog::exportScript() {
    if (!current_) return;
    std::string file;
    if (!chooseFile(dialog_, true, "registry scripts (*.reg)\0*.reg;\0", "reg", {}, file)) return;
    const std::string script = CRegisterJvm(env_).ExportJvmRegScript(current_->name);
    std::FILE* out = std::fopen(file.c_str(), "w");  // text mode: each line feed becomes CR LF
    if (out == nullptr) return;
    std::fputs(script.c_str(), out);
    std::fclose(out);
}

void MainDialog::help() {
    char self[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    const std::string document = zq::formatText(texts_, kHelpDocument, {self}, 255);
    char program[MAX_PATH] = {};
    bool started = reinterpret_cast<INT_PTR>(FindExecutableA(document.c_str(), nullptr, program)) > 32;
    if (started) {
        // Both paths quoted, so that blanks in either do not split the command line.
        std::string line = "\"" + std::string(program) + "\" \"" + document + "\"";
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        started = CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    if (!started) MessageBoxA(dialog_, text(kNoHelp).c_str(), "", MB_OK);
}

void MainDialog::about() { showAbout(texts_, dialog_); }

}  // namespace vmregistrar
