#include "wrapgen_cli.h"

#include <zq/messages.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "wrapgen/generator.h"
#include "wrapgen/settings.h"
#include "wrapgen/settings_order.h"
#include "wrapgen/text.h"
#include "wrapgen/typelib_registry.h"
#include "zq/com_ptr.h"
#include "zq/variant.h"

namespace wrapgencli {

namespace {

using namespace wrapgen;

// Only the presence of this key is tested, as a sign that settings are kept in the registry.
constexpr const char* kLegacyInitKey = "Software\\Orvik\\Braxonia\\1.1\\wrapgen\\init";
constexpr const char* kProfileKey = "Software\\Orvik\\Braxonia\\1.1\\wrapgencli";
constexpr size_t kMaxPackage = 1023;

// The message numbers of this program's texts.
enum Text : UINT {
    // The usage text is put together by counting through the numbers of two ranges, so the texts
    // within each must stay consecutive.
    kUsageFirst = 20000,
    kUsageLast = 20023,
    kNoDefaultSettings = 20024,    // %1 the HRESULT
    kNoFullPath = 20025,           // %1 the path
    kTypelibDoesNotOpen = 20026,   // %1 the path
    kNoFullOutputPath = 20027,     // %1 the directory
    kCannotWrite = 20028,          // %1 the type library
    kNotInstalled = 20029,
    kComError = 20030,             // %1 the HRESULT, %2 its system text
    kComErrorEnd = 20031,
    kUsageTailFirst = 20032,
    kUsageTailLast = 20034,
    // texts the generator writes into its files and reports
    kFileComment = 103,
    kVersion = 10013,
    kNoSuchMethod = 10014,
    kLoading = 10017,
    kGenerating = 10018,
};

// Written by length and flushed at once, so the text is out before the program ends or something
// else writes to the console.
void print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Changes only A to Z, so matching a flag does not depend on the locale.
std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// After the first check the text has at least one other character, so the search from the end
// always finds one.
std::string trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The system allocates the buffer. On failure the length is 0 and the pointer stays null, which
// LocalFree accepts, and the result is empty. Trimming removes the line break that system messages
// end with.
std::string systemText(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string result = length != 0 ? trim(std::string(text, length)) : std::string();
    LocalFree(text);
    return result;
}

// A full path, or empty when the system cannot make one.
std::string fullPath(const std::string& path) {
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    // When the buffer is too small the call returns the size it needs, so a length of MAX_PATH or
    // more means that full was not filled. The path need not exist.
    return length == 0 || length >= MAX_PATH ? std::string() : std::string(full, length);
}

// A trial opening that leaves the registry alone, since REGKIND_NONE loads without registering.
bool typelibOpens(const std::string& path) {
    const std::basic_string<OLECHAR> wide = toUtf16(path);
    zq::ComPtr<ITypeLib> library;
    return SUCCEEDED(LoadTypeLibEx(wide.c_str(), REGKIND_NONE, library.put()));
}

// Raised to end the command line with an exit code, after its texts were printed.
struct Exit {
    DWORD code;
};

class Cli {
public:
    // sink_ must stay declared before generator_: members are built in that order, and the
    // generator is given the sink's address.
    explicit Cli(HMODULE texts) : texts_(texts), generator_(&sink_) {
        GenerationTexts& t = generator_.Texts();
        t.fileComment = zq::loadText(texts, kFileComment);
        t.version = zq::loadText(texts, kVersion);
        t.noSuchMethod = zq::loadText(texts, kNoSuchMethod);
        t.generating = zq::loadText(texts, kGenerating);
        // Set through a free function rather than the generator's texts, so it is not tied to this
        // object.
        SetLoadMessagePattern(zq::loadText(texts, kLoading));
    }

    DWORD run(const std::vector<std::string>& args) {
        try {
            if (args.empty()) usage(kUsageError);
            // Decided by count alone, so a lone "/MoreTlbs" is taken for the name of a settings
            // file.
            if (args.size() == 1) return settingsMode(args[0]);
            arguments(args);
            // The three names are still empty when the arguments held just flags such as
            // /MoreTlbs; the libraries recorded there are then what is generated.
            generate(typelib_, package_, outdir_);
            return 0;
        } catch (const Exit& exit) {
            return exit.code;
        }
    }

private:
    std::string text(UINT id, std::initializer_list<zq::MessageArg> inserts = {}) const {
        return zq::formatText(texts_, id, inserts);
    }

    // The numbers between the two ranges belong to error messages and must not show up in the
    // usage text.
    std::string usageText() const {
        std::string usage;
        for (UINT id = kUsageFirst; id <= kUsageLast; ++id) usage += zq::loadText(texts_, id);
        for (UINT id = kUsageTailFirst; id <= kUsageTailLast; ++id) usage += zq::loadText(texts_, id);
        return usage;
    }

    // Code 0 is for a requested help text; wrong arguments pass kUsageError.
    [[noreturn]] void usage(DWORD code) const {
        print(usageText());
        throw Exit{code};
    }

    [[noreturn]] void fail(const std::string& message) const {
        print(message);
        throw Exit{kUsageError};
    }

    void arguments(const std::vector<std::string>& args) {
        // There is no step in the loop head because flags use up different numbers of arguments;
        // each branch must advance i itself.
        for (size_t i = 0; i < args.size();) {
            const std::string& arg = args[i];
            if (arg.empty() || arg[0] != '/') {
                // The first argument that is not a flag must be the third from the end. "a.tlb p"
                // leaves two, and a flag placed after the names makes it more than three, so both
                // show the usage text.
                if (args.size() - i != 3) usage(kUsageError);
                positional(args[i], args[i + 1], args[i + 2]);
                return;
            }
            const std::string flag = lower(arg);
            // A following argument that begins with a slash counts as the next flag and not as a
            // value, which makes "/ClashPrefix /IDispatchOnly" an error instead of a prefix.
            const bool valueFollows = i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '/';
            if (flag == "/?") usage(0);
            if (flag == "/moretlbs") {
                if (!valueFollows) usage(kUsageError);
                moreTypelibs(args[i + 1]);
                i += 2;
                continue;
            }
            if (flag == "/externaltypelib") {
                // Takes each following argument that has an equals sign, so "x.tlb=a y.tlb=b c.tlb
                // p out" gives two pairs and leaves i at c.tlb.
                for (++i; i < args.size() && args[i].find('=') != std::string::npos; ++i) externalTypelib(args[i]);
                continue;
            }
            const OptionRow* row = optionByFlag(flag);
            if (row == nullptr) usage(kUsageError);
            if (row->kind == OptionKind::Text) {
                if (!valueFollows) usage(kUsageError);
                setText(row->id, args[i + 1]);
                i += 2;
                continue;
            }
            if (row->kind == OptionKind::Flag) setFlag(row->id, row->flagValue);
            ++i;
        }
    }

    static const OptionRow* optionByFlag(const std::string& lowered) {
        for (const OptionRow& row : optionTable()) {
            // Options without a console flag have a null pointer here and must be skipped before
            // lower() builds a string from it.
            if (row.consoleFlag != nullptr && lower(row.consoleFlag) == lowered) return &row;
        }
        return nullptr;
    }

    void setFlag(long id, bool on) {
        zq::Variant value;
        value->vt = VT_BOOL;
        // A COM boolean is true as -1, so a plain C++ true must not be stored directly.
        value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        generator_.SetOption(id, *value.get());
    }

    void setText(long id, const std::string& text) {
        const std::basic_string<OLECHAR> wide = toUtf16(text);
        zq::Variant value;
        value->vt = VT_BSTR;
        value->bstrVal = SysAllocStringLen(wide.c_str(), static_cast<UINT>(wide.size()));
        generator_.SetOption(id, *value.get());
    }

    void positional(const std::string& typelib, const std::string& package, const std::string& outdir) {
        // Resolved before the folder, so if both paths are bad the message names the type library.
        typelib_ = fullPath(typelib);
        if (typelib_.empty()) fail(text(kNoFullPath, {typelib}));
        // Longer package names are cut to kMaxPackage characters without a message.
        package_ = package.substr(0, kMaxPackage);
        outdir_ = fullPath(outdir);
        if (outdir_.empty()) fail(text(kNoFullOutputPath, {outdir}));
    }

    void moreTypelibs(const std::string& file) {
        HANDLE handle = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // The reason is printed ahead of the usage text, and the last error is read before
            // another call can change it.
            print(systemText(GetLastError()) + "\n");
            usage(kUsageError);
        }
        std::string content;
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(handle, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
        CloseHandle(handle);

        std::istringstream lines(content);
        for (std::string line; std::getline(lines, line);) {
            if (trim(line).empty()) continue;  // a blank line (a last line feed) lists nothing
            const size_t comma = line.find(',');
            if (comma == std::string::npos) usage(kUsageError);
            // The folder is optional. A second comma starts it, and further commas belong to its
            // name.
            const size_t second = line.find(',', comma + 1);
            const std::string typelib = trim(line.substr(0, comma));
            // For "a.tlb, com.a, out" the commas are at 5 and 12, so 12 - 5 - 1 = 6 characters are
            // taken and trimmed to com.a.
            const std::string package = trim(line.substr(comma + 1, second == std::string::npos ? std::string::npos : second - comma - 1));
            std::string outdir = second == std::string::npos ? std::string() : trim(line.substr(second + 1));
            const std::string full = fullPath(typelib);
            // Opened right away, so a bad entry is reported under the name written in the list and
            // before generation starts.
            if (full.empty() || !typelibOpens(full)) fail(text(kTypelibDoesNotOpen, {typelib}));
            if (!outdir.empty()) {
                const std::string fullOut = fullPath(outdir);
                if (fullOut.empty()) fail(text(kNoFullOutputPath, {outdir}));
                outdir = fullOut;
            }
            // An empty folder is passed on as it is; the process test expects no Java file for a
            // library listed that way.
            listed(full, package, outdir);
        }
    }

    void externalTypelib(const std::string& arg) {
        // The caller passes only arguments with an equals sign. The split is at the first one, so
        // later ones become part of the package.
        const size_t equals = arg.find('=');
        const std::string typelib = arg.substr(0, equals);
        const std::string full = fullPath(typelib);
        if (full.empty()) fail(text(kNoFullPath, {typelib}));
        try {
            AddTypelibPackage(full, arg.substr(equals + 1));
        } catch (const TypelibError&) {
            fail(text(kTypelibDoesNotOpen, {full}));
        }
    }

    void listed(const std::string& typelib, const std::string& package, const std::string& outdir) {
        try {
            // The package is recorded first, then the folder for the same full path; a failure in
            // either ends the run with the path in the message.
            AddTypelibPackage(typelib, package);
            AddTypelibOutputDir(typelib, outdir);
        } catch (const TypelibError&) {
            fail(text(kTypelibDoesNotOpen, {typelib}));
        }
    }

    DWORD settingsMode(const std::string& arg) {
        const Profile profile(kProfileKey);
        CSettings settings(profile, DefaultDocumentOf(texts_));
        if (lower(arg) == "/default") {
            const std::string path = CSettings::DefaultPath();
            HKEY legacy = nullptr;
            if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES && settings.HasXml()) {
                settings.Load(path);
            } else if (RegOpenKeyExA(HKEY_CURRENT_USER, kLegacyInitKey, 0, KEY_READ, &legacy) == ERROR_SUCCESS) {
                RegCloseKey(legacy);
                settings.SetRegistryMode(true);
            } else {
                print(text(kNoDefaultSettings, {static_cast<DWORD>(kSettingsUnusable)}));
                return kSettingsUnusable;
            }
        } else if (!settings.HasXml() || !settings.Load(arg)) {
            return kSettingsUnusable;
        }
        try {
            ApplyConsoleSettings(settings, generator_);
            for (int i = 0; i < settings.GetTypelibCount(); ++i) {
                AddTypelibPackage(settings.GetTypelibName(i), settings.GetTypelibPackage(i));
                AddTypelibOutputDir(settings.GetTypelibName(i), settings.GetTypelibOutputPath(i));
            }
        } catch (const TypelibError& e) {
            comError(e.hr);
        } catch (const SettingsError& e) {
            comError(e.hr);
        }
        generate("", "", "");
        return 0;
    }

    // The final generation, with the one error handling of both modes.
    void generate(const std::string& typelib, const std::string& package, const std::string& outdir) {
        // The generator reports failure by several exception types, a bare HRESULT among them.
        // Each handler ends in fail or comError, so a normal return means success.
        try {
            generator_.Generate(typelib, package, outdir);
        } catch (const OutputFileError&) {
            fail(text(kCannotWrite, {typelib}));
        } catch (HRESULT hr) {
            comError(hr);
        } catch (const TypelibError& e) {
            comError(e.hr);
        } catch (const SettingsError& e) {
            comError(e.hr);
        }
    }

    [[noreturn]] void comError(HRESULT hr) const {
        const DWORD code = static_cast<DWORD>(hr);
        // These codes get a plain text of their own instead of a number. typelib_ is empty in
        // settings mode, where no positional name was read.
        if (code == 0x80010105) fail(text(kCannotWrite, {typelib_}));
        if (code == 0x80040154 || code == 0x80070003) fail(text(kNotInstalled));
        // The HRESULT goes into the text and not into the exit code, which is kUsageError here as
        // well.
        fail(text(kComError, {code, systemText(code)}) + text(kComErrorEnd));
    }

    HMODULE texts_;
    COutputEvents sink_;  // the console reports nothing through the sink
    CProxyGenerator generator_;
    std::string typelib_, package_, outdir_;
};

}  // namespace

// The temporary Cli, and with it the generator, is destroyed before this returns, while COM and
// the text library are still available.
DWORD run(const std::vector<std::string>& args, HMODULE texts) { return Cli(texts).run(args); }

}  // namespace wrapgencli
