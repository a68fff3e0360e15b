// The generator's main dialog (resource 102): a list of type libraries, each with its output
// directory and Java package, the options, the generation log and its progress. It keeps
// the list and options in the settings file and generates with a generator of its own,
// under its own client state (so COM clients of the same process keep theirs).
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "client_state.h"
#include "output_follow.h"
#include "typelib_prompt.h"
#include "wrapgen/options.h"
#include "wrapgen/settings.h"

namespace wrapgenui {

struct DialogArguments {
    std::vector<std::string> words;  // the command line's words that are no switch
    bool twoQuoted = false;          // the command line was exactly two texts in double quotes
};

class MainDialog : public wrapgen::COutputEvents {
public:
    explicit MainDialog(DialogArguments arguments = {});
    ~MainDialog() override;
    MainDialog(const MainDialog&) = delete;
    MainDialog& operator=(const MainDialog&) = delete;

    INT_PTR RunModal();
    HWND CreateModeless();  // on the calling thread, which runs the message loop
    HWND Window() const { return window_; }
    void End(INT_PTR result);

    void Step() override;
    void SetRange(long count) override;
    void Message(signed char kind, std::string text, std::string detail) override;

private:
    static INT_PTR CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR handle(UINT message, WPARAM wParam, LPARAM lParam);
    HWND item(int id) const { return GetDlgItem(window_, id); }

    void initialise();
    void destroyed();
    void command(int id, int code);
    void notify(const NMHDR& header);

    // Settings file and profile.
    void loadSettings(const std::string& path);
    void saveSettings(const std::string& path);
    void rebuildColumns();

    // Rows and fields.
    int rowCount() const;
    int selectedRow() const;
    void selectRow(int row);
    std::string cell(int row, int column) const;
    void setCell(int row, int column, const std::string& text);
    int insertRow(int at);
    void rowSelected(int row, bool stateChanged);
    void showFields();
    void enableFields(bool on);
    void typelibChosen(const std::string& path, bool typed);
    void takeTypelib(const std::string& path);
    void fillRememberedValues();
    void rememberValues();
    void fieldsEdited();
    void refreshRecentList();
    void dropEmptyComboEntry();
    void addRow();
    void deleteRow();
    void clearRow();
    void browseTypelib();
    void browseOutputDirectory();
    void filesDropped(HDROP drop);

    // Commands.
    void generate();
    bool checkRows();
    void showOptions();
    void showAbout();
    void showHelp();
    void openSettings();
    void saveSettingsAs();
    void toggleAutoSave();

    int box(UINT textId, UINT captionId, UINT flags, const std::string& insert = {});

    DialogArguments arguments_;
    HWND window_ = nullptr;
    bool modeless_ = false;
    wrapgen::Profile profile_;
    DialogTypelibPrompt prompt_;
    ClientState state_;
    std::unique_ptr<wrapgen::CProxyGenerator> generator_;
    std::unique_ptr<wrapgen::CSettings> settings_;
    wrapgen::OptionValues options_;
    std::string path_, package_, outputDir_;
    size_t base_ = kNoBase;
    bool autoSave_ = true;
    bool filling_ = false;  // fields being set by the dialog itself, not typed
    bool asking_ = false;   // a message box of the dialog is open
    HWND status_ = nullptr, statusProgress_ = nullptr;
};

}  // namespace wrapgenui
