#include "main_dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windowsx.h>
#include <zq/ascii.h>
#include <zq/com_ptr.h>
#include <zq/messages.h>

#include <algorithm>
#include <cstdio>

#include "dialog_options.h"
#include "program_texts.h"
#include "window_text.h"
#include "wrapgen/settings_order.h"
#include "wrapgen/typelib_registry.h"

namespace wrapgenui {

namespace {

enum Control : int {
    kTypelibCombo = 1007,
    kBrowseTypelib = 3,
    kPackage = 1008,
    kOutputDir = 7017,
    kBrowseOutputDir = 7013,
    kList = 7012,
    kAddRow = 7014,
    kDeleteRow = 7015,
    kClearRow = 7024,
    kProgress = 7011,
    kLog = 1011,
    kGenerate = 4,
    kHelp = 9,
    kOptions = 1020,
    kAbout = 1012,
};

enum Command : int {
    kMenuAbout = 32771,
    kMenuOptions = 32772,
    kMenuExit = 32773,
    kMenuOpen = 32774,
    kMenuSaveAs = 32775,
    kMenuAutoSave = 32776,
    kSystemAbout = 16,
};

enum TextId : UINT {
    kAboutItem = 101,
    kProfileCompany = 102,
    kNotATypelib = 10000,
    kChooseFolder = 10001,
    kJavaFilesPresent = 10002,
    kJavaFilesCaption = 10003,
    kNoHelp = 10005,
    kHelpDocument = 10012,
    kOutputDirCaption = 10015,
    kBadOutputDir = 10016,
    kReady = 10019,
    kProgressPane = 10020,
    kNoTypelibCaption = 10021,
    kNoTypelib = 10022,
    kTypelibListedCaption = 10023,
    kTypelibListed = 10024,
    kNotLoaded = 10025,
    kNotSaved = 10026,
    kLoadCaption = 10027,
    kSaveCaption = 10028,
    kNoPackageCaption = 10029,
    kNoPackage = 10030,
    kGenerationFailed = 10031,
    kColumnFirst = 10032,  // three column titles
    kCannotWrite = 10035,
};

constexpr int kDialog = 102;
constexpr int kAboutDialog = 100;
constexpr int kLogLimit = 500000;
constexpr int kRecentMax = 20;
constexpr int kStatusProgressWidth = 187;
constexpr int kStatusRest = 209;
const char* const kColumnWidths[] = {"TLB_COL0_WIDTH", "TLB_COL1_WIDTH", "TLB_COL2_WIDTH"};

std::string profileKey() { return "Software\\" + Text(kProfileCompany) + "\\wrapgen"; }

bool typelibOpens(const std::string& path) {
    zq::ComPtr<ITypeLib> library;
    return !path.empty() && SUCCEEDED(LoadTypeLibEx(Wide(path).c_str(), REGKIND_NONE, library.put()));
}

bool holdsJavaFiles(const std::string& directory) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(directory + "\\*.java").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

// An MFC-style filter ("a|b|c|d||") as the common dialogs take it.
std::wstring filter(const char* text) {
    std::wstring out = Wide(text);
    std::replace(out.begin(), out.end(), L'|', L'\0');
    return out;
}

std::string chooseFile(HWND owner, bool save, const char* filterText, const char* extension, const std::string& initial) {
    wchar_t file[MAX_PATH * 2] = {};
    const std::wstring wideInitial = Wide(initial);
    wcsncpy(file, wideInitial.c_str(), MAX_PATH * 2 - 1);
    const std::wstring filters = filter(filterText);
    const std::wstring defaultExtension = Wide(extension);
    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filters.c_str();
    dialog.lpstrFile = file;
    dialog.nMaxFile = MAX_PATH * 2;
    dialog.lpstrDefExt = defaultExtension.c_str();
    dialog.Flags = OFN_HIDEREADONLY | OFN_EXPLORER | (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = save ? GetSaveFileNameW(&dialog) : GetOpenFileNameW(&dialog);
    return chosen ? Utf8(file) : std::string();
}

constexpr const char* kTypelibFilter =
    "Type Libraries (*.tlb;*.olb;*.dll;*.ocx;*.exe)|*.tlb; *.olb; *.dll; *.ocx; *.exe|All Files (*.*)|*.*||";
// Kept as the program has always had it: the second entry's pattern runs into its title.
constexpr const char* kSettingsFilter = "XML Files (*.xml)|*.xml; All Files (*.*)|*.*||";

}  // namespace

MainDialog::MainDialog(DialogArguments arguments)
    : arguments_(std::move(arguments)), profile_(profileKey()), prompt_(profile_), options_(DialogDefaults()) {
    ClientScope scope(state_);
    generator_ = std::make_unique<wrapgen::CProxyGenerator>(this);
    LoadGenerationTexts(generator_->Texts());
}

MainDialog::~MainDialog() {
    if (window_ != nullptr) DestroyWindow(window_);
}

INT_PTR MainDialog::RunModal() {
    return DialogBoxParamW(Texts(), MAKEINTRESOURCEW(kDialog), nullptr, proc, reinterpret_cast<LPARAM>(this));
}

HWND MainDialog::CreateModeless() {
    modeless_ = true;
    CreateDialogParamW(Texts(), MAKEINTRESOURCEW(kDialog), nullptr, proc, reinterpret_cast<LPARAM>(this));
    if (window_ != nullptr) ShowWindow(window_, SW_SHOW);
    return window_;
}

void MainDialog::End(INT_PTR result) {
    if (window_ == nullptr) return;
    if (modeless_) {
        DestroyWindow(window_);
    } else {
        EndDialog(window_, result);
    }
}

INT_PTR CALLBACK MainDialog::proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* self = reinterpret_cast<MainDialog*>(lParam);
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        self->window_ = window;
    }
    auto* self = reinterpret_cast<MainDialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr) return FALSE;
    const INT_PTR result = self->handle(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        self->window_ = nullptr;
    }
    return result;
}

INT_PTR MainDialog::handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        initialise();
        return TRUE;
    case WM_COMMAND:
        command(LOWORD(wParam), HIWORD(wParam));
        return TRUE;
    case WM_NOTIFY:
        notify(*reinterpret_cast<const NMHDR*>(lParam));
        return TRUE;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == kSystemAbout) {
            showAbout();
            return TRUE;
        }
        return FALSE;
    case WM_DROPFILES:
        filesDropped(reinterpret_cast<HDROP>(wParam));
        return TRUE;
    case WM_DESTROY:
        destroyed();
        return FALSE;
    }
    return FALSE;
}

void MainDialog::initialise() {
    const std::string aboutText = Text(kAboutItem);
    if (!aboutText.empty()) {
        HMENU system = GetSystemMenu(window_, FALSE);
        AppendMenuW(system, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(system, MF_STRING, kSystemAbout, Wide(aboutText).c_str());
    }
    HICON icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    SendMessageW(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SendMessageW(item(kLog), EM_LIMITTEXT, kLogLimit, 0);
    refreshRecentList();

    settings_ = std::make_unique<wrapgen::CSettings>(profile_, wrapgen::DefaultDocumentOf(Texts()));
    std::string settingsPath;
    if (settings_->HasXml()) {
        settingsPath = wrapgen::CSettings::DefaultPath();
        if (GetFileAttributesW(Wide(settingsPath).c_str()) == INVALID_FILE_ATTRIBUTES) {
            settings_->Load("");
            try {
                settings_->ImportRegistrySettings();
            } catch (const wrapgen::SettingsError&) {
                // an import that fails leaves the default document
            }
            settings_->Save(settingsPath);
        }
    } else {
        settings_->SetRegistryMode(true);
    }
    loadSettings(settingsPath);

    if (arguments_.words.size() == 1) {
        loadSettings(arguments_.words[0]);
    } else if (arguments_.twoQuoted && rowCount() > 0) {
        setCell(0, 2, arguments_.words[0]);
        setCell(0, 1, arguments_.words[1]);
    }
    if (rowCount() == 0) insertRow(0);

    status_ = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_, nullptr,
                              nullptr, nullptr);
    RECT client;
    GetClientRect(window_, &client);
    int parts[] = {client.right - kStatusRest, client.right - kStatusRest + kStatusProgressWidth};
    SendMessageW(status_, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(parts));
    SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Wide(Text(kReady)).c_str()));
    SendMessageW(status_, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(Wide(Text(kProgressPane)).c_str()));
    RECT pane;
    SendMessageW(status_, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&pane));
    statusProgress_ = CreateWindowExW(0, PROGRESS_CLASSW, nullptr, WS_CHILD | WS_VISIBLE, pane.left, pane.top,
                                      pane.right - pane.left, pane.bottom - pane.top, status_, nullptr, nullptr, nullptr);
    for (HWND bar : {item(kProgress), statusProgress_}) SendMessageW(bar, PBM_SETSTEP, 1, 0);
    ListView_SetExtendedListViewStyle(item(kList), LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
    selectRow(0);

    autoSave_ = profile_.GetInt("init", "autoSaveOnExit", 1) == 1;
    HMENU menu = GetMenu(window_);
    CheckMenuItem(menu, kMenuAutoSave, MF_BYCOMMAND | (autoSave_ ? MF_CHECKED : MF_UNCHECKED));
    if (!settings_->HasXml()) {
        EnableMenuItem(menu, kMenuOpen, MF_BYCOMMAND | MF_GRAYED);
        EnableMenuItem(menu, kMenuSaveAs, MF_BYCOMMAND | MF_GRAYED);
    }
}

void MainDialog::destroyed() {
    if (autoSave_ && settings_) saveSettings("");
}

void MainDialog::loadSettings(const std::string& path) {
    try {
        if (!settings_->Load(path)) box(kNotLoaded, kLoadCaption, MB_OK | MB_ICONEXCLAMATION, path);
        rebuildColumns();
        filling_ = true;
        ListView_DeleteAllItems(item(kList));
        for (int i = 0, count = settings_->GetTypelibCount(); i < count; ++i) {
            const std::string name = settings_->GetTypelibName(i);
            if (name.empty()) continue;
            const int row = insertRow(rowCount());
            setCell(row, 0, name);
            setCell(row, 1, settings_->GetTypelibOutputPath(i));
            setCell(row, 2, settings_->GetTypelibPackage(i));
        }
        filling_ = false;
        for (const DialogOptionRow& row : kDialogOptionRows) {
            options_.flags[row.option] = settings_->IsOptionSet(wrapgen::findOption(row.option)->settingsName);
        }
        options_.clashPrefix = settings_->GetOptionValue(wrapgen::findOption(wrapgen::kClashPrefix)->settingsName);
        options_.flags[wrapgen::kAttemptNonDual] = true;
        Button_SetCheck(item(kAwtControl), options_.flags[wrapgen::kAwtForOcxs] ? BST_CHECKED : BST_UNCHECKED);
    } catch (const wrapgen::SettingsError&) {
        filling_ = false;
        box(kNotLoaded, kLoadCaption, MB_OK | MB_ICONEXCLAMATION, path);
    }
}

void MainDialog::saveSettings(const std::string& path) {
    try {
        for (const DialogOptionRow& row : kDialogOptionRows) {
            settings_->SetOptionFlag(wrapgen::findOption(row.option)->settingsName, options_.flags[row.option]);
        }
        settings_->SetOptionValue(wrapgen::findOption(wrapgen::kClashPrefix)->settingsName, options_.clashPrefix);
        for (int column = 0; column < 3; ++column) {
            profile_.SetInt("init", kColumnWidths[column], ListView_GetColumnWidth(item(kList), column));
        }
        settings_->RemoveAllTypelibs();
        for (int row = 0; row < rowCount(); ++row) {
            if (!cell(row, 0).empty()) settings_->SetTypelib(cell(row, 0), cell(row, 1), cell(row, 2));
        }
        if (settings_->Save(path)) return;
    } catch (const wrapgen::SettingsError&) {
    }
    box(kNotSaved, kSaveCaption, MB_OK | MB_ICONEXCLAMATION, path);
}

void MainDialog::rebuildColumns() {
    HWND list = item(kList);
    while (ListView_DeleteColumn(list, 0)) {
    }
    RECT client;
    GetClientRect(list, &client);
    for (int column = 0; column < 3; ++column) {
        std::wstring title = Wide(Text(kColumnFirst + column));
        LVCOLUMNW entry{};
        entry.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        entry.pszText = title.data();
        entry.cx = profile_.GetInt("init", kColumnWidths[column], client.right / 3);
        entry.iSubItem = column;
        SendMessageW(list, LVM_INSERTCOLUMNW, column, reinterpret_cast<LPARAM>(&entry));
    }
}

int MainDialog::rowCount() const { return ListView_GetItemCount(item(kList)); }
int MainDialog::selectedRow() const { return ListView_GetNextItem(item(kList), -1, LVNI_SELECTED); }

void MainDialog::selectRow(int row) {
    ListView_SetItemState(item(kList), row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_EnsureVisible(item(kList), row, FALSE);
}

std::string MainDialog::cell(int row, int column) const {
    wchar_t text[MAX_PATH * 4] = {};
    LVITEMW entry{};
    entry.iSubItem = column;
    entry.pszText = text;
    entry.cchTextMax = MAX_PATH * 4;
    SendMessageW(item(kList), LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(&entry));
    return Utf8(text);
}

void MainDialog::setCell(int row, int column, const std::string& text) {
    std::wstring wide = Wide(text);
    LVITEMW entry{};
    entry.iSubItem = column;
    entry.pszText = wide.data();
    SendMessageW(item(kList), LVM_SETITEMTEXTW, row, reinterpret_cast<LPARAM>(&entry));
}

int MainDialog::insertRow(int at) {
    LVITEMW entry{};
    entry.mask = LVIF_TEXT;
    entry.iItem = at;
    wchar_t empty[] = L"";
    entry.pszText = empty;
    return static_cast<int>(SendMessageW(item(kList), LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&entry)));
}

void MainDialog::rowSelected(int row, bool stateChanged) {
    path_ = cell(row, 0);
    outputDir_ = cell(row, 1);
    package_ = cell(row, 2);
    refreshRecentList();
    showFields();
    base_ = kNoBase;
    HWND combo = item(kTypelibCombo);
    if (!stateChanged || ComboBox_GetCount(combo) == 0) return;
    const bool firstEmpty = ComboBox_GetLBTextLen(combo, 0) == 0;
    if (path_.empty() && !firstEmpty) {
        ComboBox_InsertString(combo, 0, L"");
        ComboBox_SetCurSel(combo, 0);
    } else if (!path_.empty()) {
        dropEmptyComboEntry();
    }
}

void MainDialog::showFields() {
    filling_ = true;
    SetText(item(kPackage), package_);
    SetText(item(kOutputDir), outputDir_);
    SetText(item(kTypelibCombo), path_);
    filling_ = false;
}

void MainDialog::enableFields(bool on) {
    for (int id : {kTypelibCombo, kBrowseTypelib, kPackage, kOutputDir, kBrowseOutputDir}) EnableWindow(item(id), on);
}

void MainDialog::dropEmptyComboEntry() {
    HWND combo = item(kTypelibCombo);
    if (ComboBox_GetCount(combo) > 0 && ComboBox_GetLBTextLen(combo, 0) == 0) ComboBox_DeleteString(combo, 0);
}

// A library chosen in the combo box's list (or typed there): refused when another row has
// it; the box then shows its first entry again (a typed path: the row's own).
void MainDialog::typelibChosen(const std::string& path, bool typed) {
    const int selected = selectedRow();
    for (int row = 0; row < rowCount(); ++row) {
        if (row != selected && zq::equalsNoCase(cell(row, 0), path)) {
            box(kTypelibListed, kTypelibListedCaption, MB_OK | MB_ICONEXCLAMATION, path);
            if (typed) {
                showFields();
            } else {
                ComboBox_SetCurSel(item(kTypelibCombo), 0);
            }
            return;
        }
    }
    takeTypelib(path);
}

void MainDialog::takeTypelib(const std::string& path) {
    path_ = path;
    const int selected = selectedRow();
    if (selected >= 0) setCell(selected, 0, path_);
    dropEmptyComboEntry();
    fillRememberedValues();
    if (selected >= 0) {
        setCell(selected, 2, package_);
        setCell(selected, 1, outputDir_);
    }
    showFields();
}

void MainDialog::fillRememberedValues() {
    const std::string outputDir = wrapgen::LegacyTypelibValue(path_, "outputPath");
    const std::string package = wrapgen::LegacyTypelibValue(path_, "javaPackage");
    if (!outputDir.empty()) outputDir_ = outputDir;
    if (!package.empty()) package_ = package;
}

void MainDialog::rememberValues() {
    const std::string libid = wrapgen::GetTypelibKey(path_);
    if (libid.empty()) return;
    if (!package_.empty()) profile_.SetString(libid, "javaPackage", package_);
    if (!outputDir_.empty()) profile_.SetString(libid, "outputPath", outputDir_);
}

void MainDialog::fieldsEdited() {
    if (filling_) return;
    const std::string package = GetText(item(kPackage));
    std::string outputDir = GetText(item(kOutputDir));
    if (package != package_ && !outputDir.empty()) {
        outputDir = FollowPackage(outputDir, package, base_);
        filling_ = true;
        SetText(item(kOutputDir), outputDir);
        filling_ = false;
        Edit_SetSel(item(kOutputDir), static_cast<int>(base_ + 1), -1);
    } else if (package == package_) {
        base_ = kNoBase;
    }
    package_ = package;
    outputDir_ = outputDir;
    const int selected = selectedRow();
    if (selected >= 0) {
        setCell(selected, 2, package_);
        setCell(selected, 1, outputDir_);
    }
}

void MainDialog::refreshRecentList() {
    const std::string key = profileKey() + "\\MRU";
    std::vector<std::string> entries;
    for (int i = 0; i < kRecentMax; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "MRU%d", i);
        const std::string entry = profile_.GetString("MRU", name);
        if (!entry.empty() && !zq::equalsNoCase(entry, path_)) entries.push_back(entry);
    }
    if (entries.size() == kRecentMax) entries.erase(entries.begin());
    if (!path_.empty()) entries.push_back(path_);
    for (size_t i = 0; i < entries.size(); ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "MRU%zu", i);
        profile_.SetString("MRU", name, entries[i]);
    }
    char after[16];
    std::snprintf(after, sizeof after, "MRU%zu", entries.size());
    RegDeleteKeyValueA(HKEY_CURRENT_USER, key.c_str(), after);

    HWND combo = item(kTypelibCombo);
    filling_ = true;
    ComboBox_ResetContent(combo);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) ComboBox_AddString(combo, Wide(*it).c_str());
    if (!entries.empty()) ComboBox_SetCurSel(combo, 0);
    filling_ = false;
}

void MainDialog::addRow() {
    enableFields(true);
    int row = 0;
    while (row < rowCount() && !cell(row, 0).empty()) ++row;
    if (row == rowCount()) row = insertRow(0);
    selectRow(row);
    package_.clear();
    outputDir_.clear();
    showFields();
    SetFocus(item(kTypelibCombo));
}

void MainDialog::deleteRow() {
    const int selected = selectedRow();
    if (selected < 0) return;
    ListView_DeleteItem(item(kList), selected);
    if (rowCount() == 0) {
        enableFields(false);
        path_.clear();
        package_.clear();
        outputDir_.clear();
        showFields();
    } else {
        selectRow(std::min(selected, rowCount() - 1));
    }
}

void MainDialog::clearRow() {
    path_.clear();
    package_.clear();
    outputDir_.clear();
    const int selected = selectedRow();
    for (int column = 0; selected >= 0 && column < 3; ++column) setCell(selected, column, "");
    showFields();
    ComboBox_InsertString(item(kTypelibCombo), 0, L"");
    ComboBox_SetCurSel(item(kTypelibCombo), 0);
}

void MainDialog::browseTypelib() {
    const std::string chosen = chooseFile(window_, false, kTypelibFilter, "olb", path_);
    if (chosen.empty()) return;
    if (!typelibOpens(chosen)) {
        box(kNotATypelib, 0, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    takeTypelib(chosen);
    refreshRecentList();
}

void MainDialog::filesDropped(HDROP drop) {
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        wchar_t file[MAX_PATH * 2] = {};
        DragQueryFileW(drop, i, file, MAX_PATH * 2);
        const std::string path = Utf8(file);
        if (!typelibOpens(path)) continue;
        takeTypelib(path);
        refreshRecentList();
    }
    DragFinish(drop);
}

static int CALLBACK startFolder(HWND window, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED) SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

void MainDialog::browseOutputDirectory() {
    const std::wstring title = Wide(Text(kChooseFolder));
    const std::wstring start = Wide(outputDir_);
    BROWSEINFOW browse{};
    browse.hwndOwner = window_;
    browse.lpszTitle = title.c_str();
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    browse.lpfn = startFolder;
    browse.lParam = reinterpret_cast<LPARAM>(start.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr) return;
    wchar_t folder[MAX_PATH] = {};
    const BOOL named = SHGetPathFromIDListW(chosen, folder);
    CoTaskMemFree(chosen);
    if (!named) return;
    SetText(item(kOutputDir), Utf8(folder));  // the edit's change runs the package rule
}

void MainDialog::command(int id, int code) {
    switch (id) {
    case kTypelibCombo:
        if (code == CBN_SELCHANGE && !filling_) {
            HWND combo = item(kTypelibCombo);
            const int index = ComboBox_GetCurSel(combo);
            if (index < 0) return;
            std::vector<wchar_t> text(static_cast<size_t>(ComboBox_GetLBTextLen(combo, index)) + 1);
            ComboBox_GetLBText(combo, index, text.data());
            typelibChosen(Utf8(text.data()), false);
        } else if (code == CBN_KILLFOCUS && !filling_ && !asking_) {
            // A path typed into the box is taken when it opens as a type library.
            const std::string typed = GetText(item(kTypelibCombo));
            if (typed.empty() || typed == path_) return;
            if (!typelibOpens(typed)) {
                box(kNotATypelib, 0, MB_OK | MB_ICONEXCLAMATION);
                showFields();
                return;
            }
            typelibChosen(typed, true);
            refreshRecentList();
            showFields();
        }
        return;
    case kPackage:
    case kOutputDir:
        if (code == EN_CHANGE) fieldsEdited();
        if (code == EN_KILLFOCUS) rememberValues();
        return;
    case kAwtControl:
        options_.flags[wrapgen::kAwtForOcxs] = Button_GetCheck(item(kAwtControl)) == BST_CHECKED;
        return;
    case kBrowseTypelib:
        return browseTypelib();
    case kBrowseOutputDir:
        return browseOutputDirectory();
    case kAddRow:
        return addRow();
    case kDeleteRow:
        return deleteRow();
    case kClearRow:
        return clearRow();
    case kGenerate:
        return generate();
    case kHelp:
        return showHelp();
    case kOptions:
    case kMenuOptions:
        return showOptions();
    case kAbout:
    case kMenuAbout:
        return showAbout();
    case kMenuOpen:
        return openSettings();
    case kMenuSaveAs:
        return saveSettingsAs();
    case kMenuAutoSave:
        return toggleAutoSave();
    case kMenuExit:
    case IDCANCEL:
        return End(IDCANCEL);
    }
}

void MainDialog::notify(const NMHDR& header) {
    if (header.idFrom != kList || header.code != LVN_ITEMCHANGED || filling_) return;
    const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
    if ((change.uNewState & LVIS_SELECTED) == 0 || (change.uChanged & LVIF_STATE) == 0) return;
    rowSelected(change.iItem, (change.uNewState ^ change.uOldState) != 0);
}

bool MainDialog::checkRows() {
    for (int row = 0; row < rowCount(); ++row) {
        const std::string typelib = cell(row, 0), outputDir = cell(row, 1), package = cell(row, 2);
        auto stop = [&](int focus) {
            selectRow(row);
            SetFocus(item(focus));
            return false;
        };
        if (typelib.empty()) {
            box(kNoTypelib, kNoTypelibCaption, MB_OK | MB_ICONEXCLAMATION, std::to_string(row + 1));
            return stop(kTypelibCombo);
        }
        if (!outputDir.empty() && !MakeOutputDirectory(outputDir)) {
            box(kBadOutputDir, kOutputDirCaption, MB_OK | MB_ICONEXCLAMATION);
            return stop(kOutputDir);
        }
        if (!outputDir.empty() && holdsJavaFiles(outputDir) &&
            box(kJavaFilesPresent, kJavaFilesCaption, MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION, outputDir) != IDYES) {
            selectRow(row);
            return false;
        }
        if (package.empty()) {
            box(kNoPackage, kNoPackageCaption, MB_OK | MB_ICONEXCLAMATION, typelib);
            return stop(kPackage);
        }
    }
    return true;
}

void MainDialog::generate() {
    if (!checkRows()) return;
    SetText(item(kLog), "");
    EnableWindow(item(kGenerate), FALSE);
    // A failure is shown once the client state is handed back, so that no COM client of the
    // process waits while the box is open.
    UINT failure = 0;
    std::string detail;
    auto hex = [](HRESULT hr) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
        return std::string(code);
    };
    {
        ClientScope scope(state_);
        wrapgen::SetInteractive(true);
        try {
            for (const DialogOptionRow& row : kDialogOptionRows) {
                settings_->SetOptionFlag(wrapgen::findOption(row.option)->settingsName, options_.flags[row.option]);
            }
            settings_->SetOptionValue(wrapgen::findOption(wrapgen::kClashPrefix)->settingsName, options_.clashPrefix);
            wrapgen::ApplyDialogSettings(*settings_, *generator_);
            for (int row = 0; row < rowCount(); ++row) {
                wrapgen::AddTypelibOutputDir(cell(row, 0), cell(row, 1));
                wrapgen::AddTypelibPackage(cell(row, 0), cell(row, 2));
            }
            // The prompt is the process's: set for this generation only.
            prompt_.SetOwner(window_);
            wrapgen::SetTypelibPrompt(&prompt_);
            generator_->Generate("", "", "");
        } catch (const wrapgen::OutputFileError& e) {
            failure = kCannotWrite;
            detail = e.path;
        } catch (const wrapgen::TypelibError& e) {
            failure = kGenerationFailed;
            detail = e.path;
        } catch (HRESULT hr) {
            failure = kGenerationFailed;
            detail = hex(hr);
        } catch (const wrapgen::SettingsError& e) {
            failure = kGenerationFailed;
            detail = hex(e.hr);
        }
    }
    wrapgen::SetTypelibPrompt(nullptr);
    if (failure != 0) box(failure, 0, MB_OK | MB_ICONEXCLAMATION, detail);
    EnableWindow(item(kGenerate), TRUE);
}

void MainDialog::Step() {
    for (HWND bar : {item(kProgress), statusProgress_}) SendMessageW(bar, PBM_STEPIT, 0, 0);
}

// The bars span the run's steps, so that they fill once instead of wrapping.
void MainDialog::SetRange(long count) {
    for (HWND bar : {item(kProgress), statusProgress_}) {
        SendMessageW(bar, PBM_SETRANGE32, 0, count);
        SendMessageW(bar, PBM_SETPOS, 0, 0);
    }
}

void MainDialog::Message(signed char, std::string text, std::string) {
    HWND log = item(kLog);
    const int end = GetWindowTextLengthW(log);
    Edit_SetSel(log, end, end);
    const std::wstring line = L"\r\n" + Wide(text);
    SendMessageW(log, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageW(status_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
    UpdateWindow(log);
}

void MainDialog::showOptions() { RunOptionsDialog(window_, options_); }

void MainDialog::showAbout() {
    DialogBoxParamW(Texts(), MAKEINTRESOURCEW(kAboutDialog), window_,
                    [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
                        if (message == WM_INITDIALOG) return TRUE;
                        if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
                            EndDialog(dialog, LOWORD(wParam));
                            return TRUE;
                        }
                        return FALSE;
                    },
                    0);
}

void MainDialog::showHelp() {
    wchar_t self[MAX_PATH * 2] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH * 2);
    const std::string document = zq::formatText(Texts(), kHelpDocument, {Utf8(self)});
    const HINSTANCE started = ShellExecuteW(window_, nullptr, Wide(document).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    if (reinterpret_cast<INT_PTR>(started) <= 32) box(kNoHelp, 0, MB_OK | MB_ICONEXCLAMATION);
}

void MainDialog::openSettings() {
    const std::string chosen = chooseFile(window_, false, kSettingsFilter, "xml", "wrapgen.xml");
    if (!chosen.empty()) loadSettings(chosen);
}

void MainDialog::saveSettingsAs() {
    const std::string chosen = chooseFile(window_, true, kSettingsFilter, "xml", "wrapgen.xml");
    if (!chosen.empty()) saveSettings(chosen);
}

void MainDialog::toggleAutoSave() {
    autoSave_ = !autoSave_;
    CheckMenuItem(GetMenu(window_), kMenuAutoSave, MF_BYCOMMAND | (autoSave_ ? MF_CHECKED : MF_UNCHECKED));
    profile_.SetInt("init", "autoSaveOnExit", autoSave_ ? 1 : 0);
}

int MainDialog::box(UINT textId, UINT captionId, UINT flags, const std::string& insert) {
    const std::string text = zq::formatText(Texts(), textId, {insert});
    const std::string caption = captionId != 0 ? Text(captionId) : std::string("wrapgen");
    // The box takes the focus: a field that loses it then must not ask again.
    asking_ = true;
    const int answer = MessageBoxW(window_, Wide(text).c_str(), Wide(caption).c_str(), flags);
    asking_ = false;
    return answer;
}

}  // namespace wrapgenui
