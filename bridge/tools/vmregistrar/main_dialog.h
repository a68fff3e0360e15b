// vmregistrar's main dialog: the registered JVMs, one JVM's settings, and the commands
// that register, create, delete, search for, browse to and export them.
#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "jvm_info.h"
#include "layout.h"
#include "register_jvm.h"

namespace vmregistrar {

class MainDialog {
public:
    explicit MainDialog(HMODULE texts);
    INT_PTR run();

private:
    static INT_PTR CALLBACK proc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void start();
    void command(int id, int code);

    std::string text(UINT id, std::initializer_list<zq::MessageArg> inserts = {}) const;
    int ask(UINT textId, const std::string& name, UINT captionId, UINT buttons) const;
    std::string controlText(int id) const;
    void setControlText(int id, const std::string& text);
    void addLibrary(const std::string& path);  // unless an entry begins with it
    void selectName(const std::string& name);

    void applyModeLayout(Mode mode);
    void applySelectedLayout();
    void show(const CJvmInfo& record);
    CJvmInfo collect() const;
    void makeCurrent(const CJvmInfo& record);

    bool confirmChanges();
    void switchJvm();
    void apply();
    void newJvm();
    void deleteJvm();
    void scan();
    void browse();
    void exportScript();
    void help();
    void about();

    HMODULE texts_;
    HWND dialog_ = nullptr;
    EngineEnvironment env_;
    CReg reg_;
    JvmTable table_;
    std::unique_ptr<CJvmInfo> current_;
    std::vector<std::string> scanList_;
    Foot foot_;
};

}  // namespace vmregistrar
