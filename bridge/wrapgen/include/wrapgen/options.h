// The generator's twenty options: one table, and the one operation every front end sets them by.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>

#include "wrapgen/output_events.h"
#include "wrapgen/output_file.h"
#include "zq/com_ptr.h"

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

class CType;
class CInterface;
class CMember;
class CEnum;
class CModule;
class CStruct;
class CClass;
struct CoClassParts;

// The generator: its own options and, in the Windows build, one generation run at a time
// (src/generate/): loads the listed type libraries into the model, hands every type to its
// emitter and writes Java files to disk or to memory buffers reported through the sink.
class CProxyGenerator {
public:
    CProxyGenerator();
    // Resets the process-wide options a run starts from; the sink is not owned.
    explicit CProxyGenerator(COutputEvents* sink);

    // A flag option takes only VT_BOOL (any non-zero value is true), the clash prefix only
    // VT_BSTR; any other type, and any id outside 1 to 20, change nothing.
    void SetOption(long id, VARIANT value);

    // The value the generation sees: from the object or the process, by the option's home
    // (the object's copy for an option held in both).
    bool IsOptionSet(long id) const;
    const std::string& ClashPrefix() const;

    bool WriteToDisk() const { return writeToDisk_; }
    void SetWriteToDisk(bool on) { writeToDisk_ = on; }

    GenerationTexts& Texts() { return texts_; }

    // typelib empty: generate what was listed through AddTypelibPackage/AddTypelibOutputDir.
    // Throws HRESULT 0x80020005 for dontOverwrite, OutputFileError for an unwritable file.
    void Generate(const std::string& typelib, const std::string& package, const std::string& outdir);

    // In-memory output: the last text of every file name generated.
    const std::map<std::string, std::string>& Buffers() const { return buffers_; }

    void OpenOutput(OutputFile& file, const std::string& path);
    void WriteOutput(OutputFile& file, const std::string& text);
    void CloseOutput(OutputFile& file);
    void ReportMessage(const std::string& text);

    // What the emitters share.
    const std::string& OptionsComment() const { return optionsComment_; }
    const std::string& DateText() const { return date_; }
    const std::string& MainPackage() const { return mainPackage_; }
    const std::string& MainOutputDirectory() const { return mainOutputDirectory_; }
    void BuildOptionsComment();

    // The emitters (src/generate/).
    void EmitInterface(const CInterface& iface, const std::string& directory);
    void EmitEventClass(const std::string& directory, const CMember& member, const CInterface& iface);
    void EmitEnum(const CEnum& type, const std::string& directory);
    void EmitModule(const CModule& type, const std::string& directory);
    void EmitStruct(const CStruct& type, const std::string& directory);
    void EmitCoClass(const CClass& coclass, const std::string& directory);
    std::string CoClassConstructors(const CClass& coclass, const CoClassParts& parts) const;
    // The forwarding methods of one interface to the proxy in `df`; `signatures` is the class's
    // list of written method keys. With `bean`, each member's descriptor block is added to it.
    std::string WriteDelegateMethods(const CInterface& iface, const std::string& df, std::set<std::string>& signatures,
                                     bool control, std::string* bean) const;
    // The BeanInfo file of a control up to its descriptors, and one forwarded member's block.
    std::string BeanInfoHead(const CClass& coclass) const;
    std::string BeanMemberDescriptor(const CMember& member) const;
    std::string WriteMethodBody(const CMember& member, const CInterface& iface) const;
    void WriteInitClass();

    // The start of most files: package line, optional import, and the comment up to its kind line.
    std::string FileHead(const CType& type, bool withImport, const std::string& kindLine) const;
    // The from line and the front end's comment line.
    std::string FromLines(const CType& type) const;

private:
    OptionValues own_;
    bool writeToDisk_ = true;
    COutputEvents* sink_ = nullptr;
    GenerationTexts texts_;
    std::string optionsComment_, date_;
    std::map<std::string, std::string> buffers_;
    // The member descriptions' document class, looked up once per run.
    zq::ComPtr<IClassFactory> documentClass_;
    std::string mainOutputDirectory_, mainPackage_, recordRegistrations_;
};

}  // namespace wrapgen
