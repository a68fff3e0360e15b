/*
 * Holds the table of options and the values set for them. A row gives an option's names, kind,
 * default and home, and the home decides whether its value lives in the process-wide set, in a
 * single generator's own set, or in both. SetOption finds the row by id and stores the value in
 * the homes it names, and IsOptionSet reads it back by the same rule. Both sets start from the
 * defaults in the table.
 */
#include "wrapgen/options.h"

#include "wrapgen/text.h"

namespace wrapgen {

namespace {

using K = OptionKind;
using H = OptionHome;

// A row must stand at the index equal to its id, because findOption uses the id as the index. A
// null settings name or console flag means the option cannot be found that way.
const OptionRow kOptions[kOptionCount] = {
    {0, nullptr, "/NewMarshallingCode", true, K::Ignored, H::None, false, nullptr},
    {1, "dispOnly", "/IDispatchOnly", true, K::Flag, H::Generator, false, nullptr},
    {2, "clashPrefix", "/ClashPrefix", true, K::Text, H::Process, false, "zz_"},
    {3, "m_lcMemberNames", "/UpperCaseMemberNames", false, K::Flag, H::Process, true, nullptr},
    {4, "attemptNonDual", nullptr, true, K::Flag, H::Process, true, nullptr},
    {5, "generateDeprecatedConstructors", "/DeprecatedConstructors", true, K::Flag, H::Generator, false, nullptr},
    {6, "retryOnReject", "/RetryOnReject", true, K::Flag, H::Generator, false, nullptr},
    {7, "promptForTypelib", nullptr, true, K::Flag, H::Process, false, nullptr},
    {8, "arraysAsObjects", "/ArraysAsObjects", true, K::Flag, H::Process, false, nullptr},
    {9, "noDispInterfaces", "/DontGenerateDisp", true, K::Flag, H::Process, false, nullptr},
    {10, "dontRenameSame", "/DontRenameSameMethods", true, K::Flag, H::Process, false, nullptr},
    {11, "implementConflictingInterfaces", "/ImplementConflictingInterfaces", true, K::Flag, H::Process, false, nullptr},
    {12, "dontOverwrite", "/DontOverwrite", true, K::Flag, H::Generator, false, nullptr},
    {13, "treatInStarAsIn", "/TreatInStarAsIn", true, K::Flag, H::Process, false, nullptr},
    {14, "awtForOcxs", "/AwtForOcxs", true, K::Flag, H::Both, false, nullptr},
    {15, "makeSerializable", "/DontMakeSerializable", false, K::Flag, H::Process, true, nullptr},
    {16, "reuseMethods", "/ReuseMethods", true, K::Flag, H::Process, false, nullptr},
    {17, "renameConflictingInterfaceMethods", "/RenameConflictingInterfaceMethods", true, K::Flag, H::Process, false, nullptr},
    {18, nullptr, "/MakeClsidsPublic", true, K::Flag, H::Process, false, nullptr},
    {19, "genBeanInfo", "/GenBeanInfo", true, K::Flag, H::Process, false, nullptr},
    {20, "omitRestrictedMethods", "/OmitRestrictedMethods", true, K::Flag, H::Process, false, nullptr},
};

bool livesIn(OptionHome row, OptionHome home) { return row == home || row == OptionHome::Both; }

// Stores one accepted value into one home; false when the VARIANT's type does not fit the row.
bool store(OptionValues& values, const OptionRow& row, const VARIANT& value) {
    // Types must match exactly: a VT_I4 of 1 is not accepted for a flag. COM's true is -1, hence
    // the test against zero.
    if (row.kind == OptionKind::Flag && value.vt == VT_BOOL) {
        values.flags[row.id] = value.boolVal != 0;
        return true;
    }
    if (row.kind == OptionKind::Text && value.vt == VT_BSTR) {
        // There is a single text slot, so the row's id is not consulted; a second text option
        // would need a field of its own.
        values.clashPrefix = toUtf8(value.bstrVal);
        return true;
    }
    return false;
}

}  // namespace

const OptionRow (&optionTable())[kOptionCount] { return kOptions; }

const OptionRow* findOption(long id) {
    // The range test comes before the index, so an unknown id, negative or too large, gives null.
    return id >= 0 && id < kOptionCount ? &kOptions[id] : nullptr;
}

const OptionRow* findOptionBySettingsName(const std::string& name) {
    for (const OptionRow& row : kOptions) {
        if (row.settingsName != nullptr && name == row.settingsName) return &row;
    }
    return nullptr;
}

const OptionRow* findOptionByConsoleFlag(const std::string& flag) {
    for (const OptionRow& row : kOptions) {
        if (row.consoleFlag != nullptr && flag == row.consoleFlag) return &row;
    }
    return nullptr;
}

OptionValues OptionValues::defaults(OptionHome home) {
    // Starts with all flags false and the prefix empty. Options that live in the other home keep
    // those values, so a generator's own set has an empty clashPrefix.
    OptionValues values{};
    for (const OptionRow& row : kOptions) {
        if (!livesIn(row.home, home)) continue;
        values.flags[row.id] = row.defaultFlag;
        if (row.defaultText != nullptr) values.clashPrefix = row.defaultText;
    }
    return values;
}

OptionValues& processOptions() {
    // Created on first use and shared by all callers. resetProcessOptions assigns into this same
    // object, so references held elsewhere stay valid and see the defaults.
    static OptionValues values = OptionValues::defaults(OptionHome::Process);
    return values;
}

void resetProcessOptions() { processOptions() = OptionValues::defaults(OptionHome::Process); }

// A generator starts from the table's defaults, not from the current process values.
CProxyGenerator::CProxyGenerator() : own_(OptionValues::defaults(OptionHome::Generator)) {}

void CProxyGenerator::SetOption(long id, VARIANT value) {
    const OptionRow* row = findOption(id);
    if (row == nullptr || row->kind == OptionKind::Ignored) return;
    // Each id touches its own row only; a value of the wrong type is dropped without a report.
    if (livesIn(row->home, OptionHome::Generator) && !store(own_, *row, value)) return;
    // An option with both homes, such as id 14, reaches this line only after the generator's copy
    // has accepted the value, so a wrong type changes neither.
    if (livesIn(row->home, OptionHome::Process)) store(processOptions(), *row, value);
}

bool CProxyGenerator::IsOptionSet(long id) const {
    const OptionRow* row = findOption(id);
    if (row == nullptr || row->kind != OptionKind::Flag) return false;
    // For an option with both homes the generator's copy answers. The process copy can differ once
    // another generator sets the option, and the type-building code reads that one.
    return livesIn(row->home, OptionHome::Generator) ? own_.flags[id] : processOptions().flags[id];
}

// The prefix belongs to the process, so setting it through one generator changes it for the
// others.
const std::string& CProxyGenerator::ClashPrefix() const { return processOptions().clashPrefix; }

}  // namespace wrapgen
