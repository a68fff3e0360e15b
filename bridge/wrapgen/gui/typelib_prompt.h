// Dialog 142: asks the user for the Java package of a type library that nobody named, with
// the application profile's last answer for that library as the suggestion.
#pragma once

#include <windows.h>

#include "wrapgen/settings.h"
#include "wrapgen/typelib_registry.h"

namespace wrapgenui {

class DialogTypelibPrompt : public wrapgen::TypelibPrompt {
public:
    explicit DialogTypelibPrompt(const wrapgen::Profile& profile) : profile_(profile) {}
    void SetOwner(HWND owner) { owner_ = owner; }

    std::string ProfilePackage(const std::string& libid) override;
    void SetProfilePackage(const std::string& libid, const std::string& package) override;
    bool Ask(const std::string& path, std::string& package) override;

private:
    const wrapgen::Profile& profile_;
    HWND owner_ = nullptr;
};

}  // namespace wrapgenui
