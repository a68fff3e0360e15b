// The generator's twenty options: one table, and the one operation every front end sets them by.
#pragma once

#include <windows.h>

#include <string>

namespace wrapgen {

enum class OptionKind { Ignored, Flag, Text };

// Where an option lives: in the generator object, in the process (read by the type-library
// model while it is built), or both (the model reads its own copy of the AWT option).
enum class OptionHome { None, Generator, Process, Both };

struct OptionRow {
    long id;
    const char* settingsName;  // nullptr: not in the settings file
    const char* consoleFlag;   // nullptr: no console flag
    bool flagValue;            // what the console flag sets a flag option to
    OptionKind kind;
    OptionHome home;
    bool defaultFlag;
    const char* defaultText;   // text options only
};

enum OptionId : long {
    kNewMarshallingCode = 0,
    kDispOnly = 1,
    kClashPrefix = 2,
    kLowerCaseMemberNames = 3,
    kAttemptNonDual = 4,
    kDeprecatedConstructors = 5,
    kRetryOnReject = 6,
    kPromptForTypelib = 7,
    kArraysAsObjects = 8,
    kNoDispInterfaces = 9,
    kDontRenameSame = 10,
    kImplementConflictingInterfaces = 11,
    kDontOverwrite = 12,
    kTreatInStarAsIn = 13,
    kAwtForOcxs = 14,
    kMakeSerializable = 15,
    kReuseMethods = 16,
    kRenameConflictingInterfaceMethods = 17,
    kMakeClsidsPublic = 18,
    kGenBeanInfo = 19,
    kOmitRestrictedMethods = 20,
};
constexpr long kOptionCount = 21;

// Rows in id order, so a row's index is its id.
const OptionRow (&optionTable())[kOptionCount];
const OptionRow* findOption(long id);
const OptionRow* findOptionBySettingsName(const std::string& name);
const OptionRow* findOptionByConsoleFlag(const std::string& flag);

// Values of one home: a flag per id and the clash prefix.
struct OptionValues {
    bool flags[kOptionCount];
    std::string clashPrefix;
    // The defaults of the options that live in `home`.
    static OptionValues defaults(OptionHome home);
};

// The process-wide values, created with their defaults when the process starts.
OptionValues& processOptions();
// Back to the start-of-process defaults, for a front end that starts afresh in one process.
void resetProcessOptions();

class CProxyGenerator {
public:
    CProxyGenerator();

    // A flag option takes only VT_BOOL (any non-zero value is true), the clash prefix only
    // VT_BSTR; any other type, and any id outside 1 to 20, change nothing.
    void SetOption(long id, VARIANT value);

    // The value the generation sees: from the object or the process, by the option's home
    // (the object's copy for an option held in both).
    bool IsOptionSet(long id) const;
    const std::string& ClashPrefix() const;

    bool WriteToDisk() const { return writeToDisk_; }
    void SetWriteToDisk(bool on) { writeToDisk_ = on; }

private:
    OptionValues own_;
    bool writeToDisk_ = true;
};

}  // namespace wrapgen
