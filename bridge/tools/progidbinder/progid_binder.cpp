#include "progid_binder.h"

#include <rpc.h>
#include <zq/ascii.h>
#include <zq/bridge_library.h>
#include <zq/bridge_registry.h>
#include <zq/console.h>
#include <zq/crt_error_text.h>
#include <zq/messages.h>
#include <zq/module.h>
#include <zq/registry_key.h>
#include <zq/resource_library.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace progidbinder {

namespace {

using namespace zq::bridge;

// Message numbers of the language library.
enum Text : UINT {
    // These are identifiers in the language library, so a number changed here must change there
    // too.
    Usage = 10000,
    RegistryCallFailed = 10001,
    AlreadyRegistered = 10002,
    NoClassId = 10004,
    BridgeNotLoaded = 10005,
    NoBridgePath = 10006,
    KeyNotWritten = 10007,
    NoClassList = 10008,
    BadArgument = 10009,
    NoClassIdOfProgId = 10010,
};

constexpr size_t pathLimit = 1023;  // key paths and the description: 1024-byte buffers
// ".1\CLSID" is the longest ending added to a ProgID, 8 characters, which leaves 1023 - 8 = 1015.
// The - 1 drops the literal's terminator.
constexpr size_t maxProgIdLength = pathLimit - (sizeof ".1\\CLSID" - 1);
// The fixed words take 26 characters, which leaves 997 for the class name. The literal must stay
// in step with javaClassDescriptionFormat.
constexpr size_t maxClassLength = pathLimit - (sizeof "Java class  (via Braxonia)" - 1);
constexpr DWORD listBufferSize = 256;
constexpr int readTries = 5;
constexpr char versionSuffix[] = ".1";
constexpr char classesPrefix[] = "CLSID\\";

// Ends the run with an exit code (the tool's actions end where they fail).
struct Finish {
    int code;
};

std::string errorText(long code) { return zq::crtErrorText(code); }

std::string description(const std::string& javaClass) {
    char text[pathLimit + 1];
    // snprintf cuts the text at 1023 characters; registration refuses class names above
    // maxClassLength before it comes here.
    std::snprintf(text, sizeof text, javaClassDescriptionFormat, javaClass.c_str());
    return text;
}

// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}": what a ProgID's CLSID must hold before
// unregistration uses it in key paths (an empty or odd value would name other keys).
bool isBracedClassId(const std::string& text) {
    // 36 characters of identifier and two braces make 38.
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
    for (size_t i = 1; i < 37; ++i) {
        // The groups have 8, 4, 4, 4 and 12 digits. With the brace at 0 the first hyphen falls at
        // 1 + 8 = 9, the next at 9 + 1 + 4 = 14, then 19 and 24.
        bool dash = i == 9 || i == 14 || i == 19 || i == 24;
        char c = text[i];
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex) return false;
    }
    return true;
}

// A default value read the list's way: 256 bytes, five tries.
bool readListValue(HKEY key, const std::string& subKey, std::string& out) {
    for (int attempt = 0; attempt < readTries; ++attempt) {
        // Buffer and size are set anew for each try, since the call overwrites the size. A value
        // that does not fit in 256 bytes fails all the tries and gives false.
        char buffer[listBufferSize] = {};
        LONG size = sizeof buffer;
        if (RegQueryValueA(key, subKey.c_str(), buffer, &size) == ERROR_SUCCESS) {
            out = buffer;
            return true;
        }
    }
    return false;
}

// One try only: the list calls this for keys of HKEY_CLASSES_ROOT, where a missing value is
// ordinary. On failure out keeps what it held.
bool readDefault(HKEY key, const std::string& subKey, std::string& out) {
    char buffer[listBufferSize] = {};
    LONG size = sizeof buffer;
    if (RegQueryValueA(key, subKey.c_str(), buffer, &size) != ERROR_SUCCESS) return false;
    out = buffer;
    return true;
}

bool containsNoCase(const std::string& text, const std::string& part) {
    if (part.size() > text.size()) return false;
    for (size_t at = 0; at + part.size() <= text.size(); ++at) {
        if (zq::equalsNoCase(std::string_view(text).substr(at, part.size()), part)) return true;
    }
    return false;
}

struct ClassRecord {  // one mapped class of the list
    std::string classId;
    std::string displayName;
    // Empty until the class's ProgId value or the search through the ProgID keys fills it; the
    // list uses the emptiness as "not found yet".
    std::string progId;
};

class Binder {
public:
    Binder(const std::vector<std::string>& args, const Environment& env) : args_(args), env_(env) {}

    int run() {
        try {
            return dispatch();
        } catch (const Finish& finish) {
            return finish.code;
        }
    }

private:
    // The argument list must hold at least the program name, because the subtraction is unsigned.
    // arg(1) is then the first real argument.
    size_t count() const { return args_.size() - 1; }  // arguments after the program name
    const std::string& arg(size_t i) const { return args_[i]; }
    bool is(size_t i, const char* name) const { return zq::equalsNoCase(arg(i), name); }

    void say(UINT id, std::initializer_list<zq::MessageArg> inserts = {}) {
        env_.write(zq::formatText(env_.texts, id, inserts));
    }
    [[noreturn]] void finish(int code) { throw Finish{code}; }

    int dispatch() {
        // The count is tested before any argument is read, so no index runs past the end.
        if (count() == 1 && is(1, "/list")) return listBridgeClasses();
        if (count() == 2 && is(1, "/unregister")) return unregisterProgId(arg(2));
        if (count() == 3 && is(1, "/marksafe") && arg(2)[0] != '/') return registerJavaProgId(arg(2), arg(3), true);
        // An empty argument has a zero as its first character, passes this test and is left to
        // acceptable, which refuses an empty ProgID. "/list extra" starts with a slash and ends at
        // the usage text.
        if (count() == 2 && arg(1)[0] != '/' && arg(2)[0] != '/') return registerJavaProgId(arg(1), arg(2), false);
        say(Usage);
        return 0;
    }

    // A registry call that fails ends the program with its code.
    void checkRegResult(LONG code, const char* call, const std::string& keyOrLabel) {
        // Registry functions return their error directly, so the code is passed in and
        // GetLastError is not asked.
        if (code == ERROR_SUCCESS) return;
        say(RegistryCallFailed, {call, keyOrLabel, errorText(code)});
        finish(static_cast<int>(code));
    }

    // Names that do not fit the tool's 1024-byte paths ("%s.1\CLSID", the description),
    // and ProgIDs that would address other keys of HKEY_CLASSES_ROOT (a ProgID has no
    // backslash), are refused before anything is written.
    bool acceptable(const std::string& progId, const std::string* javaClass) {
        // An empty ProgID would make the path name the root, and unregistration would then walk
        // HKEY_CLASSES_ROOT itself. The class name is null when unregistering, which has none to
        // check.
        if (progId.empty() || progId.find('\\') != std::string::npos || progId.size() > maxProgIdLength) {
            say(BadArgument, {progId});
            return false;
        }
        if (javaClass != nullptr && javaClass->size() > maxClassLength) {
            say(BadArgument, {*javaClass});
            return false;
        }
        return true;
    }

    int registerJavaProgId(const std::string& progId, const std::string& javaClass, bool markSafe) {
        if (!acceptable(progId, &javaClass)) return ERROR_INVALID_PARAMETER;
        const std::string versioned = progId + versionSuffix;
        // Both names are looked up before anything is written, so an existing "Name.1" also stops
        // the registration of "Name". The exit code stays 0 in that case.
        for (const std::string& name : {progId, versioned}) {
            if (zq::UniqueHkey existing; RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ,
                                                       existing.put()) == ERROR_SUCCESS) {
                say(AlreadyRegistered, {name});
                return 0;
            }
        }
        // BraxMk and the class identifier first: a registration that cannot finish for
        // want of either leaves no ProgID behind (it would refuse the next attempt).
        std::string bridgePath;
        // On failure the message has already been shown there, so the code is only passed on.
        if (int code = bridgeLibraryPath(bridgePath); code != 0) return code;
        std::string classId;
        if (RPC_STATUS status = newClassId(classId); status != RPC_S_OK) {
            say(NoClassId, {errorText(status)});
            return static_cast<int>(status);
        }

        const std::string text = description(javaClass);
        zq::UniqueHkey progKey, versionedKey;
        // The write of the default value also creates the key, which the open after it needs.
        checkRegResult(writeDefault(HKEY_CLASSES_ROOT, progId.c_str(), text), "RegSetValue", progId);
        checkRegResult(RegOpenKeyExA(HKEY_CLASSES_ROOT, progId.c_str(), 0, KEY_ALL_ACCESS, progKey.put()),
                       "RegOpenKeyEx", progId);
        checkRegResult(writeDefault(HKEY_CLASSES_ROOT, versioned.c_str(), text), "RegSetValue", versioned);
        checkRegResult(RegOpenKeyExA(HKEY_CLASSES_ROOT, versioned.c_str(), 0, KEY_ALL_ACCESS, versionedKey.put()),
                       "RegOpenKeyEx", versioned);
        // Both ProgIDs lead to the same class, and CurVer leads from the plain name to the
        // versioned one: "Acme.Thing" gets "Acme.Thing.1". The list later reads CurVer to find the
        // name to show.
        checkRegResult(writeDefault(progKey.get(), "CLSID", classId), "RegSetValue", "prog id CLSID");
        checkRegResult(writeDefault(versionedKey.get(), "CLSID", classId), "RegSetValue", "prog id ver CLSID");
        checkRegResult(writeDefault(progKey.get(), "CurVer", versioned), "RegSetValue", "prog id ver");
        progKey.reset();
        versionedKey.reset();

        const std::string classKey = classesPrefix + classId;
        struct Write {
            HKEY root;
            std::string path;
            // A reference, so the strings named in the list must outlive it. The path is a copy
            // because it is put together from temporaries.
            const std::string& value;
        };
        std::vector<Write> writes = {{HKEY_CLASSES_ROOT, classKey, text},
                                     {HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", bridgePath},
                                     {HKEY_LOCAL_MACHINE, clsidMappingPath(classId), javaClass}};
        // Marking safe is a write like the others: its failure is reported, not ignored.
        static const std::string empty;
        if (markSafe) {
            writes.push_back({HKEY_CLASSES_ROOT,
                              classKey + "\\Implemented Categories\\" + safeForScriptingCategory, empty});
        }
        for (const Write& w : writes) {
            // The first failure ends the writing and its code becomes the exit code; keys written
            // before it stay.
            if (LONG status = writeDefault(w.root, w.path.c_str(), w.value); status != ERROR_SUCCESS) {
                say(KeyNotWritten, {w.path, errorText(status)});
                return static_cast<int>(status);
            }
        }
        return 0;
    }

    static RPC_STATUS newClassId(std::string& out) {
        UUID uuid;
        RPC_STATUS status = UuidCreate(&uuid);
        // Any status but RPC_S_OK counts as failure, including RPC_S_UUID_LOCAL_ONLY, which
        // promises uniqueness on this computer only.
        if (status != RPC_S_OK) return status;
        RPC_CSTR text = nullptr;
        status = UuidToStringA(&uuid, &text);
        if (status != RPC_S_OK) return status;
        // The RPC text has no braces; adding them gives the 38 characters that isBracedClassId
        // expects at unregistration.
        out = "{" + std::string(reinterpret_cast<const char*>(text)) + "}";
        // The RPC runtime allocated the text, so it has to be freed by its own function, after the
        // copy.
        RpcStringFreeA(&text);
        return RPC_S_OK;
    }

    // BraxMk's full path, after loading it from the program's folder (never through the
    // search path, so a planted BraxMk.dll elsewhere is not run).
    int bridgeLibraryPath(std::string& out) {
        BridgeLibraryLookup found = lookUpBridgeLibrary(env_.bridgeFolder);
        if (!found.loaded) {
            say(BridgeNotLoaded, {errorText(static_cast<long>(found.error))});
            return static_cast<int>(E_FAIL);
        }
        if (found.path.empty()) {
            say(NoBridgePath, {errorText(static_cast<long>(found.error))});
            return static_cast<int>(found.error);
        }
        out = found.path;
        return 0;
    }

    int unregisterProgId(const std::string& progId) {
        if (!acceptable(progId, nullptr)) return ERROR_INVALID_PARAMETER;
        char buffer[pathLimit + 1] = {};
        LONG size = pathLimit;
        checkRegResult(RegQueryValueA(HKEY_CLASSES_ROOT, (progId + "\\CLSID").c_str(), buffer, &size), "RegQueryValue",
                       progId + "\\CLSID");
        const std::string classId = buffer;
        if (!isBracedClassId(classId)) {
            say(NoClassIdOfProgId, {progId, classId});
            return ERROR_INVALID_DATA;
        }
        const std::string mapping = clsidMappingPath(classId);
        checkRegResult(RegDeleteKeyA(HKEY_LOCAL_MACHINE, mapping.c_str()), "RegDeleteKey", mapping);
        // The rest is removed as far as it exists; a key that is there and stays is reported.
        for (const std::string& path : {progId, progId + versionSuffix, classesPrefix + classId}) {
            LONG status = zq::deleteKeyTree(HKEY_CLASSES_ROOT, path);
            if (status != ERROR_FILE_NOT_FOUND) checkRegResult(status, "RegDeleteKey", path);
        }
        return 0;
    }

    int listBridgeClasses() {
        zq::UniqueHkey classes;
        LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(rootPath) + "\\" + clsidsKey).c_str(), 0,
                                    KEY_READ, classes.put());
        if (status != ERROR_SUCCESS) {
            say(NoClassList);
            return static_cast<int>(status);
        }
        std::vector<ClassRecord> records;
        char name[listBufferSize];
        for (DWORD i = 0; RegEnumKeyA(classes.get(), i, name, sizeof name) == ERROR_SUCCESS; ++i) {
            ClassRecord record{name, {}, {}};
            // A class whose name cannot be read is left out of the list.
            if (readListValue(classes.get(), name, record.displayName)) records.push_back(record);
        }
        size_t withoutProgId = 0;
        for (ClassRecord& record : records) {
            // The count of classes still without a ProgID lets the search below stop as soon as
            // the last one is found.
            if (!readListValue(HKEY_CLASSES_ROOT, classesPrefix + record.classId + "\\ProgId", record.progId)) {
                ++withoutProgId;
            }
        }
        // Classes of progidbinder have no ProgId value: their ProgID key names them in CLSID.
        for (DWORD i = 0; withoutProgId > 0 && RegEnumKeyA(HKEY_CLASSES_ROOT, i, name, sizeof name) == ERROR_SUCCESS;
             ++i) {
            std::string classId;
            if (!readDefault(HKEY_CLASSES_ROOT, std::string(name) + "\\CLSID", classId)) continue;
            for (ClassRecord& record : records) {
                // The identifier may stand anywhere in the CLSID text and in either case. Classes
                // that already have a ProgID are passed over.
                if (!record.progId.empty() || !containsNoCase(classId, record.classId)) continue;
                // Registration writes CurVer under the plain ProgID only. The "Name.1" key names
                // the same class but yields nothing here, so the record stays open for the plain
                // key, whichever of the two is enumerated first.
                if (readDefault(HKEY_CLASSES_ROOT, std::string(name) + "\\CurVer", record.progId) &&
                    !record.progId.empty()) {
                    --withoutProgId;
                }
                // One ProgID key names one class, so the other records need no look.
                break;
            }
        }
        for (const ClassRecord& record : records) {
            // A class prints as its identifier, then its name and, if found, its ProgID, each
            // indented by a tab. These lines carry no wording, so they bypass the language
            // library.
            std::string line = "\n" + record.classId + "\n\t" + record.displayName + "\n";
            if (!record.progId.empty()) line += "\t" + record.progId + "\n";
            env_.write(line);
        }
        return 0;
    }

    // Both are references: the argument list and the environment must outlive the Binder, which
    // run ensures by using it within a single call.
    const std::vector<std::string>& args_;
    const Environment& env_;
};

}  // namespace

Environment standardEnvironment(HMODULE texts) {
    Environment env;
    env.texts = texts;
    env.write = zq::writeStandardOutput;
    env.bridgeFolder = zq::ownModuleDirectory();
    return env;
}

int run(const std::vector<std::string>& args, const Environment& env) { return Binder(args, env).run(); }

}  // namespace progidbinder
