// The generation run: its walk over the model, the output sink, the shared file head.
#include <windows.h>

#include <oleauto.h>

#include "wrapgen/generator.h"
#include "wrapgen/text.h"
#include "wrapgen/typelib_registry.h"
#include "zq/bstr.h"

namespace wrapgen {

namespace {

constexpr HRESULT kOutputRefused = static_cast<HRESULT>(0x80020005);  // DISP_E_TYPEMISMATCH

std::string currentDateText() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    DATE date = 0;
    zq::Bstr text;
    if (!SystemTimeToVariantTime(&now, &date) ||
        FAILED(VarBstrFromDate(date, LOCALE_USER_DEFAULT, 0, text.put())))
        return "Invalid DateTime";
    return toUtf8(text.get());
}

bool javaFileIn(const std::string& directory) {
    WIN32_FIND_DATAW found;
    const std::basic_string<OLECHAR> pattern = toUtf16(directory + "\\*.java");
    HANDLE search = FindFirstFileW(reinterpret_cast<LPCWSTR>(pattern.c_str()), &found);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    return true;
}

std::string lastComponent(const std::string& path) {
    const size_t cut = path.find_last_of("\\/");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

const char* trueFalse(bool on) { return on ? "True" : "False"; }

}  // namespace

CProxyGenerator::CProxyGenerator(COutputEvents* sink) : CProxyGenerator() {
    sink_ = sink;
    OptionValues& process = processOptions();
    const bool keep[] = {process.flags[kGenBeanInfo], process.flags[kImplementConflictingInterfaces],
                         process.flags[kRenameConflictingInterfaceMethods], process.flags[kMakeClsidsPublic],
                         process.flags[kAwtForOcxs]};
    resetProcessOptions();
    process.flags[kGenBeanInfo] = keep[0];
    process.flags[kImplementConflictingInterfaces] = keep[1];
    process.flags[kRenameConflictingInterfaceMethods] = keep[2];
    process.flags[kMakeClsidsPublic] = keep[3];
    process.flags[kAwtForOcxs] = keep[4];
    SetInteractive(false);
}

void CProxyGenerator::Generate(const std::string& typelib, const std::string& package, const std::string& outdir) {
    CLibrary library;
    if (!typelib.empty()) {
        if (own_.flags[kDontOverwrite] && !IsInteractive() && javaFileIn(outdir)) throw kOutputRefused;
        // Reading a large library is the dearest step of a run: the load reads it as named.
        zq::ComPtr<ITypeLib> named;
        AddTypelibPackage(typelib, package, &named);
        AddTypelibOutputDir(typelib, outdir);
        if (named) library.opened.emplace(typelib, std::move(named));
    }
    BuildOptionsComment();
    date_ = texts_.date.empty() ? currentDateText() : texts_.date;

    processOptions().flags[kDispOnly] = own_.flags[kDispOnly];
    library.Load(sink_);  // a library that does not open contributes no types
    GetMainOutput(mainPackage_, mainOutputDirectory_);

    const TypeLists& lists = GetTypeLists();
    sink_->Message(0, texts_.generating, "");
    sink_->SetRange(static_cast<long>(lists.enums.size() + lists.coclasses.size() + lists.interfaces.size() +
                                      lists.records.size() + lists.modules.size()));
    // Every entry counts one step whether it is written or not.
    auto walk = [this](const auto& list, auto emit) {
        for (const auto& type : list) {
            sink_->Step();
            std::string directory;
            if (GetOutputDirForType(*type, directory)) emit(*type, directory + "\\");
        }
    };
    walk(lists.enums, [this](const CEnum& t, const std::string& d) { EmitEnum(t, d); });
    walk(lists.coclasses, [this](const CClass& t, const std::string& d) { EmitCoClass(t, d); });
    walk(lists.interfaces, [this](const CInterface& t, const std::string& d) { EmitInterface(t, d); });
    walk(lists.records, [this](const CStruct& t, const std::string& d) { EmitStruct(t, d); });
    walk(lists.modules, [this](const CModule& t, const std::string& d) { EmitModule(t, d); });
    WriteInitClass();
    FreeTypeModel();
    documentClass_.reset();
    ReportMessage("Finished");
}

void CProxyGenerator::OpenOutput(OutputFile& file, const std::string& path) {
    file.name = lastComponent(path);
    if (!writeToDisk_) {
        buffers_[file.name].clear();
        return;
    }
    file.disk.open(reinterpret_cast<const wchar_t*>(toUtf16(path).c_str()), std::ios::binary | std::ios::trunc);
    if (!file.disk) throw OutputFileError{path};
}

void CProxyGenerator::WriteOutput(OutputFile& file, const std::string& text) {
    if (!writeToDisk_) {
        buffers_[file.name] += text;
        return;
    }
    for (const char c : text) {
        if (c == '\n') file.disk.put('\r');
        file.disk.put(c);
    }
}

void CProxyGenerator::CloseOutput(OutputFile& file) {
    if (!writeToDisk_) {
        sink_->CodeGenerated(file.name, buffers_[file.name]);
        return;
    }
    file.disk.close();
}

void CProxyGenerator::ReportMessage(const std::string& text) { sink_->Message(0, text, ""); }

void CProxyGenerator::BuildOptionsComment() {
    const OptionValues& p = processOptions();
    struct Line {
        const char* name;
        bool value;
    };
    const Line first[] = {
        {"AwtForOcxs", own_.flags[kAwtForOcxs]},
        {"PromptForTypeLibraries", p.flags[kPromptForTypelib]},
        {"RetryOnReject", own_.flags[kRetryOnReject]},
        {"IDispatchOnly", own_.flags[kDispOnly]},
        {"GenBeanInfo", p.flags[kGenBeanInfo]},
        {"LowerCaseMemberNames", p.flags[kLowerCaseMemberNames]},
        {"TreatInStarAsIn", p.flags[kTreatInStarAsIn]},
        {"ArraysAsObjects", p.flags[kArraysAsObjects]},
        {"OmitRestrictedMethods", p.flags[kOmitRestrictedMethods]},
    };
    const Line second[] = {
        {"ImplementConflictingInterfaces", p.flags[kImplementConflictingInterfaces]},
        {"DontRenameSameMethods", p.flags[kDontRenameSame]},
        {"RenameConflictingInterfaceMethods", p.flags[kRenameConflictingInterfaceMethods]},
        {"ReuseMethods", p.flags[kReuseMethods]},
    };
    std::string text = " *\n * Generator Options:\n";
    for (const Line& line : first) text += std::string(" *   ") + line.name + " = " + trueFalse(line.value) + "\n";
    text += " *   ClashPrefix = " + commentText(p.clashPrefix) + "\n";
    for (const Line& line : second) text += std::string(" *   ") + line.name + " = " + trueFalse(line.value) + "\n";
    text += " *\n * Command Line Only Options:\n";
    text += std::string(" *   MakeClsidsPublic = ") + trueFalse(p.flags[kMakeClsidsPublic]) + "\n";
    text += std::string(" *   DontOverwrite = ") + trueFalse(own_.flags[kDontOverwrite]) + "\n";
    optionsComment_ = text;
}

std::string CProxyGenerator::FileHead(const CType& type, bool withImport, const std::string& kindLine) const {
    std::string text;
    if (!type.package.empty()) text += "package " + type.package + ";\n\n";
    if (withImport) text += "import com.orvik.braxonia.*;\n\n";
    return text + "/**\n" + kindLine + " Generated " + date_ + "\n" + FromLines(type);
}

std::string CProxyGenerator::FromLines(const CType& type) const {
    return " * from '" + commentText(type.GetTypelibPath()) + "'<P>\n" + texts_.fileComment;
}

void CProxyGenerator::WriteInitClass() {
    if (mainOutputDirectory_.empty()) return;
    OutputFile file;
    OpenOutput(file, mainOutputDirectory_ + "\\BraxoniaInit.java");
    std::string text;
    if (!mainPackage_.empty()) text += "package " + mainPackage_ + ";\n\n";
    text += "public class BraxoniaInit {\n  static boolean initialised = false;\n  public static void init() {\n"
            "    if(initialised) return;\n    initialised = true;\n";
    if (!recordRegistrations_.empty())
        text += "    try {\n" + recordRegistrations_ +
                "    } catch(Throwable t) {\n      t.printStackTrace();\n      throw new RuntimeException(\"\" + t);\n"
                "    }\n";
    text += "  }\n}\n";
    WriteOutput(file, text);
    CloseOutput(file);
}

bool GetOutputDirForType(const CType& type, std::string& directory) {
    if (!type.mapped) return false;
    directory = GetTypelibOutputDir(type.libid);
    return !directory.empty();
}

std::string GetTypeName(const CParameter& parameter) {
    return parameter.referencedType != nullptr && parameter.referencedType->mapped
               ? parameter.referencedType->GetQualifiedName()
               : std::string();
}

std::string ExpandTypeText(const CParameter& parameter, const std::string& text) {
    if (text.find("%T") == std::string::npos) return text;
    const std::string name = GetTypeName(parameter);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "%T") == 0) {
            out += name;
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string commentText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'u') out += "&#92;";  // "\u" starts an escape
        else if (text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') out += "*&#47;", ++i;
        else if (text[i] == '\r' || text[i] == '\n') out += ' ';  // a line break would leave the comment's frame
        else out += text[i];
    }
    return out;
}

}  // namespace wrapgen
