#include "typelib_binder.h"

#include <oleauto.h>
#include <zq/ascii.h>
#include <zq/bridge_library.h>
#include <zq/bridge_registry.h>
#include <zq/bstr.h>
#include <zq/com_ptr.h>
#include <zq/console.h>
#include <zq/crt_error_text.h>
#include <zq/messages.h>
#include <zq/registry_key.h>
#include <zq/resource_library.h>

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "registration_cleanup.h"

namespace typelibbinder {

namespace {

using namespace zq::bridge;

// Message numbers of the language library.
enum Text : UINT {
    Usage = 10000,
    UsageUnregister = 10001,
    UsageUnregisterAll = 10002,
    UsageTypeLib = 10003,
    UsageJvm = 10004,
    NotLoaded = 10005,
    NoAttributes = 10006,
    NotUnregistered = 10007,
    NotRegistered = 10008,
    BridgeNotLoaded = 10009,
    NoBridgePath = 10010,
    NotWritten = 10011,
    NotOpened = 10012,
    AskJavaClass = 10013,
};

constexpr size_t textLimit = 1023;  // key paths, the ProgID, the description, the display name
constexpr size_t maxJavaClass = textLimit - (sizeof "Java class  (via Braxonia)" - 1);
constexpr size_t maxProgId = textLimit - (sizeof ".1\\CLSID" - 1);
constexpr char javaClassPrefix[] = "Java class ";
constexpr char versionSuffix[] = ".1";

// length -1: up to the terminator.
std::string narrow(const OLECHAR* text, int length) {
    if (text == nullptr) return {};
    if (length < 0) length = static_cast<int>(std::char_traits<OLECHAR>::length(text));
    int size = WideCharToMultiByte(CP_ACP, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, length, out.data(), size, nullptr, nullptr);
    return out;
}

std::string narrow(BSTR text) { return narrow(text, text != nullptr ? static_cast<int>(SysStringLen(text)) : 0); }

std::wstring wide(const std::string& text) {
    int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), size);
    out.resize(static_cast<size_t>(size > 0 ? size - 1 : 0));
    return out;
}

// The Java class a bridge class's help string names ("Java class <name> (via Braxonia)").
std::string javaClassOfHelpString(const std::string& help) {
    if (!isBridgeClassDescription(help) || help.size() < sizeof javaClassPrefix - 1) return {};
    std::string rest = help.substr(sizeof javaClassPrefix - 1);
    return rest.substr(0, rest.find(' '));
}

// One coclass of the library, with everything its registration writes.
struct CoClass {
    std::string name;
    std::string helpString;
    std::string guid;  // without braces
    std::string progId;
    std::string javaClass;
};

// Ends the run with an exit code (the tool's steps end where they fail).
struct Finish {
    long code;
};

class Binder {
public:
    Binder(const std::vector<std::string>& args, const Environment& env) : args_(args), env_(env) {}

    int run() {
        try {
            return dispatch();
        } catch (const Finish& finish) {
            return static_cast<int>(finish.code);
        }
    }

private:
    bool is(size_t i, const char* name) const { return zq::equalsNoCase(args_[i], name); }
    void say(UINT id, std::initializer_list<zq::MessageArg> inserts = {}) {
        env_.write(zq::formatText(env_.texts, id, inserts));
    }
    [[noreturn]] void finish(long code) { throw Finish{code}; }
    static std::string errorText(long code) { return zq::crtErrorText(code); }

    int dispatch() {
        const size_t count = args_.size() - 1;
        if (count == 0 || count > 2 || is(1, "/?") || (count == 1 && is(1, "/unregister"))) {
            for (UINT id : {Usage, UsageUnregister, UsageUnregisterAll, UsageTypeLib, UsageJvm}) say(id);
            return 0;
        }
        if (is(1, "/unregisterall")) {
            removeBridgeRegistrations({});
            return 0;
        }
        const bool unregister = is(1, "/unregister");
        long result = bind(unregister ? args_[2] : args_[1], unregister, !unregister && count == 2 ? args_[2] : "");
        if (result == 0) env_.write("Typelibbinder succeeded.");
        return static_cast<int>(result);
    }

    // Everything that can refuse the run is done before anything is written: the library
    // loads, BraxMk is there, every coclass has its Java class and every name fits.
    long bind(const std::string& argument, bool unregister, const std::string& jvm) {
        const std::string path = fullPath(argument);
        zq::ComPtr<ITypeLib> library;
        const std::wstring widePath = wide(path);
        if (HRESULT hr = LoadTypeLibEx(widePath.c_str(), REGKIND_NONE, library.put()); FAILED(hr)) {
            reportNotLoaded(argument, hr);
            return hr;
        }
        std::string bridgePath;
        std::vector<CoClass> classes;
        if (!jvm.empty()) {
            bridgePath = bridgeLibraryPath();
            classes = coClasses(library.get(), baseName(path), jvm);
        }

        removeBridgeRegistrations(path);
        if (HRESULT hr = RegisterTypeLib(library.get(), const_cast<OLECHAR*>(widePath.c_str()), nullptr); FAILED(hr)) {
            reportNotLoaded(argument, hr);
            return hr;
        }
        if (unregister) return unregisterTypeLibrary(library.get());
        return registerClasses(library.get(), widePath, path, jvm, bridgePath, classes);
    }

    void reportNotLoaded(const std::string& argument, HRESULT hr) {
        say(NotLoaded, {argument, errorText(hr), static_cast<unsigned long>(hr)});
        if (hr == TYPE_E_CANTLOADLIBRARY) env_.write("Invalid path or file name. The type library could not be loaded.\n");
    }

    // The argument made absolute; a path that does not fit 260 bytes is refused as a
    // library that cannot be loaded from it.
    std::string fullPath(const std::string& argument) {
        char full[MAX_PATH] = {};
        DWORD length = GetFullPathNameA(argument.c_str(), sizeof full, full, nullptr);
        if (argument.empty() || length == 0 || length >= sizeof full || argument.size() >= sizeof full) {
            DWORD error = length >= sizeof full || argument.size() >= sizeof full ? ERROR_FILENAME_EXCED_RANGE
                                                                                  : ERROR_INVALID_NAME;
            say(NotLoaded, {argument, errorText(static_cast<long>(error)), error});
            finish(static_cast<long>(error));
        }
        return std::string(full, length);
    }

    // The file name without its folder and without anything from its first dot on.
    static std::string baseName(const std::string& path) {
        std::string name = path.substr(path.find_last_of('\\') + 1);
        return name.substr(0, name.find('.'));
    }

    std::string bridgeLibraryPath() {
        BridgeLibraryLookup found = lookUpBridgeLibrary(env_.bridgeFolder);
        if (!found.loaded) {
            say(BridgeNotLoaded, {errorText(static_cast<long>(found.error)), found.error});
            finish(static_cast<long>(found.error));
        }
        if (found.path.empty()) {
            say(NoBridgePath, {errorText(static_cast<long>(found.error)), found.error});
            finish(static_cast<long>(found.error));
        }
        return found.path;
    }

    // Names that do not fit the 1024-byte texts the registration builds are refused.
    void refuseIfTooLong(const std::string& what, const std::string& text, size_t limit) {
        if (text.size() <= limit) return;
        env_.write("The " + what + " " + text + " is longer than " + std::to_string(limit) +
                   " characters; nothing was registered.\n");
        finish(ERROR_INVALID_PARAMETER);
    }

    std::vector<CoClass> coClasses(ITypeLib* library, const std::string& base, const std::string& jvm) {
        std::vector<CoClass> classes;
        const UINT count = library->GetTypeInfoCount();
        for (UINT i = 0; i < count; ++i) {
            TYPEKIND kind;
            if (FAILED(library->GetTypeInfoType(i, &kind)) || kind != TKIND_COCLASS) continue;
            CoClass c;
            zq::Bstr name, help;
            library->GetDocumentation(static_cast<INT>(i), name.put(), help.put(), nullptr, nullptr);
            c.name = narrow(name.get());
            c.helpString = narrow(help.get());
            zq::ComPtr<ITypeInfo> info;
            TYPEATTR* attributes = nullptr;
            if (FAILED(library->GetTypeInfo(i, info.put())) || FAILED(info->GetTypeAttr(&attributes))) continue;
            OLECHAR text[40] = {};
            StringFromGUID2(attributes->guid, text, 40);
            info->ReleaseTypeAttr(attributes);
            const std::string braced = narrow(text, -1);
            c.guid = braced.substr(1, braced.size() - 2);
            c.progId = base + "." + c.name;
            refuseIfTooLong("ProgID", c.progId, maxProgId);
            c.javaClass = javaClassOfHelpString(c.helpString);
            while (c.javaClass.empty()) {
                say(AskJavaClass, {c.name});
                if (!env_.readWord(c.javaClass)) {
                    env_.write("\nThe input ended before the Java class of " + c.name +
                               " was given; nothing was registered.\n");
                    finish(ERROR_HANDLE_EOF);
                }
            }
            refuseIfTooLong("Java class", c.javaClass, maxJavaClass);
            refuseIfTooLong("class display name", jvm + ":" + c.javaClass, textLimit);
            classes.push_back(c);
        }
        return classes;
    }

    long unregisterTypeLibrary(ITypeLib* library) {
        TLIBATTR* attributes = nullptr;
        if (HRESULT hr = library->GetLibAttr(&attributes); FAILED(hr)) {
            say(NoAttributes, {errorText(hr), static_cast<unsigned long>(hr)});
            return hr;
        }
        HRESULT hr = UnRegisterTypeLib(attributes->guid, attributes->wMajorVerNum, attributes->wMinorVerNum,
                                       attributes->lcid, attributes->syskind);
        library->ReleaseTLibAttr(attributes);
        if (FAILED(hr)) say(NotUnregistered, {errorText(hr), static_cast<unsigned long>(hr)});
        return hr;
    }

    // A write that fails ends the registration with its code.
    void check(LONG status, const std::string& path) {
        if (status == ERROR_SUCCESS) return;
        say(NotWritten, {path, errorText(status), static_cast<unsigned long>(status)});
        finish(status);
    }

    long registerClasses(ITypeLib* library, const std::wstring& widePath, const std::string& path,
                         const std::string& jvm, const std::string& bridgePath, const std::vector<CoClass>& classes) {
        if (HRESULT hr = RegisterTypeLib(library, const_cast<OLECHAR*>(widePath.c_str()), nullptr); FAILED(hr)) {
            say(NotRegistered, {static_cast<unsigned long>(hr)});
            return hr;
        }
        if (jvm.empty()) return 0;
        for (const CoClass& c : classes) {
            const std::string key = "CLSID\\{" + c.guid + "}";
            const std::string server = key + "\\InprocServer32";
            check(writeDefault(HKEY_CLASSES_ROOT, key.c_str(), c.helpString), key);
            check(writeDefault(HKEY_CLASSES_ROOT, server.c_str(), bridgePath), server);
            {
                zq::UniqueHkey serverKey;
                if (LONG status = RegOpenKeyExA(HKEY_CLASSES_ROOT, server.c_str(), 0, KEY_ALL_ACCESS, serverKey.put());
                    status != ERROR_SUCCESS) {
                    say(NotOpened, {server, errorText(status), static_cast<unsigned long>(status)});
                    finish(status);
                }
                check(writeText(serverKey.get(), "ThreadingModel", "both"), server);
            }
            check(writeDefault(HKEY_CLASSES_ROOT, (key + "\\TypeLib").c_str(), path), key + "\\TypeLib");
            check(writeDefault(HKEY_CLASSES_ROOT, (key + "\\ProgId").c_str(), c.progId), key + "\\ProgId");
            writeJavaProgId(c);
            const std::string mapping = clsidMappingPath("{" + c.guid + "}");
            check(writeDefault(HKEY_LOCAL_MACHINE, mapping.c_str(), jvm + ":" + c.javaClass), mapping);
        }
        return 0;
    }

    // The ProgID and its ".1" form, both naming the class; the first failure is reported.
    void writeJavaProgId(const CoClass& c) {
        char description[textLimit + 1];
        std::snprintf(description, sizeof description, javaClassDescriptionFormat, c.javaClass.c_str());
        const std::string versioned = c.progId + versionSuffix;
        const std::string braced = "{" + c.guid + "}";
        for (const std::string& name : {c.progId, versioned}) {
            check(writeDefault(HKEY_CLASSES_ROOT, name.c_str(), description), name);
        }
        for (const std::string& name : {c.progId, versioned}) {
            check(writeDefault(HKEY_CLASSES_ROOT, (name + "\\CLSID").c_str(), braced), name + "\\CLSID");
        }
        check(writeDefault(HKEY_CLASSES_ROOT, (c.progId + "\\CurVer").c_str(), versioned), c.progId + "\\CurVer");
    }

    const std::vector<std::string>& args_;
    const Environment& env_;
};

// One word as the C runtime's "%s" reads it: blanks skipped, then up to the next blank.
bool readStandardInputWord(std::string& word) {
    word.clear();
    int c = std::getchar();
    while (c != EOF && std::isspace(c)) c = std::getchar();
    for (; c != EOF && !std::isspace(c); c = std::getchar()) {
        if (word.size() <= textLimit) word += static_cast<char>(c);  // longer words are refused whole
    }
    return !word.empty();
}

}  // namespace

Environment standardEnvironment(HMODULE texts) {
    Environment env;
    env.texts = texts;
    env.write = zq::writeStandardOutput;
    env.readWord = readStandardInputWord;
    env.bridgeFolder = zq::ownModuleDirectory();
    return env;
}

int run(const std::vector<std::string>& args, const Environment& env) { return Binder(args, env).run(); }

}  // namespace typelibbinder
