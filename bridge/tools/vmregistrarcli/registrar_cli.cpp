#include <winsock2.h>

#include "registrar_cli.h"

#include <rpc.h>
#include <zq/ascii.h>
#include <zq/bridge_registry.h>
#include <zq/console.h>
#include <zq/crt_error_text.h>
#include <zq/messages.h>
#include <zq/module.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

namespace vmregistrarcli {

namespace {

using namespace zq::bridge;

// Message numbers of the language library.
enum Text : UINT {
    BadName = 10000,
    BridgeNotLoaded = 10001,
    BridgeNotRegistered = 10002,
    Ole32NotLoaded = 10003,
    NoObjrefMoniker = 10004,  // to 10007
    RootNotOpenedForAll = 10008,
    ListFailed = 10011,
    KeyNotDeleted = 10012,
    ValueNotWritten = 10013,
    AlreadyRegistered = 10014,
    BadInprocArgument = 10016,
    NoJvmLibrary = 10017,
    NoJvmLibraryPath = 10018,
    MissingJvmExport = 10019,
    KeyNotCreated = 10020,
    FlagNotWritten = 10021,
    OptionNotWritten = 10022,
    NoGuid = 10023,
    GuidNotText = 10024,
    BadBinding = 10025,
    NoSockets = 10026,
    UnknownHost = 10027,
    UsageFirst = 10028,
    UsageLast = 10048,
};

constexpr char versionText[] = "64.00";
constexpr size_t textLimit = 4095;      // texts are built in 4096-byte buffers
constexpr size_t jvmTextLimit = 260;    // the text of "jvm=" is copied into 261 bytes

// Ends the run with an exit code (the tool's actions end where they fail).
struct Finish {
    int code;
};

bool sameSwitch(const std::string& arg, const char* name) { return zq::equalsNoCase(arg, name); }

// The C runtime's text for a number, also when the number is a Windows code.
std::string errorText(long code) { return zq::crtErrorText(code); }

// "-Dx=a=b" gives "a=b". Without "=" the result is empty, the same as for an empty value, so
// callers that care test for the "=" themselves.
std::string afterFirstEquals(const std::string& arg) {
    size_t at = arg.find('=');
    return at == std::string::npos ? std::string() : arg.substr(at + 1);
}

// FormatMessage ends lines with CR LF; standard output adds its own line ends.
std::string withPlainLineEnds(std::string text) {
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
    return text;
}

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

class Cli {
public:
    Cli(const std::vector<std::string>& args, Environment& env) : args_(args), env_(env) {}

    int run() {
        try {
            // The bridge goes first, so a failure there ends even help and /list with code 1. An
            // action that returns normally gives 0, even if it has printed messages about keys it
            // could not delete.
            registerBridgeServer();
            dispatch();
            return 0;
        } catch (const Finish& finish) {
            return finish.code;
        }
    }

private:
    size_t count() const { return args_.size() - 1; }  // arguments after the program name
    const std::string& arg(size_t i) const { return args_[i]; }

    void say(UINT id, std::initializer_list<zq::MessageArg> inserts = {}) {
        env_.write(withPlainLineEnds(zq::formatText(env_.texts, id, inserts)));
    }
    [[noreturn]] void finish(int code) { throw Finish{code}; }

    // BraxMk registers itself before every command.
    void registerBridgeServer() {
        zq::UniqueModule bridge(env_.loadLibrary("BraxMk.dll"));
        if (!bridge) {
            say(BridgeNotLoaded, {errorText(static_cast<long>(GetLastError()))});
            finish(1);
        }
        auto registerServer = zq::procAddress<HRESULT(STDAPICALLTYPE*)()>(bridge.get(), "DllRegisterServer");
        HRESULT hr = registerServer != nullptr ? registerServer() : HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
        // Success codes other than S_OK, such as S_FALSE, count as failures here.
        if (hr != S_OK) {
            say(BridgeNotRegistered, {errorText(hr)});
            finish(1);
        }
    }

    // The actions are tied to argument counts; a known switch with a wrong count matches none of
    // them and, through isTableSwitch(), ends in usage(). "/native /inproc" alone, for example,
    // has 2 arguments: the in-process test wants 3, the native one refuses /inproc, and the last
    // test refuses /native.
    void dispatch() {
        if (count() == 0) return usage();
        const std::string& first = arg(1);
        if (sameSwitch(first, "/?") || sameSwitch(first, "/h") || sameSwitch(first, "/help")) return usage();
        if (sameSwitch(first, "/list") && count() == 1) return list();
        if (sameSwitch(first, "/unregister") && count() == 2) return unregister(arg(2));
        if ((sameSwitch(first, "/unregisterAll") || sameSwitch(first, "/unregAll")) && count() == 1) {
            return unregisterAll();
        }
        if (sameSwitch(first, "/native") && count() >= 3 && sameSwitch(arg(2), "/inproc")) return inprocRegistration();
        if (sameSwitch(first, "/native") && count() >= 2 && !sameSwitch(arg(2), "/inproc")) {
            return nativeRegistration();
        }
        if (!isTableSwitch(first) && count() >= 2 && count() <= 4) return dcomRegistration();
        usage();
    }

    // Must name every switch that dispatch() knows. One missing here would, with a wrong count, be
    // taken for the name of a JVM.
    static bool isTableSwitch(const std::string& a) {
        for (const char* s : {"/?", "/h", "/help", "/list", "/unregister", "/unregisterAll", "/unregAll", "/native"}) {
            if (sameSwitch(a, s)) return true;
        }
        return false;
    }

    void usage() {
        std::string text = zq::formatText(env_.texts, UsageFirst, {versionText});
        for (UINT id = UsageFirst + 1; id <= UsageLast; ++id) text += zq::formatText(env_.texts, id, {});
        env_.write(withPlainLineEnds(text));
    }

    // Name rule: refused names end the run (exit 0) with nothing written.
    void validateJvmName(const std::string& name) {
        if (isValidJvmName(name.c_str())) return;
        say(BadName, {name});
        finish(0);
    }

    // A key of that name directly under HKEY_CLASSES_ROOT is enough, so a JVM cannot take over a
    // name that is already some other program's ProgID.
    bool isKnownName(const std::string& name) {
        zq::UniqueHkey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, jvmKeyPath(name).c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS) {
            return true;
        }
        return RegOpenKeyExA(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, key.put()) == ERROR_SUCCESS;
    }

    void ensureJvmNotRegistered(const std::string& name) {
        if (!isKnownName(name)) return;
        say(AlreadyRegistered, {name});
        finish(0);
    }

    // Every registry failure of a registration ends the run with the system code.
    [[noreturn]] void failed(UINT id, LONG code, std::initializer_list<zq::MessageArg> inserts) {
        say(id, inserts);
        finish(static_cast<int>(code));
    }

    // RegCreateKeyExA opens an existing key without complaint, so callers must have run
    // ensureJvmNotRegistered() before; otherwise the old registration would be overwritten value
    // by value.
    zq::UniqueHkey createJvmKey(const std::string& name) {
        zq::UniqueHkey key;
        LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, jvmKeyPath(name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, key.put(), nullptr);
        if (rc != ERROR_SUCCESS) failed(KeyNotCreated, rc, {errorText(rc)});
        return key;
    }

    void write(HKEY key, const char* name, const std::string& text) {
        LONG rc = writeText(key, name, text);
        if (rc != ERROR_SUCCESS) failed(ValueNotWritten, rc, {errorText(rc)});
    }

    void writeNewUuid(HKEY key) {
        UUID uuid;
        RPC_STATUS status = UuidCreate(&uuid);
        // RPC_S_UUID_LOCAL_ONLY still delivers an identifier, unique on this computer only, and is
        // accepted.
        if (status != RPC_S_OK && status != RPC_S_UUID_LOCAL_ONLY) failed(NoGuid, status, {errorText(status)});
        RPC_CSTR text = nullptr;
        status = UuidToStringA(&uuid, &text);
        if (status != RPC_S_OK) failed(GuidNotText, status, {errorText(status)});
        std::string uuidText = reinterpret_cast<char*>(text);
        // Freed before write(), which may throw; the copy in uuidText goes on.
        RpcStringFreeA(&text);
        write(key, uuidValue, uuidText);
    }

    // The launch command is the argument at `at`; the window option the one after it,
    // when that one ends the command line.
    void writeLaunchCommand(HKEY key, size_t at) {
        // With at = 3: 3 arguments write the command alone, 4 write the command and the option, 5
        // or more write the command without an option.
        if (count() < at) return;
        write(key, jvmLaunchCommandValue, arg(at));
        if (count() == at + 1) write(key, jvmLaunchCommandOptionValue, arg(at + 1));
    }

    // Each registration calls this last, so one that fails earlier leaves no ProgID behind. The
    // CLSID below the name leads to the moniker's class, the same one for all JVMs.
    void registerJvmProgId(const std::string& name) {
        LONG rc = writeDefault(HKEY_CLASSES_ROOT, jvmProgIdClsidPath(name).c_str(), monikerClsid);
        if (rc != ERROR_SUCCESS) failed(ValueNotWritten, rc, {errorText(rc)});
    }

    void checkObjrefMonikerSupport() {
        zq::UniqueModule ole32(env_.loadLibrary("Ole32.dll"));
        if (!ole32) {
            say(Ole32NotLoaded, {errorText(static_cast<long>(GetLastError()))});
            return;
        }
        if (GetProcAddress(ole32.get(), "CreateObjrefMoniker") == nullptr) {
            for (UINT id = NoObjrefMoniker; id <= NoObjrefMoniker + 3; ++id) say(id);
        }
    }

    // host "[" digits "]", the "]" ending the text.
    static bool bindingSyntaxOk(const std::string& binding) {
        size_t open = binding.find('[');
        // A "[" was found, so binding is not empty and back() may be called. In "host[1099]" open
        // is 4 and the loop below checks positions 5 to 8.
        if (open == std::string::npos || binding.size() > textLimit || binding.back() != ']' ||
            binding.size() - 1 < open + 1) {
            return false;
        }
        for (size_t i = open + 1; i + 1 < binding.size(); ++i) {
            if (binding[i] < '0' || binding[i] > '9') return false;
        }
        return true;
    }

    void checkHost(const std::string& binding) {
        int a, b, c, d;
        // Four numbers with dots are taken for an address and need no lookup; the text from the
        // "[" on plays no part in the match.
        if (std::sscanf(binding.c_str(), "%d.%d.%d.%d", &a, &b, &c, &d) == 4) return;
        WSADATA data;
        if (WSAStartup(0x0302, &data) != 0) {
            say(NoSockets);
            finish(0);
        }
        std::string host = binding.substr(0, binding.find('['));
        bool known = gethostbyname(host.c_str()) != nullptr;
        WSACleanup();
        if (!known) {
            say(UnknownHost, {host});
            finish(0);
        }
    }

    // Everything that can refuse the arguments comes before createJvmKey(), so a refusal leaves no
    // JVM key behind. The lookup of the host, which may need the network, waits until the syntax
    // has been checked.
    void dcomRegistration() {
        const std::string& name = arg(1);
        const std::string& binding = arg(2);
        checkObjrefMonikerSupport();
        validateJvmName(name);
        if (!bindingSyntaxOk(binding)) {
            say(BadBinding);
            finish(0);
        }
        checkHost(binding);
        ensureJvmNotRegistered(name);
        zq::UniqueHkey key = createJvmKey(name);
        write(key.get(), bindingValue, binding);
        writeNewUuid(key.get());
        writeLaunchCommand(key.get(), 3);
        key.reset();
        registerJvmProgId(name);
    }

    // Like dcomRegistration(), but with a flag instead of a binding. /native is argument 1 and the
    // name argument 2, so the launch command stands at 3 here too.
    void nativeRegistration() {
        const std::string& name = arg(2);
        validateJvmName(name);
        ensureJvmNotRegistered(name);
        zq::UniqueHkey key = createJvmKey(name);
        writeNewUuid(key.get());
        LONG rc = writeFlag(key.get(), isNativeValue);
        if (rc != ERROR_SUCCESS) failed(ValueNotWritten, rc, {errorText(rc)});
        writeLaunchCommand(key.get(), 3);
        key.reset();
        registerJvmProgId(name);
    }

    void inprocRegistration() {
        // "/native /inproc jvm1" has the name at 3, "/native /inproc /java2 jvm1" at 4.
        size_t nameAt = count() >= 3 && sameSwitch(arg(3), "/java2") ? 4 : 3;
        // Reached when /java2 ends the command line: 3 arguments, but the name would be the
        // fourth.
        if (count() < nameAt) {
            say(BadName, {""});
            finish(0);
        }
        const std::string& name = arg(nameAt);
        validateJvmName(name);
        ensureJvmNotRegistered(name);
        // Every argument is checked before anything is written.
        for (size_t i = nameAt + 1; i <= count(); ++i) {
            const std::string& a = arg(i);
            bool shaped = contains(a, "=") || (!a.empty() && a[0] == '-');
            bool fits = a.size() <= textLimit && !(contains(a, "jvm=") && afterFirstEquals(a).size() > jvmTextLimit);
            if (!shaped || !fits) {
                say(BadInprocArgument, {static_cast<int>(i), a});
                finish(0);
            }
        }
        zq::UniqueHkey key = createJvmKey(name);
        // Both flags are written with or without /java2; the switch only moves the place of the
        // name.
        for (const char* flag : {isNativeValue, java2Value}) {
            LONG rc = writeFlag(key.get(), flag);
            if (rc != ERROR_SUCCESS) failed(FlagNotWritten, rc, {flag, errorText(rc)});
        }
        zq::UniqueHkey properties;
        LONG rc = RegCreateKeyExA(key.get(), propertiesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, properties.put(),
                                  nullptr);
        if (rc != ERROR_SUCCESS) failed(KeyNotCreated, rc, {errorText(rc)});

        int option = 0;
        bool jvmGiven = false;
        auto writeOption = [&](HKEY target, const std::string& valueName, const std::string& data, bool reported) {
            LONG status = writeText(target, valueName.c_str(), data);
            if (status != ERROR_SUCCESS && reported) failed(OptionNotWritten, status, {valueName, data, errorText(status)});
        };
        // One counter numbers the options in command-line order: "classpath=a.jar pathext=C:\x
        // -Xmx64m" gives option 0 for the class path, 1 for the library path and 2 for -Xmx64m.
        auto nextOptionName = [&] {
            char valueName[32];
            std::snprintf(valueName, sizeof valueName, optionWriteFormat, option++);
            return std::string(valueName);
        };
        for (size_t i = nameAt + 1; i <= count(); ++i) {
            const std::string& a = arg(i);
            std::string value = afterFirstEquals(a);
            if (contains(a, "classpath=") && !value.empty()) {
                writeOption(properties.get(), nextOptionName(), "-Djava.class.path=" + value, true);
            }
            if (contains(a, "pathext=") && !value.empty()) {
                // The value goes both into the JVM key, where listLine() reads it, and into the
                // options.
                writeOption(key.get(), pathextValue, value, true);
                writeOption(properties.get(), nextOptionName(), "-Djava.library.path=" + value, true);
            } else if (contains(a, "jvm=")) {
                // An empty value is allowed here and means the default search. resolveJvmLibrary()
                // ends the run if no library fits, so the value is written only for one that
                // loaded and has the exports.
                write(key.get(), inprocValue, resolveJvmLibrary(value));
                jvmGiven = true;
            } else if (contains(a, "main=") && !value.empty()) {
                write(key.get(), mainClassNameValue, value);
            } else if (!a.empty() && a[0] == '-') {
                writeOption(properties.get(), nextOptionName(), a, false);
            }
        }
        properties.reset();
        if (!jvmGiven) write(key.get(), inprocValue, resolveJvmLibrary(""));
        key.reset();
        registerJvmProgId(name);
    }

    // The JVM library named by text: a file when it names a ".dll", else a folder prefix
    // (empty: the system's search) for jvm.dll, javai.dll, msjava.dll in this order.
    std::string resolveJvmLibrary(const std::string& text) {
        std::vector<std::string> tried;
        if (contains(text, ".dll")) {
            tried.push_back(text);
        } else {
            // The text is put in front as it is, so a folder needs its closing backslash:
            // "C:\jre\bin\" gives "C:\jre\bin\jvm.dll".
            for (const char* file : {"jvm.dll", "javai.dll", "msjava.dll"}) tried.push_back(text + file);
        }
        zq::UniqueModule library;
        for (const std::string& path : tried) {
            library.reset(env_.loadLibrary(path.c_str()));
            if (library) break;
        }
        // These failures leave the JVM key half written: the run reports them as failures.
        if (!library) failed(NoJvmLibrary, ERROR_MOD_NOT_FOUND, {tried.back()});
        char path[MAX_PATH] = {};
        DWORD length = GetModuleFileNameA(library.get(), path, sizeof path);
        // A length equal to the buffer size means that the path was cut off.
        if (length == 0 || length >= sizeof path) {
            DWORD code = GetLastError();
            // A last error of 0 is replaced, as it would end the run with the code for success.
            failed(NoJvmLibraryPath, code != 0 ? static_cast<LONG>(code) : ERROR_INSUFFICIENT_BUFFER, {});
        }
        for (const char* exportName : {"JNI_GetCreatedJavaVMs", "JNI_GetDefaultJavaVMInitArgs"}) {
            if (GetProcAddress(library.get(), exportName) == nullptr) {
                failed(MissingJvmExport, ERROR_PROC_NOT_FOUND, {exportName, std::string(path)});
            }
        }
        // The loaded module's own path is returned, so the registry gets a full path even when
        // text was empty and the system's search found the file.
        return path;
    }

    bool deleteKey(HKEY root, const std::string& path, bool reported) {
        // RegDeleteKeyA refuses a key that has subkeys, so callers must delete from the innermost
        // key outwards.
        LONG rc = RegDeleteKeyA(root, path.c_str());
        if (rc != ERROR_SUCCESS && reported) say(KeyNotDeleted, {path, errorText(rc)});
        return rc == ERROR_SUCCESS;
    }

    void unregisterOne(const std::string& name) {
        // The name becomes part of key paths, so it is checked before any deletion. A refused name
        // ends the whole run, also from unregisterAll().
        validateJvmName(name);
        env_.write("Unregistering " + name + "...\n");
        // Only in-process registrations create this key, so its absence is not reported. It goes
        // first, as the JVM key cannot be deleted while it exists.
        deleteKey(HKEY_LOCAL_MACHINE, propertiesKeyPath(name), false);
        deleteKey(HKEY_LOCAL_MACHINE, jvmKeyPath(name), true);
        deleteKey(HKEY_CLASSES_ROOT, jvmProgIdClsidPath(name), true);
        deleteKey(HKEY_CLASSES_ROOT, name, true);
    }

    void unregister(const std::string& name) { unregisterOne(name); }

    void unregisterAll() {
        zq::UniqueHkey root;
        LONG last = RegOpenKeyExA(HKEY_LOCAL_MACHINE, rootPath, 0, KEY_ALL_ACCESS, root.put());
        if (last != ERROR_SUCCESS) {
            say(RootNotOpenedForAll, {errorText(last)});
        } else {
            // The names are collected before the first deletion, since removing keys shifts the
            // indices of an enumeration. last receives the code that ended it.
            std::vector<std::string> names = jvmNames(root.get(), 256, &last);
            root.reset();
            for (const std::string& name : names) unregisterOne(name);
        }
        // ERROR_NO_MORE_ITEMS is the regular end. Any other code is printed in hexadecimal, also
        // the one from a root that did not open: access denied gives "hResult: 5".
        if (last != ERROR_NO_MORE_ITEMS) {
            char line[64];
            std::snprintf(line, sizeof line, "hResult: %x\n", static_cast<unsigned>(last));
            env_.write(line);
        }
    }

    void list() {
        zq::UniqueHkey root;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, rootPath, 0, KEY_ALL_ACCESS, root.put()) != ERROR_SUCCESS) {
            say(ListFailed);
            return;
        }
        env_.write("\nRegistered JVMs:\n");
        env_.write("----------------\n");
        for (const std::string& name : jvmNames(root.get(), valueBufferSize)) {
            zq::UniqueHkey jvm;
            if (RegOpenKeyExA(root.get(), name.c_str(), 0, KEY_READ, jvm.put()) != ERROR_SUCCESS) {
                say(ListFailed);
                return;
            }
            env_.write(listLine(name, jvm.get()));
        }
    }

    // The command line that registers the JVM, as far as the key shows it.
    static std::string listLine(const std::string& name, HKEY jvm) {
        std::string binding = readValue(jvm, bindingValue).text;
        ReadResult command = readValue(jvm, jvmLaunchCommandValue);
        // An option means nothing without its command, so it is not read then.
        std::string option = command.ok() ? readValue(jvm, jvmLaunchCommandOptionValue).text : std::string();
        bool isNative = readFlag(jvm, isNativeValue);
        std::string inproc = readValue(jvm, inprocValue).text;
        std::string classpath = readValue(jvm, classpathValue).text;
        std::string pathext = readValue(jvm, pathextValue).text;
        std::string mainClass = readValue(jvm, mainClassNameValue).text;

        std::string line;
        if (isNative && !inproc.empty()) {
            line = "/native /inproc " + name;
            if (!classpath.empty()) line += " classpath=\"" + classpath + "\"";
            line += " jvm=\"" + inproc + "\"";
            if (!pathext.empty()) line += " pathext=\"" + pathext + "\"";
            if (!mainClass.empty()) line += " main=\"" + mainClass + "\"";
            zq::UniqueHkey properties;
            if (RegOpenKeyExA(jvm, propertiesKey, 0, KEY_READ, properties.put()) == ERROR_SUCCESS) {
                for (DWORD i = 0;; ++i) {
                    char valueName[256] = {};
                    // RegEnumValueA overwrites both sizes, so they are set again for each value.
                    DWORD nameLength = sizeof valueName;
                    char data[valueBufferSize] = {};
                    // One byte stays zero, because registry text need not be stored with its
                    // terminating zero.
                    DWORD size = sizeof data - 1;
                    if (RegEnumValueA(properties.get(), i, valueName, &nameLength, nullptr, nullptr,
                                      reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS) {
                        break;
                    }
                    line += std::string(" ") + valueName + "=" + data;
                }
            }
            return line + "\n\n";
        }
        line = isNative ? "/native " + name : name + " " + binding;
        // With command "run.bat" and option "1" the line becomes: jvm1 host[1099] "run.bat" 1.
        if (!command.text.empty()) line += " \"" + command.text + "\" " + option;
        return line + "\n\n";
    }

    const std::vector<std::string>& args_;
    Environment& env_;
};

}  // namespace

Environment standardEnvironment(HMODULE texts) {
    Environment env;
    env.texts = texts;
    env.write = zq::writeStandardOutput;
    env.loadLibrary = [](const char* name) { return LoadLibraryA(name); };
    return env;
}

int run(const std::vector<std::string>& args, Environment& env) { return Cli(args, env).run(); }

}  // namespace vmregistrarcli
