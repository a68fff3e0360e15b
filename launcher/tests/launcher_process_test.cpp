// The whole launcher as a process, over a stand-in JVM library that records what it is
// given: options, configuration file, runtime and JVM kind choice, the rebuilt command
// line, exit codes and the trace.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <sstream>

#include "host.h"
#include "process_runner.h"
#include "test_files.h"

namespace zq::launcher {
namespace {

using testing::ScratchFolder;
using Env = std::vector<std::pair<std::string, std::string>>;

// A build path as this program sees it (under Wine, Unix paths live on drive Z:).
std::string buildPath(std::string path) {
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') {
        std::replace(path.begin(), path.end(), '/', '\\');
        path = "Z:" + path;
    }
#endif
    return path;
}

#ifdef _WIN32
constexpr const char* kExeSuffix = ".exe";
#else
constexpr const char* kExeSuffix = "";
#endif

std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

std::string withoutCarriageReturns(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// An installed server: <root>/srv/bin/zqserver, its jar folder, and a runtime <root>/rt
// with the stand-in JVM as its client and server kinds.
class Installation {
public:
    explicit Installation(const std::string& name) : root_(name) {
        home = root_.path("srv");
        runtime = root_.path("rt");
        exe = home + host::kDirSep + "bin" + host::kDirSep + "zqserver" + kExeSuffix;
        log = root_.path("stub.log");
        std::filesystem::create_directories(home + host::kDirSep + "bin");
        std::filesystem::create_directories(home + host::kDirSep + "lib");
        std::filesystem::copy_file(buildPath(ZQ_SERVERLAUNCHER), exe);
        addKind("client");
        writeFile(host::jvmCfgFiles(runtime).back(), "-client KNOWN\n-server KNOWN\n-hotspot ALIASED_TO -client\n"
                                                     "-bad ERROR\n-old WARN\n");
    }
    void addKind(const std::string& kind, const char* library = ZQ_STUB_JVM) {
        std::string target = host::jvmLibrary(runtime, kind);
        std::filesystem::create_directories(std::filesystem::path(target).parent_path());
        std::filesystem::copy_file(buildPath(library), target, std::filesystem::copy_options::overwrite_existing);
    }
    static void writeFile(const std::string& path, const std::string& content) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    std::string bin(const std::string& file) const { return home + host::kDirSep + "bin" + host::kDirSep + file; }

    // Placeholders of the case tables: {rt} the runtime as a configuration value (its
    // backslashes escaped), {RT}, {HOME} and {ROOT} as paths, {S} and {L} the separators.
    std::string expand(std::string s) const {
        s = replaceAll(s, "{rt}", replaceAll(runtime, "\\", "\\\\"));
        s = replaceAll(s, "{RT}", runtime);
        s = replaceAll(s, "{HOME}", home);
        s = replaceAll(s, "{ROOT}", root_.path());
        s = replaceAll(s, "{S}", std::string(1, host::kDirSep));
        return replaceAll(s, "{L}", std::string(1, host::kListSep));
    }

    std::string home, runtime, exe, log;

private:
    ScratchFolder root_;
};

// Sets environment variables for the child and takes them back afterwards.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Env& env) {
        for (const auto& [name, value] : env) {
            const char* old = std::getenv(name.c_str());
            saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
            SetEnvironmentVariableA(name.c_str(), value.c_str());
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, old] : saved_) SetEnvironmentVariableA(name.c_str(), old ? old->c_str() : nullptr);
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string config;  // bin/zqserver_jvm.config; none when empty
    Env env;
    unsigned long exitCode;
    std::vector<std::string> log = {};  // in this order, among others
    std::vector<std::string> err = {};  // each somewhere in standard error
    std::vector<std::string> out = {};  // each somewhere in standard output
    std::vector<std::string> notLog = {};
    std::function<void(Installation&)> prepare = {};
};

const std::string kJar = "{HOME}{S}lib{S}zqserver.jar";
const std::string kRuntime = "java.home={rt}\n";

void runCase(const Case& c) {
    SCOPED_TRACE(c.what);
    Installation inst("process");
    if (!c.config.empty()) Installation::writeFile(inst.bin("zqserver_jvm.config"), inst.expand(c.config));
    if (c.prepare) c.prepare(inst);
    Env env = {{"STUBJVM_LOG", inst.log}, {"JAVA_HOME", ""}, {"JDK_ALTERNATE_VM", ""}, {"_JAVA_LAUNCHER_DEBUG", ""}};
    for (const auto& [k, v] : c.env) {
        auto same = std::find_if(env.begin(), env.end(), [&](const auto& kv) { return kv.first == k; });
        if (same != env.end()) same->second = inst.expand(v);
        else env.push_back({k, inst.expand(v)});
    }
    // An empty value means unset, as a Windows environment cannot hold an empty variable.
    Env set, unset;
    for (const auto& kv : env) (kv.second.empty() ? unset : set).push_back(kv);
    ScopedEnvironment scoped(set);
    std::vector<std::pair<std::string, std::optional<std::string>>> restore;
    for (const auto& [k, v] : unset) {
        const char* old = std::getenv(k.c_str());
        restore.push_back({k, old ? std::optional<std::string>(old) : std::nullopt});
        SetEnvironmentVariableA(k.c_str(), nullptr);
    }
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(inst.expand(a));
    testing::ProcessResult r = testing::runProcess(inst.exe, args, inst.expand("{ROOT}"));
    for (const auto& [k, old] : restore) SetEnvironmentVariableA(k.c_str(), old ? old->c_str() : nullptr);

    const std::string err = withoutCarriageReturns(r.err), out = withoutCarriageReturns(r.out);
    std::ifstream logFile(inst.log, std::ios::binary);
    std::stringstream logText;
    logText << logFile.rdbuf();
    const std::vector<std::string> logLines = lines(logText.str());
    EXPECT_EQ(r.exitCode, c.exitCode) << "stderr:\n" << err << "\nlog:\n" << logText.str();
    size_t at = 0;
    for (const std::string& expected : c.log) {
        const std::string want = inst.expand(expected);
        auto found = std::find(logLines.begin() + static_cast<long>(at), logLines.end(), want);
        EXPECT_NE(found, logLines.end()) << "log line missing or out of order: " << want << "\nlog:\n" << logText.str();
        if (found != logLines.end()) at = static_cast<size_t>(found - logLines.begin()) + 1;
    }
    for (const std::string& unwanted : c.notLog)
        EXPECT_EQ(std::find(logLines.begin(), logLines.end(), inst.expand(unwanted)), logLines.end()) << unwanted;
    for (const std::string& e : c.err) EXPECT_NE(err.find(inst.expand(e)), std::string::npos) << e << "\nstderr:\n" << err;
    for (const std::string& o : c.out) EXPECT_NE(out.find(inst.expand(o)), std::string::npos) << o << "\nstdout:\n" << out;
}

TEST(LauncherProcess, OptionsConfigurationAndTheRebuiltCommandLine) {
    const Case cases[] = {
        {"launcher options out, start and the rest reach main",
         {"-nohup", "start", "-Xmx512m", "foo"},
         kRuntime + "java.args=-Xmx256m \"-Dname=a b\" -Dx=1\n",
         {},
         0,
         {"create version=0x00010002 ignoreUnrecognized=0", "option -Xmx256m", "option -Dname=a b", "option -Dx=1",
          "option -Djmx.invoke.getters=true", "option -Djava.class.path=" + kJar, "new java/util/jar/JarFile " + kJar,
          "manifest attribute Main-Class", "FindClass zq/app/Main", "main zq/app/Main [start] [-Xmx512m] [foo]",
          "DetachCurrentThread", "DestroyJavaVM"}},
        {"scanning stops at the first plain argument",
         {"foo", "-nohup", "-jar", "x.jar"},
         kRuntime,
         {},
         0,
         {"main zq/app/Main [foo] [-nohup] [-jar] [x.jar]"}},
        {"-jar names another jar, the configuration file keeps the launcher's name",
         {"-jar", "other.jar", "a"},
         kRuntime + "java.args=-Dfrom=zqserver\n",
         {},
         0,
         {"option -Dfrom=zqserver", "option -Djava.class.path={HOME}{S}lib{S}other.jar",
          "new java/util/jar/JarFile {HOME}{S}lib{S}other.jar", "main zq/app/Main [a]"}},
        {"-ntservice and its event name are taken out", {"-ntservice", "Evt", "x"}, kRuntime, {}, 0,
         {"main zq/app/Main [x]"}},
        {"-config names the file",
         {"-config", "{ROOT}{S}other.config", "x"},
         "",
         {},
         0,
         {"option -Dother=1", "main zq/app/Main [x]"},
         {},
         {},
         {},
         [](Installation& i) {
             Installation::writeFile(i.expand("{ROOT}{S}other.config"), i.expand(kRuntime + "java.args=-Dother=1\n"));
         }},
        {"jvm.config when there is no zqserver_jvm.config",
         {},
         "",
         {},
         0,
         {"option -Dplain=1"},
         {},
         {},
         {},
         [](Installation& i) { Installation::writeFile(i.bin("jvm.config"), i.expand(kRuntime + "java.args=-Dplain=1\n")); }},
        {"class path expanded, getters not doubled, {default}",
         {},
         kRuntime + "java.args={default}\njava.class.path={application.home}/lib,{application.home}/classes\n",
         {},
         0,
         {"option -Djmx.invoke.getters=true",
          "option -Djava.class.path={HOME}{S}lib{L}{HOME}{S}lib{S}a.jar{L}{HOME}{S}classes{L}" + kJar},
         {},
         {},
         {"option -Djmx.invoke.getters=true -Djmx.invoke.getters=true"},
         [](Installation& i) { Installation::writeFile(i.home + host::kDirSep + "lib" + host::kDirSep + "a.jar", ""); }},
        {"kesk.jar without a start command loses its -X options",
         {"-jar", "kesk.jar"},
         kRuntime + "java.args=-Xmx1g -Dy=2\n",
         {},
         0,
         {"option -Dy=2", "option -Djmx.invoke.getters=true", "option -Djava.class.path={HOME}{S}lib{S}kesk.jar"},
         {},
         {},
         {"option -Xmx1g"}},
        {"kesk.jar with a start command keeps them",
         {"-jar", "kesk.jar", "start"},
         kRuntime + "java.args=-Xmx1g -Dy=2\n",
         {},
         0,
         {"option -Xmx1g", "option -Dy=2", "main zq/app/Main [start]"}},
        {"library path after PATH by default",
         {},
         kRuntime + "java.library.path=/opt/native\n",
         {{"PATH", "{ROOT}"}},
         0,
         {"PATH {ROOT}{L}{S}opt{S}native"}},
        {"library path first when system.path.first is false",
         {},
         kRuntime + "java.library.path=/opt/native,/opt/more\nsystem.path.first=false\n",
         {{"PATH", "{ROOT}"}},
         0,
         {"PATH {S}opt{S}native{L}{S}opt{S}more{L}{ROOT}"}},
        {"PATH that holds the library path stays",
         {},
         kRuntime + "java.library.path=/opt/native\n",
         {{"PATH", "{ROOT}{L}{S}opt{S}native"}},
         0,
         {"PATH {ROOT}{L}{S}opt{S}native"}},
        {"java.user.dir becomes the working folder", {}, kRuntime + "java.user.dir={rt}\n", {}, 0, {"cwd {RT}"}},
        {"old options in java.args are translated",
         {},
         kRuntime + "java.args=-mx512m -verbosegc -cp extra\n",
         {},
         0,
         {"option -Xmx512m", "option -verbose:gc", "option -Djava.class.path=extra"}},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(LauncherProcess, RuntimeAndJvmKinds) {
    const Case cases[] = {
        {"-config without its file", {"-config"}, kRuntime, {}, 10, {}, {"Error: -config requires <path-to-jvm-configuration-file> argument\n"}, {}},
        {"-config file missing", {"-config", "{ROOT}{S}nothing"}, kRuntime, {}, 10, {}, {"Error: config file {ROOT}{S}nothing does not exist\n"}, {}},
        {"no runtime anywhere", {}, "java.home={rt}{S}missing\n", {}, 2, {},
         {"Error: could not find JRE\nError: could not find Java 2 Runtime Environment.\n"}, {}},
        {"JAVA_HOME when the file names none", {}, "java.args=-Dx=1\n", {{"JAVA_HOME", "{RT}"}}, 0, {"option -Dx=1"}, {}, {}},
        {"no file: the built-in JVM arguments", {}, "", {{"JAVA_HOME", "{RT}"}}, 0,
         {"option -Djmx.invoke.getters=true", "option -Djava.class.path=" + kJar}, {}, {}},
        {"a runtime inside the home folder",
         {},
         "",
         {},
         0,
         {"main zq/app/Main"},
         {},
         {},
         {},
         [](Installation& i) {
             i.runtime = i.home + host::kDirSep + "jre";
             i.addKind("client");
             Installation::writeFile(host::runtimeMarker(i.runtime), "");
         }},
        {"an alias selects its kind", {}, kRuntime + "java.args=-hotspot\n", {}, 0, {"main zq/app/Main"}, {}, {}},
        {"a kind without its library", {}, kRuntime + "java.args=-J-server\n", {}, 4, {},
         {"Error: no `server' JVM at `" + std::string("{RT}") + "{S}" +
          (host::kDirSep == '\\' ? "bin" : "lib") + "{S}server{S}" + (host::kDirSep == '\\' ? "jvm.dll" : "libjvm.so") +
          "'.\n"}, {}},
        {"JDK_ALTERNATE_VM selects a kind jvm.cfg does not list", {}, kRuntime, {{"JDK_ALTERNATE_VM", "extra"}}, 0,
         {"main zq/app/Main"}, {}, {}, {}, [](Installation& i) {
             i.addKind("extra");
             std::filesystem::remove(host::jvmLibrary(i.runtime, "client"));
         }},
        {"an ERROR kind", {}, kRuntime + "java.args=-bad\n", {}, 1, {}, {"Error: bad VM not supported\n"}, {}},
        {"a WARN kind", {}, kRuntime + "java.args=-old\n", {}, 0, {"main zq/app/Main"},
         {"Warning: old VM not supported; client VM will be used\n"}, {}},
        {"no known kinds", {}, kRuntime, {}, 1, {}, {"Error: no known VMs. (check for corrupt jvm.cfg file)\n"}, {},
         {}, [](Installation& i) { Installation::writeFile(host::jvmCfgFiles(i.runtime).back(), "# nothing\n"); }},
        {"kinds from the libraries present when there is no jvm.cfg", {}, kRuntime + "java.args=-server\n", {}, 0,
         {"main zq/app/Main"}, {}, {}, {}, [](Installation& i) {
             std::filesystem::remove(host::jvmCfgFiles(i.runtime).back());
             i.addKind("server");
         }},
        {"a library that does not load", {}, kRuntime, {}, 6, {}, {"Error loading: "}, {}, {},
         [](Installation& i) { Installation::writeFile(host::jvmLibrary(i.runtime, "client"), "not a library"); }},
        {"a library without the JNI interfaces", {}, kRuntime, {}, 6, {}, {"Error: can't find JNI interfaces in: "}, {},
         {}, [](Installation& i) { i.addKind("client", ZQ_STUB_JVM_NOINIT); }},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(LauncherProcess, JvmStartAndMainClass) {
    const Case cases[] = {
        {"the JVM cannot be created", {}, kRuntime, {{"STUBJVM_CREATE", "fail"}}, 1, {},
         {"Could not create the Java virtual machine.\n"}, {}, {"DestroyJavaVM"}},
        {"a jar without a manifest", {}, kRuntime, {{"STUBJVM_MANIFEST", "none"}}, 1, {"DestroyJavaVM"},
         {"Failed to load Main-Class manifest attribute from\n" + kJar + "\n"}, {}, {"main zq/app/Main"}},
        {"a manifest without Main-Class", {}, kRuntime, {{"STUBJVM_MANIFEST", "nomain"}}, 1, {"DestroyJavaVM"},
         {"Failed to load Main-Class manifest attribute from\n" + kJar + "\n"}, {}},
        {"a main class that is not there", {}, kRuntime, {{"STUBJVM_CLASS", "missing"}}, 1,
         {"ExceptionDescribe java.lang.NoClassDefFoundError: zq/app/Main", "DestroyJavaVM"}, {}, {}},
        {"no main method", {}, kRuntime, {{"STUBJVM_MAIN", "missing"}}, 1, {"DestroyJavaVM"},
         {"No main method found in specified class.\n"}, {}},
        {"no main method, exception pending", {}, kRuntime, {{"STUBJVM_MAIN", "missing-throw"}}, 1,
         {"ExceptionDescribe java.lang.NoSuchMethodError: main", "DestroyJavaVM"}, {}, {}},
        {"main not public", {}, kRuntime, {{"STUBJVM_MAIN", "private"}}, 1, {"DestroyJavaVM"},
         {"Main method not public.\n"}, {}, {"main zq/app/Main"}},
        {"main throws", {}, kRuntime, {{"STUBJVM_MAIN", "throw"}}, 1,
         {"main zq/app/Main", "ExceptionDescribe java.lang.IllegalStateException: from main", "DestroyJavaVM"}, {}, {},
         {"DetachCurrentThread"}},
        {"the main thread does not detach", {}, kRuntime, {{"STUBJVM_DETACH", "fail"}}, 1,
         {"DetachCurrentThread", "DestroyJavaVM"}, {"Could not detach main thread.\n"}, {}},
        {"the program's own exit status", {}, kRuntime, {{"STUBJVM_EXIT", host::kDirSep == '\\' ? "70000" : "37"}},
         host::kDirSep == '\\' ? 70000ul : 37ul, {"main zq/app/Main"}, {}, {}, {"DestroyJavaVM"}},
        {"arguments as bytes of the default encoding", {"x"}, kRuntime, {}, 0, {"String from bytes x"}, {}, {}},
        {"arguments as modified UTF-8 under utf-16le", {"x"}, kRuntime, {{"STUBJVM_ENCODING", "utf-16le"}}, 0,
         {"main zq/app/Main [x]"}, {}, {}, {"String from bytes x"}},
        {"-version prints and ends", {}, kRuntime + "java.args=-version\n", {}, 0,
         {"FindClass sun/misc/Version", "version printed", "DestroyJavaVM"}, {"java version \"stub\"\n"}, {},
         {"main zq/app/Main"}},
        {"-showversion prints and goes on", {}, kRuntime + "java.args=-showversion\n", {}, 0,
         {"version printed", "main zq/app/Main"}, {}, {}},
        {"-X prints the JVM's Xusage.txt", {}, kRuntime + "java.args=-X\n", {}, 0, {}, {}, {"usage of -X options\n"},
         {"create version=0x00010002 ignoreUnrecognized=0"}, [](Installation& i) {
             std::string folder = std::filesystem::path(host::jvmLibrary(i.runtime, "client")).parent_path().string();
             Installation::writeFile(folder + host::kDirSep + "Xusage.txt", "usage of -X options\n");
         }},
        {"-X without Xusage.txt", {}, kRuntime + "java.args=-X\n", {}, 1, {}, {"Can't open "}, {}},
        {"-help prints the usage", {}, kRuntime + "java.args=-help\n", {}, 0, {}, {},
         {"Usage: zqserver" + std::string(kExeSuffix) + " [-options] class [args...]",
          "    -client\t  to select the \"client\" VM\n    -server\t  to select the \"server\" VM\n"
          "    -hotspot\t  is a synonym for the \"client\" VM  [deprecated]\n"}},
        {"-fullversion", {}, kRuntime + "java.args=-fullversion\n", {}, 0, {},
         {"zqserver" + std::string(kExeSuffix) + " full version \"1.4\"\n"}, {}},
    };
    for (const Case& c : cases) runCase(c);
}

TEST(LauncherProcess, TraceLines) {
    runCase({"the trace", {"-nohup", "a"}, kRuntime + "java.class.path=/cp\n", {{"_JAVA_LAUNCHER_DEBUG", "1"}}, 0,
             {"main zq/app/Main [a]"},
             {"Using jvm config file: {HOME}/bin/zqserver_jvm.config\n", "get_jre_path(jvm.config): {RT}\n",
              "Build arguments\n0 : {HOME}{S}bin{S}zqserver", "New arguments(",
              "jvm.cfg[1] = ->-client KNOWN<-\n", "    name: -hotspot  vmType: VM_ALIASED_TO  alias: -client\n",
              " micro seconds to parse jvm.cfg\n", "Default VM: client\n", "Using jvmtype client\n", "JVM path is {RT}",
              "JavaVM args:\n    version 0x00010002, ignoreUnrecognized is JNI_FALSE, nOptions is 2\n"
              "    option[ 0] = '-Djmx.invoke.getters=true'\n    option[ 1] = '-Djava.class.path={S}cp{L}" + kJar + "'\n",
              " micro seconds to InitializeJVM\n", "Main-Class is '" + kJar + "'\n", "Apps' argc is 1\n    argv[ 0] = 'a'\n",
              " micro seconds to load main class\n", "set console control handler\n"},
             {"----jar_main: _JAVA_LAUNCHER_DEBUG----\n", "----_JAVA_LAUNCHER_DEBUG----\n", "Expanded classpath: {S}cp\n"}});
}

#ifdef _WIN32
TEST(LauncherProcess, ServiceEventIsSetAfterMainReturned) {
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "zq_launcher_test_started");
    ASSERT_NE(event, nullptr);
    runCase({"-ntservice", {"-ntservice", "zq_launcher_test_started", "-nohup"}, kRuntime,
             {{"STUBJVM_EVENT", "zq_launcher_test_started"}}, 0, {"event at main: unset", "DestroyJavaVM"}, {}, {}});
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    CloseHandle(event);
}
#else
TEST(LauncherProcess, ConsoleSignalsAreIgnoredAfterMainReturned) {
    runCase({"-nohup", {"-nohup"}, kRuntime, {{"STUBJVM_SIGNALS", "1"}}, 0, {"survived signals", "DestroyJavaVM"}, {}, {}});
    // Without -nohup the first of them ends the process.
    runCase({"no -nohup", {}, kRuntime, {{"STUBJVM_SIGNALS", "1"}}, 128 + SIGINT, {"main zq/app/Main"}, {}, {},
             {"survived signals"}});
}
#endif

}  // namespace
}  // namespace zq::launcher
