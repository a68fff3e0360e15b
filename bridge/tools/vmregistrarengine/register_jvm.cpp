/*
 * Writes, removes and exports the registry entries of one JVM. Register first registers the bridge
 * server, then picks DCOM, native or in-process from the switches in the argument vector. Each of
 * these checks its input, fills the JVM key through JvmKeyWriter, removes values left by another
 * kind, and writes the ProgID last. Failures travel as CRegisterJvmException with a finished
 * message, and values written before the failure stay in the registry. winsock2.h has to come
 * before windows.h, which would otherwise bring in the older, conflicting winsock.h.
 */
#include <winsock2.h>

#include "register_jvm.h"

#include <rpc.h>
#include <zq/ascii.h>
#include <zq/bridge_registry.h>
#include <zq/crt_error_text.h>
#include <zq/module.h>
#include <zq/registry_key.h>
#include <zq/registry_text.h>

#include <cstdio>

#include "reg_script.h"

namespace vmregistrar {

using namespace zq::bridge;

namespace {

// Longest texts accepted, without a terminator; a text of exactly this length still passes.
constexpr size_t bindingLimit = 254;
constexpr size_t optionLimit = 255;
constexpr size_t libraryLimit = 260;
// Tried in this order, and the first one that loads is used.
const char* const libraryCandidates[] = {"jvm.dll", "javai.dll", "msjava.dll"};
const char* const jvmExports[] = {"JNI_GetDefaultJavaVMInitArgs", "JNI_CreateJavaVM", "JNI_GetCreatedJavaVMs"};

bool sameSwitch(const std::string& a, const char* s) { return zq::equalsNoCase(a, s); }
std::string lower(std::string t) {
    for (char& c : t) c = zq::asciiLower(c);
    return t;
}
bool contains(const std::string& t, const char* part) { return t.find(part) != std::string::npos; }
std::string errorText(long code) { return zq::crtErrorText(code); }

}  // namespace

std::string CRegisterJvm::message(UINT id, std::initializer_list<zq::MessageArg> inserts) const {
    return zq::formatText(env_.texts, id, inserts);
}

void CRegisterJvm::fail(UINT id, std::initializer_list<zq::MessageArg> inserts) const {
    throw CRegisterJvmException(message(id, inserts));
}

// A name that already has a JVM key passes, which allows registering again. Otherwise a key of
// that name under HKEY_CLASSES_ROOT belongs to something else and is refused, because registration
// would write into it and UnregisterJvm would delete it. Only java2 is exempt.
void CRegisterJvm::ValidateJvmName(const std::string& name) {
    if (!isValidJvmName(name.c_str())) fail(10004);
    if (zq::registryKeyExists(HKEY_LOCAL_MACHINE, jvmKeyPath(name))) return;
    if (zq::registryKeyExists(HKEY_CLASSES_ROOT, name) && !zq::equalsNoCase(name, "java2")) fail(10005, {name});
}

// Anything but S_OK counts as failure, including other success codes. A library without the export
// is reported as ERROR_PROC_NOT_FOUND through the same message.
void CRegisterJvm::registerBridgeServer() {
    zq::UniqueModule bridge(env_.loadLibrary("BraxMk.dll"));
    if (!bridge) fail(10006, {errorText(static_cast<long>(GetLastError()))});
    auto registerServer = zq::procAddress<HRESULT(STDAPICALLTYPE*)()>(bridge.get(), "DllRegisterServer");
    HRESULT hr = registerServer != nullptr ? registerServer() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    if (hr != S_OK) fail(10007, {errorText(hr)});
}

// The bridge is registered before the switches are looked at, so its failure also stops
// "/unregister". The in-process test must come before the plain "/native" one, which would match
// as well, and it asks for more than three elements because inproc reads args[3] unchecked.
void CRegisterJvm::Register(const std::vector<std::string>& args, bool java2) {
    registerBridgeServer();
    size_t count = args.size();
    if (count == 3 && sameSwitch(args[1], "/unregister")) return UnregisterJvm(args[2]);
    if (count > 3 && sameSwitch(args[1], "/native") && sameSwitch(args[2], "/inproc")) return inproc(args, java2);
    if (count > 1 && sameSwitch(args[1], "/native")) return native(args);
    dcom(args);
}

namespace {

// One open JVM key whose every failed step throws through the engine's messages.
class JvmKeyWriter {
public:
    // Opens the key if it exists, so registering again keeps each value that is not overwritten or
    // removed explicitly.
    JvmKeyWriter(const CRegisterJvm& engine, const std::string& name) : engine_(engine) {
        LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, jvmKeyPath(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key_.put(), nullptr);
        if (rc != ERROR_SUCCESS) fail(10020, {errorText(rc)});
    }
    HKEY get() const { return key_.get(); }

    void text(const char* name, const std::string& value, UINT id = 10013) {
        LONG rc = writeText(key_.get(), name, value);
        if (rc != ERROR_SUCCESS) fail(id, {errorText(rc)});
    }
    void flag(const char* name, UINT id) {
        LONG rc = writeFlag(key_.get(), name);
        if (rc == ERROR_SUCCESS) return;
        // Message 10021 takes the value name as an extra insert; the others take just the error
        // text.
        if (id == 10021) fail(id, {name, errorText(rc)});
        fail(id, {errorText(rc)});
    }
    // The result is ignored because the value is often absent.
    void remove(const char* name) { RegDeleteValueA(key_.get(), name); }
    void removeProperties() { RegDeleteTreeA(key_.get(), propertiesKey); }

    void newUuid() {
        UUID uuid;
        RPC_STATUS status = UuidCreate(&uuid);
        // RPC_S_UUID_LOCAL_ONLY still delivers an id, one that is guaranteed unique only on this
        // computer.
        if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) fail(10023, {errorText(status)});
        RPC_CSTR t = nullptr;
        status = UuidToStringA(&uuid, &t);
        if (status != RPC_S_OK) fail(10024, {errorText(status)});
        // Copied first so that the RPC string is freed before text, which can throw.
        std::string uuidText = reinterpret_cast<char*>(t);
        RpcStringFreeA(&t);
        text(uuidValue, uuidText);
    }

    // Element 3 is the launch command; element 4, when it ends the vector, its window option.
    void launchCommand(const std::vector<std::string>& args) {
        if (args.size() < 4) return;
        text(jvmLaunchCommandValue, args[3]);
        if (args.size() == 5) text(jvmLaunchCommandOptionValue, args[4]);
    }
    void close() { key_.reset(); }

    // Closes the key before throwing but does not undo what was written; tryJava2 therefore
    // unregisters after a failure.
    [[noreturn]] void fail(UINT id, std::initializer_list<zq::MessageArg> inserts) {
        key_.reset();
        throw CRegisterJvmException(engine_.message(id, inserts));
    }

private:
    const CRegisterJvm& engine_;
    zq::UniqueHkey key_;
};

// Asks for a "[" and a "]" at the very end. The npos test comes first, so back() is not reached on
// an empty binding.
bool bindingSyntaxOk(const std::string& binding) {
    size_t open = binding.find('[');
    if (open == std::string::npos || binding.back() != ']' || binding.size() - 1 < open) return false;
    return true;
}

// Relies on bindingSyntaxOk having passed. In "localhost[1350]" it checks positions 10 to 13,
// between the brackets.
bool bindingPortDigits(const std::string& binding) {
    size_t open = binding.find('[');
    for (size_t i = open + 1; i + 1 < binding.size(); ++i) {
        if (binding[i] < '0' || binding[i] > '9') return false;
    }
    return true;
}

}  // namespace

// Gives the name a CLSID entry that points to the moniker class. The callers do this last, so a
// first registration that fails earlier leaves no ProgID. The repeated name check passes because
// the JVM key exists by then.
void CRegisterJvm::registerJvmProgId(const std::string& name) {
    ValidateJvmName(name);
    LONG rc = writeDefault(HKEY_CLASSES_ROOT, jvmProgIdClsidPath(name).c_str(), monikerClsid);
    if (rc != ERROR_SUCCESS) fail(10013, {errorText(rc)});
}

// Expects the name, the binding and optionally a launch command with its window option. All checks
// come before JvmKeyWriter is created, so a refused binding leaves the JVM key unchanged.
void CRegisterJvm::dcom(const std::vector<std::string>& args) {
    {
        // Loaded only to see whether this system offers CreateObjrefMoniker; the registration
        // itself does not call it.
        zq::UniqueModule ole32(env_.loadLibrary("Ole32.dll"));
        if (!ole32) fail(10008, {errorText(static_cast<long>(GetLastError()))});
        if (GetProcAddress(ole32.get(), "CreateObjrefMoniker") == nullptr) fail(10009);
    }
    if (args.size() < 3) fail(10004);
    const std::string& name = args[1];
    const std::string& binding = args[2];
    ValidateJvmName(name);
    if (!bindingSyntaxOk(binding)) fail(10025);
    if (!bindingPortDigits(binding)) fail(10026);
    // The value holds at most 254 characters: a longer binding is refused, not cut.
    if (binding.size() > bindingLimit) fail(10025);
    int a, b, c, d;
    // A binding that starts with four dotted numbers is taken as an address and not looked up.
    // "localhost[1350]" matches none, so its host part is resolved.
    if (std::sscanf(binding.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) != 4) {
        WSADATA data;
        if (WSAStartup(0x0302, &data) != 0) fail(10027);
        std::string host = binding.substr(0, binding.find('['));
        bool known = gethostbyname(host.c_str()) != nullptr;
        WSACleanup();
        // An unknown host only warns, and the registration goes on.
        if (!known && env_.warn) env_.warn(message(10028), 10003);
    }
    JvmKeyWriter key(*this, name);
    key.text(bindingValue, binding);
    key.newUuid();
    if (args.size() < 4) {
        // Registering again without a command must not leave the earlier one in place.
        key.remove(jvmLaunchCommandValue);
        key.remove(jvmLaunchCommandOptionValue);
    } else {
        key.launchCommand(args);
    }
    // A native flag left from an earlier registration would make loadRecord read this JVM as
    // native or in-process and skip the binding.
    for (const char* v : {isNativeValue, java2Value, inprocValue, classpathValue, mainClassNameValue}) key.remove(v);
    key.removeProperties();
    key.close();
    registerJvmProgId(name);
}

void CRegisterJvm::native(const std::vector<std::string>& args) {
    if (args.size() < 3) fail(10004);
    const std::string& name = args[2];
    ValidateJvmName(name);
    JvmKeyWriter key(*this, name);
    key.newUuid();
    key.flag(isNativeValue, 10013);
    key.launchCommand(args);
    // loadRecord takes a native JVM with a library value for an in-process one, so inprocValue has
    // to go.
    for (const char* v : {inprocValue, java2Value, classpathValue, bindingValue}) key.remove(v);
    key.close();
    registerJvmProgId(name);
}

namespace {

// Loads the JVM library named by the text (a file, or a folder tried with each candidate)
// and returns the full path the system reports for it.
std::string checkedLibraryPath(const CRegisterJvm& engine, EngineEnvironment& env, const std::string* text) {
    auto fail = [&](UINT id, std::initializer_list<zq::MessageArg> inserts) {
        throw CRegisterJvmException(engine.message(id, inserts));
    };
    std::vector<std::string> tries;
    // Null means the argument was not given, and the bare file names are left to the system's
    // library search. An empty text is different: it is refused with 10015 just below.
    if (text == nullptr) {
        tries.assign(std::begin(libraryCandidates), std::end(libraryCandidates));
    } else {
        if (text->size() > libraryLimit) fail(10015, {});
        // Lower case lets the search for ".dll" match any spelling. A text without ".dll" is a
        // folder: "C:\Java\bin" is tried as c:\java\bin\jvm.dll first.
        std::string lib = lower(*text);
        if (!contains(lib, "\\") && !contains(lib, ".dll")) fail(10015, {});
        if (contains(lib, ".dll")) {
            tries.push_back(lib);
        } else {
            // A closing quote is dropped before the backslash and file name are added, or it would
            // end up inside the path.
            if (!lib.empty() && lib.back() == '"') lib.pop_back();
            if (lib.empty() || lib.back() != '\\') lib += '\\';
            for (const char* c : libraryCandidates) tries.push_back(lib + c);
        }
    }
    zq::UniqueModule module;
    for (const std::string& t : tries) {
        module.reset(env.loadLibrary(t.c_str()));
        if (module) break;
    }
    if (!module) fail(10017, {tries.back()});
    // The path grows with the answer instead of being cut at 260 bytes.
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(module.get(), path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) fail(10018, {});
        // A result equal to the buffer size means the path was cut, so only a smaller one is
        // accepted; the buffer goes from 260 to 520 and on.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Loading alone does not prove that the library is a JVM. The first export not found is named
    // in the message.
    for (const char* e : jvmExports) {
        if (GetProcAddress(module.get(), e) == nullptr) fail(10019, {e, path});
    }
    return path;
}

}  // namespace

// Reads the name at 3, class path at 4, library at 5, then an optional main class and the options.
// Options are checked and the library loaded before the key is opened, so a refusal there changes
// nothing in it. java2 decides how class path and options are stored.
void CRegisterJvm::inproc(const std::vector<std::string>& args, bool java2) {
    const std::string& name = args[3];
    ValidateJvmName(name);
    std::string classPath = args.size() > 4 ? args[4] : std::string();
    const std::string* library = args.size() > 5 ? &args[5] : nullptr;
    std::string mainClass;
    size_t optionsAt = 6;
    // A non-empty element 6 is the main class unless it holds "=": "Main" moves the options to 7,
    // while "-Dx=1" is itself the first option.
    if (args.size() > 6 && !args[6].empty() && !contains(args[6], "=")) {
        mainClass = args[6];
        optionsAt = 7;
    }
    std::vector<std::string> options;
    // The first empty element ends the options. The test also makes o[0] below valid.
    for (size_t i = optionsAt; i < args.size() && !args[i].empty(); ++i) {
        const std::string& o = args[i];
        if (!contains(o, "=") && o[0] != '-') fail(10016);
        options.push_back(o);
    }
    // An option that does not fit its value (with the class-path prefix) is refused, not cut.
    if (java2 && !classPath.empty() && classPath.size() + 18 > optionLimit) fail(10016);
    for (const std::string& o : options) {
        if (o.size() > optionLimit) fail(10016);
    }
    std::string path = checkedLibraryPath(*this, env_, library);

    JvmKeyWriter key(*this, name);
    key.flag(isNativeValue, 10021);
    if (java2) {
        key.flag(java2Value, 10021);
    } else {
        key.remove(java2Value);
    }
    key.text(inprocValue, path);
    // The class path is kept in one place only: here, or with java2 as an option further down.
    if (!java2 && !classPath.empty()) {
        key.text(classpathValue, classPath);
    } else {
        key.remove(classpathValue);
    }
    if (!mainClass.empty()) {
        key.text(mainClassNameValue, mainClass);
    } else {
        key.remove(mainClassNameValue);
    }
    // Options are added one by one, so those of an earlier registration have to be cleared first.
    key.removeProperties();
    zq::UniqueHkey properties;
    LONG rc = RegCreateKeyExA(key.get(), propertiesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, properties.put(),
                              nullptr);
    if (rc != ERROR_SUCCESS) key.fail(10020, {errorText(rc)});
    auto put = [&](const std::string& valueName, const std::string& data) {
        LONG status = writeText(properties.get(), valueName.c_str(), data);
        if (status != ERROR_SUCCESS) key.fail(10022, {valueName, data, errorText(status)});
    };
    int option = 0;
    // The class path and the options share this counter, so no two get the same number and the
    // class path comes first.
    auto nextOption = [&] {
        char n[32];
        std::snprintf(n, sizeof n, optionWriteFormat, option++);
        return std::string(n);
    };
    if (java2 && !classPath.empty()) put(nextOption(), "-Djava.class.path=" + classPath);
    for (const std::string& o : options) {
        if (java2) {
            // A failed option write is a failed registration, as every other step.
            if (o[0] == '-') put(nextOption(), o);
        } else {
            size_t eq = o.find('=');
            // The first "=" splits the element: "a=b=c" stores the value a with data b=c. An
            // option without one becomes a value with empty data.
            put(o.substr(0, eq), eq == std::string::npos ? std::string() : o.substr(eq + 1));
        }
    }
    properties.reset();
    key.remove(bindingValue);
    key.close();
    registerJvmProgId(name);
}

// A key that cannot be deleted is reported through env_.write and the rest are still tried, so
// returning normally does not mean that everything is gone. An unsuitable name throws before
// anything is deleted.
void CRegisterJvm::UnregisterJvm(const std::string& name) {
    ValidateJvmName(name);
    // RegDeleteKeyA refuses a key that has subkeys, so the properties go first. The result is
    // ignored because not every JVM has them.
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, propertiesKeyPath(name).c_str());
    const std::pair<HKEY, std::string> keys[] = {
        {HKEY_LOCAL_MACHINE, jvmKeyPath(name)}, {HKEY_CLASSES_ROOT, jvmProgIdClsidPath(name)}, {HKEY_CLASSES_ROOT, name}};
    for (const auto& [root, path] : keys) {
        LONG rc = RegDeleteKeyA(root, path.c_str());
        if (rc != ERROR_SUCCESS && env_.write) env_.write("RegDeleteKey of '" + path + "' failed:" + errorText(rc) + "\n");
    }
}

// Does not throw for a missing key. Without the JVM key the result is just the message, with no
// REGEDIT4 header; without the ProgID key the message follows the part already written.
std::string CRegisterJvm::ExportJvmRegScript(const std::string& name) {
    std::string jvmPath = std::string(rootPathUpper) + "\\" + name;
    zq::UniqueHkey jvm;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, jvmPath.c_str(), 0, KEY_READ, jvm.put()) != ERROR_SUCCESS) {
        return message(10030, {jvmPath});
    }
    RegScriptTexts texts{message(10001), message(10029)};
    std::string out = "REGEDIT4\n\n";
    appendRegScriptSection(jvm.get(), "HKEY_LOCAL_MACHINE\\" + jvmPath, texts, out);
    zq::UniqueHkey progId;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, progId.put()) != ERROR_SUCCESS) {
        return out + message(10030, {name});
    }
    appendRegScriptSection(progId.get(), "HKEY_CLASSES_ROOT\\" + name, texts, out);
    return out;
}

}  // namespace vmregistrar
