#include "surrogate_binder.h"

#include <objbase.h>
#include <winnetwk.h>
#include <zq/ascii.h>
#include <zq/bridge_registry.h>
#include <zq/console.h>
#include <zq/messages.h>
#include <zq/module.h>
#include <zq/registry_key.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace surrogatebinder {

namespace {

// Message numbers of the language library.
enum Text : UINT {
    Usage = 10000,
    DllNotLoaded = 10001,
    NoRegisterExport = 10002,
    RegistrationFailed = 10003,
    AppIdNotCreated = 10004,
    AppIdNameNotSet = 10005,
    ValueNotSet = 10006,
    NoClassesKey = 10007,
    ClassKeyNotOpened = 10008,
    UsageSwitches = 10009,
    DllNameTooLong = 10010,
    SomeDllsProcessed = 10012,
    RegistrationStarts = 10013,
    EveryDllProcessed = 10014,
};

constexpr size_t maxDllName = 260;       // a DLL name is copied into 261 bytes
constexpr DWORD keyNameSize = 255;       // class and AppID key names
constexpr DWORD serverValueSize = 260;   // a class's InprocServer32 default value
constexpr DWORD listLineSize = 260;      // one read of an "@" file: at most 259 characters
constexpr char classesKey[] = "CLSID";
constexpr char appIdsKey[] = "AppID";
constexpr char surrogateValue[] = "DllSurrogate";
constexpr char classAppIdValue[] = "AppId";

// The ends of a run that failed without a code of its own: no class matched.
constexpr int noClassFound = ERROR_NOT_FOUND;

// A DLL as the run knows it once it has loaded (forms compared without case).
struct DllForms {
    std::string fullPath;
    std::string shortPath;
    std::string baseName;     // last element of the short path
    std::string networkForm;  // remote name of a network drive and the rest; else the short path
};

std::string shortPathOf(const std::string& path) {
    char out[MAX_PATH] = {};
    DWORD length = GetShortPathNameA(path.c_str(), out, sizeof out);
    return length > 0 && length < sizeof out ? std::string(out, length) : std::string();
}

std::string moduleFullPath(HMODULE module) {
    char out[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(module, out, sizeof out);
    return length > 0 && length < sizeof out ? std::string(out, length) : std::string();
}

// "X:\rest" on a connected network drive becomes "\\server\share\rest"; a form that
// does not fit 260 bytes is not used (the short path stands in for it).
std::string networkFormOf(const std::string& fullPath, const std::string& shortPath) {
    if (fullPath.size() < 2 || fullPath[1] != ':') return shortPath;
    char remote[MAX_PATH] = {};
    DWORD size = sizeof remote;
    const std::string drive = fullPath.substr(0, 2);
    if (WNetGetConnectionA(drive.c_str(), remote, &size) != NO_ERROR) return shortPath;
    std::string form = std::string(remote) + fullPath.substr(2);
    return form.size() < MAX_PATH ? form : shortPath;
}

bool sameNoCase(const std::string& a, const std::string& b) { return !a.empty() && zq::equalsNoCase(a, b); }

// The default value of a subkey into a zero-filled buffer of the reader's size.
bool readDefault(HKEY key, const std::string& subKey, DWORD size, std::string& out) {
    std::vector<char> buffer(size, '\0');
    LONG length = static_cast<LONG>(size);
    if (RegQueryValueA(key, subKey.empty() ? nullptr : subKey.c_str(), buffer.data(), &length) != ERROR_SUCCESS) {
        return false;
    }
    out.assign(buffer.data());
    return true;
}

// Whether the key has a value named exactly (with case) name.
bool hasValueNamed(HKEY key, const char* name) {
    char valueName[keyNameSize + 1];
    for (DWORD i = 0;; ++i) {
        DWORD length = sizeof valueName;
        LONG status = RegEnumValueA(key, i, valueName, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) continue;  // a longer name is not this one
        if (status != ERROR_SUCCESS) return false;
        if (std::strcmp(valueName, name) == 0) return true;
    }
}

class Binder {
public:
    Binder(const std::vector<std::string>& args, const Environment& env) : args_(args), env_(env) {}

    int run() {
        const size_t count = args_.size() - 1;
        if (count == 1 && args_[1] == "/list") return listSurrogates();
        if (count == 2 && args_[1] == "/unregister") return unregisterSurrogate(args_[2]);
        if (count >= 2) return registerDlls();
        env_.write("\n" + zq::formatText(env_.texts, Usage, {}) + "\n" + zq::formatText(env_.texts, UsageSwitches, {}));
        return 0;
    }

private:
    void say(UINT id, std::initializer_list<zq::MessageArg> inserts = {}) {
        env_.write(zq::formatText(env_.texts, id, inserts));
    }
    // Opens a key, or writes the line that says it could not be read.
    LONG openOrReport(HKEY parent, const std::string& path, REGSAM access, zq::UniqueHkey& key,
                      const std::string& failureLine) {
        LONG status = RegOpenKeyExA(parent, path.c_str(), 0, access, key.put());
        if (status != ERROR_SUCCESS) env_.write(failureLine);
        return status;
    }
    static std::string unreadable(const std::string& path) {
        return "Error reading HKEY_CLASSES_ROOT\\" + path + " from registry.\n";
    }

    // The first failure of a run gives its exit code.
    void failed(long code) {
        if (failure_ == 0) failure_ = code != 0 ? code : static_cast<long>(E_FAIL);
    }

    std::vector<std::string> dllList() {
        std::vector<std::string> dlls;
        for (size_t i = 1; i + 1 < args_.size(); ++i) {
            if (args_[i][0] == '@') {
                readDllListFile(args_[i].substr(1), dlls);
            } else {
                dlls.push_back(args_[i]);
            }
        }
        return dlls;
    }

    void readDllListFile(const std::string& file, std::vector<std::string>& dlls) {
        FILE* in = std::fopen(file.c_str(), "r");
        if (in == nullptr) {
            env_.write("Can't open file: " + file + "\n");
            return;
        }
        char line[listLineSize];
        while (std::fgets(line, sizeof line, in) != nullptr) {
            if (char* feed = std::strrchr(line, '\n')) *feed = '\0';
            if (char* ret = std::strrchr(line, '\r')) *ret = '\0';
            dlls.emplace_back(line);
        }
        std::fclose(in);
    }

    // The DLL by the full path of its name, so that the system's search path plays no
    // part and its own imports are looked for beside it, not in the current folder.
    static HMODULE loadDll(const std::string& name) {
        char full[MAX_PATH] = {};
        DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
        if (name.empty() || length == 0 || length >= sizeof full) {
            SetLastError(name.empty() || length == 0 ? ERROR_INVALID_NAME : ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        return LoadLibraryExA(full, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }

    // Loads the DLL, calls its DllRegisterServer in a COM apartment, and on success
    // gives its forms from the loaded module.
    bool registerServerDll(const std::string& name, DllForms& forms) {
        zq::UniqueModule dll(loadDll(name));
        if (!dll) {
            failed(static_cast<long>(GetLastError()));
            say(DllNotLoaded, {name});
            return false;
        }
        auto entry = zq::procAddress<HRESULT(STDAPICALLTYPE*)()>(dll.get(), "DllRegisterServer");
        if (entry == nullptr) {
            failed(ERROR_PROC_NOT_FOUND);
            say(NoRegisterExport, {name});
            return false;
        }
        HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        HRESULT hr = entry();
        if (SUCCEEDED(apartment)) CoUninitialize();
        if (hr != S_OK) {
            failed(hr);
            say(RegistrationFailed, {name});
            return false;
        }
        forms.fullPath = moduleFullPath(dll.get());
        forms.shortPath = shortPathOf(forms.fullPath);
        forms.networkForm = networkFormOf(forms.fullPath, forms.shortPath);
        return true;
    }

    bool serves(const std::string& server, const DllForms& dll) {
        return sameNoCase(server, dll.baseName) || sameNoCase(server, dll.networkForm) ||
               sameNoCase(shortPathOf(server), dll.shortPath);
    }

    // Creates AppID\<appId> with the surrogate's name and the empty DllSurrogate flag.
    LONG createSurrogateAppId(const std::string& appId, const std::string& surrogate) {
        const std::string path = std::string(appIdsKey) + "\\" + appId;
        zq::UniqueHkey key;
        if (LONG status = RegCreateKeyA(HKEY_CLASSES_ROOT, path.c_str(), key.put()); status != ERROR_SUCCESS) {
            say(AppIdNotCreated, {path, status});
            return status;
        }
        if (LONG status = zq::bridge::writeDefault(key.get(), nullptr, surrogate); status != ERROR_SUCCESS) {
            say(AppIdNameNotSet, {path, status});
            return status;
        }
        if (LONG status = zq::bridge::writeFlag(key.get(), surrogateValue); status != ERROR_SUCCESS) {
            say(ValueNotSet, {surrogateValue, path, status});
            return status;
        }
        return ERROR_SUCCESS;
    }

    // Points every class whose in-process server is this DLL at the run's AppID.
    // False when a registry failure ends the run.
    bool pointClassesAt(const DllForms& dll, const std::string& surrogate) {
        zq::UniqueHkey classes;
        if (LONG status = RegOpenKeyExA(HKEY_CLASSES_ROOT, classesKey, 0, KEY_ALL_ACCESS, classes.put());
            status != ERROR_SUCCESS) {
            say(NoClassesKey, {status});
            failed(status);
            return false;
        }
        char name[keyNameSize];
        for (DWORD i = 0; RegEnumKeyA(classes.get(), i, name, sizeof name) == ERROR_SUCCESS; ++i) {
            std::string server;
            if (!readDefault(classes.get(), std::string(name) + "\\InprocServer32", serverValueSize, server)) continue;
            if (!serves(server, dll)) continue;
            classFound_ = true;
            if (appId_.empty()) {
                appId_ = name;
                if (LONG status = createSurrogateAppId(appId_, surrogate); status != ERROR_SUCCESS) failed(status);
            }
            const std::string path = std::string(classesKey) + "\\" + name;
            zq::UniqueHkey classKey;
            if (LONG status = RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_ALL_ACCESS, classKey.put());
                status != ERROR_SUCCESS) {
                say(ClassKeyNotOpened, {path, status});
                failed(status);
                return false;
            }
            if (LONG status = zq::bridge::writeText(classKey.get(), classAppIdValue, appId_); status != ERROR_SUCCESS) {
                say(ValueNotSet, {classAppIdValue, path, status});
                failed(status);
                return false;
            }
        }
        return true;
    }

    int registerDlls() {
        const std::string surrogate = args_.back();
        const std::vector<std::string> dlls = dllList();
        say(RegistrationStarts, {surrogate});
        size_t processed = 0;
        bool ended = false;
        for (const std::string& name : dlls) {
            if (name.size() > maxDllName) {
                say(DllNameTooLong, {name});
                failed(ERROR_FILENAME_EXCED_RANGE);
                continue;
            }
            DllForms forms;
            bool loaded = false;
            if (zq::UniqueModule probe(loadDll(name)); probe) {
                loaded = true;
                forms.shortPath = shortPathOf(moduleFullPath(probe.get()));
                forms.baseName = forms.shortPath.substr(forms.shortPath.find_last_of('\\') + 1);
                ++processed;
            }
            DllForms registered;
            if (registerServerDll(name, registered)) {
                forms.fullPath = registered.fullPath;
                forms.networkForm = registered.networkForm;
            }
            if (!loaded) continue;
            if (!pointClassesAt(forms, surrogate)) {
                ended = true;
                break;
            }
        }
        bool succeeded = false;
        bool verdict = true;
        if (!ended) {
            if (processed == dlls.size()) {
                say(EveryDllProcessed, {processed, dlls.size()});
                succeeded = classFound_;
            } else if (processed > 0) {
                say(SomeDllsProcessed, {processed, dlls.size()});
                verdict = !classFound_;
            }
        }
        if (verdict) env_.write(std::string("\n\nSurrogatebinder ") + (succeeded ? "succeeded.\n\n" : "failed.\n\n"));
        // A run that reported a failure, or found no class, does not end with 0.
        if (failure_ == 0 && !succeeded) failed(noClassFound);
        return static_cast<int>(failure_);
    }

    int listSurrogates() {
        env_.write("\n");
        zq::UniqueHkey appIds;
        if (LONG status = openOrReport(HKEY_CLASSES_ROOT, appIdsKey, KEY_READ, appIds, unreadable(appIdsKey))) {
            return status;
        }
        bool found = false;
        char name[keyNameSize];
        for (DWORD i = 0; RegEnumKeyA(appIds.get(), i, name, sizeof name) == ERROR_SUCCESS; ++i) {
            zq::UniqueHkey appId;
            const std::string path = std::string(appIdsKey) + "\\" + name;
            if (LONG status = RegOpenKeyExA(appIds.get(), name, 0, KEY_READ, appId.put()); status != ERROR_SUCCESS) {
                env_.write("Error reading HKEY_CLASSES_ROOT\\" + path + " from registry. [" + std::to_string(status) +
                           "]\n");
                return status;
            }
            if (!hasValueNamed(appId.get(), surrogateValue)) continue;
            std::string surrogate;
            readDefault(appId.get(), {}, zq::bridge::valueBufferSize, surrogate);
            env_.write("Found HKCR\\AppID\\" + std::string(name) + ": DllSurrogate = " + surrogate + "\n");
            found = true;
        }
        if (!found) env_.write("\nNo surrogates were found in the registry.\n");
        return 0;
    }

    // Removes the AppIDs of this surrogate name, then the classes' values that name them.
    int unregisterSurrogate(const std::string& surrogate) {
        env_.write("\n");
        std::vector<std::string> removed;
        LONG status = removeAppIds(surrogate, removed);
        if (status == ERROR_SUCCESS) {
            env_.write("\n");
            for (const std::string& appId : removed) {
                if (status = removeClassValues(appId); status != ERROR_SUCCESS) break;
            }
        }
        if (removed.empty()) env_.write("The surrogate [" + surrogate + "] was not found in the registry.\n");
        return static_cast<int>(status != ERROR_SUCCESS ? status : failure_);
    }

    LONG removeAppIds(const std::string& surrogate, std::vector<std::string>& removed) {
        zq::UniqueHkey appIds;
        if (LONG status = openOrReport(HKEY_CLASSES_ROOT, appIdsKey, KEY_ALL_ACCESS, appIds, unreadable(appIdsKey))) {
            return status;
        }
        char name[keyNameSize];
        for (DWORD i = 0; RegEnumKeyA(appIds.get(), i, name, sizeof name) == ERROR_SUCCESS;) {
            bool ours = false;
            {
                zq::UniqueHkey appId;
                const std::string path = std::string(appIdsKey) + "\\" + name;
                if (LONG status = openOrReport(appIds.get(), name, KEY_READ, appId, unreadable(path))) return status;
                std::string named;
                ours = hasValueNamed(appId.get(), surrogateValue) &&
                       readDefault(appId.get(), {}, zq::bridge::valueBufferSize, named) && named == surrogate;
            }
            if (!ours) {
                ++i;
                continue;
            }
            env_.write("Deleting HKCR\\AppID\\" + std::string(name) + "\n");
            if (LONG status = RegDeleteKeyA(appIds.get(), name); status != ERROR_SUCCESS) {
                env_.write("ERROR: Failed to delete HKCR\\AppID\\" + std::string(name) + "\n");
                failed(status);
                ++i;  // the next key: a key that stays is never tried again
                continue;
            }
            removed.emplace_back(name);  // the same index now holds the next key
        }
        return ERROR_SUCCESS;
    }

    LONG removeClassValues(const std::string& appId) {
        zq::UniqueHkey classes;
        if (LONG status = openOrReport(HKEY_CLASSES_ROOT, classesKey, KEY_ALL_ACCESS, classes, unreadable(classesKey))) {
            return status;
        }
        char name[keyNameSize];
        for (DWORD i = 0; RegEnumKeyA(classes.get(), i, name, sizeof name) == ERROR_SUCCESS; ++i) {
            const std::string path = std::string(classesKey) + "\\" + name;
            zq::UniqueHkey classKey;
            if (LONG status = openOrReport(classes.get(), name, KEY_READ, classKey, unreadable(path))) return status;
            zq::bridge::ReadResult value = zq::bridge::readValue(classKey.get(), "AppID");
            if (!value.ok() || value.text != appId) continue;
            const std::string line = "HKCR\\" + path + ": AppID = " + appId + "\n";
            env_.write("Deleting " + line);
            zq::UniqueHkey writable;
            LONG status = RegOpenKeyExA(classes.get(), name, 0, KEY_SET_VALUE, writable.put());
            if (status == ERROR_SUCCESS) status = RegDeleteValueA(writable.get(), "AppID");
            if (status != ERROR_SUCCESS) {
                env_.write("ERROR: Failed to delete " + line);
                failed(status);
            }
        }
        return ERROR_SUCCESS;
    }

    const std::vector<std::string>& args_;
    const Environment& env_;
    std::string appId_;
    bool classFound_ = false;
    long failure_ = 0;
};

}  // namespace

Environment standardEnvironment(HMODULE texts) {
    Environment env;
    env.texts = texts;
    env.write = zq::writeStandardOutput;
    return env;
}

int run(const std::vector<std::string>& args, const Environment& env) { return Binder(args, env).run(); }

}  // namespace surrogatebinder
