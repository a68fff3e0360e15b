/*
 * Reads the registered JVMs from the registry into records and hands records back to the engine
 * for registration. LoadRegisteredJvms fills one CJvmInfo per key, sameRecord tells whether an
 * edited record differs from the stored one, and registrationArguments lays a record out by
 * position for CRegisterJvm::Register, which does the writing. loadProperties and splitOptions are
 * counterparts: one joins stored options into a single text, the other takes such text apart.
 * AutoRegisterJava2 skips the records and builds its own vector from the installed Java runtime.
 * The cache methods keep a plain list of names in a key of their own.
 */
#include "jvm_info.h"

#include <zq/ascii.h>
#include <zq/bridge_registry.h>
#include <zq/registry_key.h>
#include <zq/registry_text.h>

namespace vmregistrar {

using namespace zq::bridge;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string trimmed(const std::string& t) {
    size_t b = 0, e = t.size();
    while (b < e && isBlank(t[b])) ++b;
    while (e > b && isBlank(t[e - 1])) --e;
    return t.substr(b, e - b);
}

std::string withoutTrailingBlanks(std::string t) {
    while (!t.empty() && isBlank(t.back())) t.pop_back();
    return t;
}

// An element with a blank is quoted whole so that splitting gives it back.
std::string asOptionElement(const std::string& text) {
    return text.find_first_of(" \t") == std::string::npos ? text : "\"" + text + "\"";
}

// Java runtime settings of the installed runtime.
constexpr char runtimeKeyPath[] = "SOFTWARE\\JavaSoft\\Java Runtime Environment\\";

// Leaves out untouched when the read fails, so a default already in the field stays.
bool readInto(HKEY key, const char* name, std::string& out) {
    ReadResult r = readValue(key, name);
    if (!r.ok()) return false;
    out = r.text;
    return true;
}

// A missing properties key leaves the record as it was. holdsOptions picks the reading: either the
// data is the whole option and the value name is dropped, or name and data are joined with "=".
// Each element is followed by a space, which is the trailing blank sameRecord strips.
void loadProperties(HKEY jvm, CJvmInfo& record) {
    zq::UniqueHkey properties;
    if (RegOpenKeyExA(jvm, propertiesKey, 0, KEY_READ, properties.put()) != ERROR_SUCCESS) return;
    bool options = holdsOptions(properties.get());
    const std::string classPathPrefix = "-Djava.class.path=";
    for (DWORD i = 0;; ++i) {
        // Names and data of any length: the buffers grow instead of cutting.
        std::vector<char> name(256);
        std::vector<BYTE> data(4096);
        DWORD nameLength = 0, size = 0, type = 0;
        LONG rc;
        for (;;) {
            nameLength = static_cast<DWORD>(name.size());
            // One byte is held back for the zero stored at data[size] below, since registry text
            // need not end in one.
            size = static_cast<DWORD>(data.size() - 1);
            rc = RegEnumValueA(properties.get(), i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
            if (rc != ERROR_MORE_DATA) break;
            // The result does not tell which buffer was too short, so both grow. Data of 10000
            // bytes takes the 4096-byte buffer to 10001, which keeps the spare byte.
            name.resize(name.size() * 2);
            data.resize(data.size() * 2 > size + 1 ? data.size() * 2 : size + 1);
        }
        if (rc != ERROR_SUCCESS) break;
        data[size] = 0;
        std::string text = reinterpret_cast<char*>(data.data());
        std::string valueName(name.data(), nameLength);
        if (options) {
            // The class path has its own field and gets this prefix back in CRegisterJvm::inproc;
            // kept in options as well, it would be written twice. "-Djava.class.path=a.jar" gives
            // classPath "a.jar".
            if (text.compare(0, classPathPrefix.size(), classPathPrefix) == 0) {
                record.classPath = text.substr(classPathPrefix.size());
            } else {
                record.options += asOptionElement(text) + " ";
            }
        } else {
            // "name=" also for empty data, so that applying the record again accepts it.
            record.options += asOptionElement(valueName + "=" + text) + " ";
        }
    }
}

// A key that cannot be opened still yields a record, with the name and the defaults. Two values
// decide the kind: no native flag means DCOM, the flag without a library means native, the flag
// with a library means in-process. Exactly one of the three kind flags ends up true.
CJvmInfo loadRecord(HKEY root, const std::string& name, EngineEnvironment& env, const std::string& notOpened) {
    CJvmInfo record;
    record.name = name;
    zq::UniqueHkey jvm;
    if (RegOpenKeyExA(root, name.c_str(), 0, KEY_READ, jvm.put()) != ERROR_SUCCESS) {
        if (env.write) env.write(notOpened);
        return record;
    }
    HKEY key = jvm.get();
    if (readInto(key, jvmLaunchCommandValue, record.launchCommand)) {
        std::string option = readValue(key, jvmLaunchCommandOptionValue).text;
        if (!option.empty()) {
            // A record starts with normal set. A stored option overwrites all four flags, so an
            // unknown word leaves them all false.
            record.normal = zq::equalsNoCase(option, "normal");
            record.minimised = zq::equalsNoCase(option, "min");
            record.maximised = zq::equalsNoCase(option, "max");
            record.hidden = zq::equalsNoCase(option, "invisible");
        }
    }
    if (!readFlag(key, isNativeValue)) {
        record.dcom = true;
        std::string binding = readValue(key, bindingValue).text;
        size_t open = binding.find('[');
        // A binding without "[" (a hand edit) keeps the default host and port.
        if (!binding.empty() && open != std::string::npos) {
            record.host = binding.substr(0, open);
            // The last character is dropped as the closing bracket: "localhost[1350]" has open 9
            // and size 15, so four characters from position 10 give "1350".
            record.port = binding.size() > open + 1 ? binding.substr(open + 1, binding.size() - open - 2) : "";
        }
    } else {
        record.dcom = false;
        std::string inproc = readValue(key, inprocValue).text;
        if (inproc.empty()) {
            record.native = true;
        } else {
            record.inProcess = true;
            record.library = inproc;
        }
    }
    std::string text;
    if (readInto(key, classpathValue, text) && !text.empty()) record.classPath = text;
    // readInto must come first in the condition: after a failed read, text still holds the class
    // path from the line above.
    if (readInto(key, mainClassNameValue, text) && !text.empty()) record.mainClass = text;
    if (record.inProcess) {
        if (!readFlag(key, java2Value)) record.java2 = false;
        loadProperties(key, record);
    }
    return record;
}

}  // namespace

// The kind of the collected record chooses the fields compared, so leftovers of another kind do
// not count as a change. In-process records ignore the launch command and window flags; the other
// two kinds ignore class path, library and options.
bool sameRecord(const CJvmInfo& b, CJvmInfo& a) {
    if (b.dcom) {
        if (!a.dcom || a.host != b.host || a.port != b.port) return false;
    } else if (b.native) {
        if (!a.native) return false;
    } else if (b.inProcess) {
        // loadProperties leaves "-Xmx64m " with a blank at the end. Only the stored side is
        // stripped, so the collected text has to come without one to match.
        a.options = withoutTrailingBlanks(a.options);
        return a.inProcess && a.classPath == b.classPath && a.mainClass == b.mainClass && a.options == b.options &&
               zq::equalsNoCase(a.library, b.library) && a.name == b.name && a.java2 == b.java2;
    } else {
        return false;
    }
    return a.launchCommand == b.launchCommand && a.minimised == b.minimised && a.maximised == b.maximised &&
           a.normal == b.normal && a.hidden == b.hidden && a.name == b.name;
}

// Cuts at each space while no quote is open; a tab does not cut, and a quote after a backslash
// does not open or close anything. -Xmx64m "-Dx=a b" gives the elements -Xmx64m and -Dx=a b. Runs
// of spaces make empty pieces, which add drops, and an unclosed quote takes the rest as one
// element.
std::vector<std::string> splitOptions(const std::string& options) {
    std::string text = trimmed(options);
    std::vector<std::string> elements;
    auto add = [&](const std::string& piece) {
        std::string e = trimmed(piece);
        // A whole element in quotes (as the records write one with a blank) loses them.
        if (e.size() >= 2 && e.front() == '"' && e.back() == '"' && e[e.size() - 2] != '\\') e = e.substr(1, e.size() - 2);
        if (!e.empty()) elements.push_back(e);
    };
    bool quoted = false;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"' && (i == 0 || text[i - 1] != '\\')) quoted = !quoted;
        if (text[i] == ' ' && !quoted) {
            add(text.substr(start, i - start));
            start = i + 1;
        }
    }
    add(text.substr(start));
    return elements;
}

// Positions matter because Register reads the vector by index and ignores element 0. DCOM has the
// name at 1 and the binding at 2, native has its switch at 1 and the name at 2, so the launch
// command is element 3 in both.
std::vector<std::string> registrationArguments(const CJvmInfo& r) {
    std::vector<std::string> args = {"vmregistrargui"};
    if (r.native || r.inProcess) args.push_back("/native");
    if (r.inProcess) args.push_back("/inproc");
    args.push_back(r.name);
    auto launch = [&] {
        // Without a command the window word is left out too, since it would land in the command's
        // place.
        if (r.launchCommand.empty()) return;
        args.push_back(r.launchCommand);
        const std::pair<bool, const char*> words[] = {
            {r.maximised, "max"}, {r.minimised, "min"}, {r.normal, "normal"}, {r.hidden, "invisible"}};
        // The first flag that is set wins, so maximised goes before normal when both are on.
        for (const auto& [on, word] : words) {
            if (on) {
                args.push_back(word);
                break;
            }
        }
    };
    if (r.inProcess) {
        // Class path and library go in even when empty, because inproc expects them as elements 4
        // and 5.
        args.insert(args.end(), {r.classPath, r.library, r.mainClass});
        for (std::string& e : splitOptions(r.options)) args.push_back(std::move(e));
    } else {
        if (r.dcom) args.push_back(r.host + "[" + r.port + "]");
        launch();
    }
    return args;
}

JvmTable CReg::LoadRegisteredJvms() {
    JvmTable table;
    CRegisterJvm engine(env_);
    std::string notOpened = engine.message(10001);
    zq::UniqueHkey root;
    // Full access is asked for, so an account that may only read gets the message and an empty
    // table.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, rootPath, 0, KEY_ALL_ACCESS, root.put()) != ERROR_SUCCESS) {
        if (env_.write) env_.write(notOpened);
        return table;
    }
    for (const std::string& name : jvmNames(root.get(), 256)) {
        table[name] = std::make_unique<CJvmInfo>(loadRecord(root.get(), name, env_, notOpened));
    }
    return table;
}

bool CReg::RegisterFromJvmInfo(const CJvmInfo& record) {
    CRegisterJvm engine(env_);
    try {
        // java2 is passed for every kind, but Register hands it on only to an in-process
        // registration.
        engine.Register(registrationArguments(record), record.java2);
        return true;
    } catch (const CRegisterJvmException& e) {
        if (env_.warn) env_.warn(e.text(), 10002);
        return false;
    }
}

bool CReg::tryJava2(HKEY versionKey) {
    ReadResult lib = readValue(versionKey, "RuntimeLib", 1024);
    if (!lib.ok()) return false;
    CRegisterJvm engine(env_);
    try {
        // The empty element 4 is the class path, and the RuntimeLib path at element 5 becomes the
        // library.
        engine.Register({"", "/native", "/inproc", "java2", "", lib.text}, true);
        return true;
    } catch (const CRegisterJvmException&) {
        try {
            // A registration that fails late leaves the java2 key behind, and AutoRegisterJava2
            // would then take java2 as registered and not try again.
            engine.UnregisterJvm("java2");
        } catch (const CRegisterJvmException&) {
        }
        return false;
    }
}

// Does nothing once a java2 key exists. Otherwise it tries the runtime named by CurrentVersion,
// then the last version subkey enumerated, and gives up without a message from here if neither
// registers.
void CReg::AutoRegisterJava2() {
    if (zq::registryKeyExists(HKEY_LOCAL_MACHINE, jvmKeyPath("java2"))) return;
    zq::UniqueHkey runtime;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, runtimeKeyPath, 0, KEY_READ, runtime.put()) != ERROR_SUCCESS) return;
    ReadResult current = readValue(runtime.get(), "CurrentVersion", 1024);
    if (current.ok()) {
        zq::UniqueHkey version;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (runtimeKeyPath + current.text).c_str(), 0, KEY_READ, version.put()) ==
                ERROR_SUCCESS &&
            tryJava2(version.get())) {
            return;
        }
    }
    // The count must not be zero, as subkeys - 1 would wrap around. With three subkeys, index 2 is
    // read.
    DWORD subkeys = 0;
    if (RegQueryInfoKeyA(runtime.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
        subkeys == 0) {
        return;
    }
    char name[256];
    DWORD length = sizeof name;
    if (RegEnumKeyExA(runtime.get(), subkeys - 1, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
        return;
    }
    zq::UniqueHkey version;
    if (RegOpenKeyExA(runtime.get(), name, 0, KEY_READ, version.put()) == ERROR_SUCCESS) tryJava2(version.get());
}

namespace {
std::string jvmsCachePath() { return std::string(rootPath) + "\\" + jvmsKey; }
}  // namespace

// Tells a missing cache from an empty one; ReadJvmsCache returns an empty list for both.
bool CReg::JvmsCacheExists() { return zq::registryKeyExists(HKEY_LOCAL_MACHINE, jvmsCachePath()); }

std::vector<std::string> CReg::ReadJvmsCache() {
    std::vector<std::string> names;
    zq::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, jvmsCachePath().c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        return names;
    }
    for (DWORD i = 0;; ++i) {
        std::vector<char> name(1024);
        // Set again for each value, because the call replaces it with the length of the name it
        // found.
        DWORD length = static_cast<DWORD>(name.size());
        if (RegEnumValueA(key.get(), i, name.data(), &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name.data(), length);
    }
    return names;
}

// The old key is deleted first so that dropped names do not survive. The names are stored as value
// names, so a duplicate is kept once, and an empty list still leaves an existing key. After a
// false result the cache can be missing or incomplete.
bool CReg::WriteJvmsCache(const std::vector<std::string>& names) {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, jvmsCachePath().c_str());
    zq::UniqueHkey key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, jvmsCachePath().c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                        nullptr) != ERROR_SUCCESS) {
        return false;
    }
    for (const std::string& n : names) {
        if (writeText(key.get(), n.c_str(), "") != ERROR_SUCCESS) return false;
    }
    return true;
}

// Unlike RegisterFromJvmInfo, this lets a CRegisterJvmException through to the caller.
void CReg::UnregisterJvm(const std::string& name) { CRegisterJvm(env_).UnregisterJvm(name); }

}  // namespace vmregistrar
