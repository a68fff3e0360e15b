// The option values the dialog program edits: one row per check box of the options dialog
// (and the main dialog's AWT box), walked by the options dialog and by loading and saving.
#pragma once

#include <windows.h>

#include "wrapgen/options.h"

namespace wrapgenui {

struct DialogOptionRow {
    int control;
    long option;
};

constexpr int kClashPrefixControl = 1014;
constexpr int kAwtControl = 7035;  // on the main dialog

constexpr DialogOptionRow kDialogOptionRows[] = {
    {1019, wrapgen::kLowerCaseMemberNames},
    {1021, wrapgen::kAttemptNonDual},
    {1022, wrapgen::kDeprecatedConstructors},
    {1023, wrapgen::kRetryOnReject},
    {1024, wrapgen::kDispOnly},
    {1007, wrapgen::kPromptForTypelib},
    {1037, wrapgen::kArraysAsObjects},
    {1039, wrapgen::kDontRenameSame},
    {1040, wrapgen::kNoDispInterfaces},
    {1026, wrapgen::kImplementConflictingInterfaces},
    {1041, wrapgen::kTreatInStarAsIn},
    {1043, wrapgen::kMakeSerializable},
    {7001, wrapgen::kReuseMethods},
    {7022, wrapgen::kGenBeanInfo},
    {7021, wrapgen::kRenameConflictingInterfaceMethods},
    {7036, wrapgen::kOmitRestrictedMethods},
    {kAwtControl, wrapgen::kAwtForOcxs},
};

// The values of a new options dialog: each option's own default.
wrapgen::OptionValues DialogDefaults();

// Runs dialog 141 over values; OK keeps the edits, Cancel leaves values as they were.
void RunOptionsDialog(HWND owner, wrapgen::OptionValues& values);

}  // namespace wrapgenui
