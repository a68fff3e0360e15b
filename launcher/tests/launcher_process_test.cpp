// The whole launcher as a process, over a stand-in JVM library that records what it is
// given: options, configuration file, runtime and JVM kind choice, the rebuilt command
// line, exit codes and the trace.
#include "launcher_run.h"

namespace zq::launcher {
namespace {

using namespace testing;

// The jar used when no -jar is given: the program's name with .jar in the home's lib folder. {S}
// is the host's folder separator and {L} its list separator.
const std::string kJar = "{HOME}{S}lib{S}zqserver.jar";
// Starts most configurations, so the runtime is found through java.home before other places
// matter.
const std::string kRuntime = "java.home={rt}\n";

// Follows arguments and configuration through to what the JVM receives. In the first row the
// options from java.args come first, then the getters property and the class path, while -Xmx512m
// stands behind start and so reaches main as plain text.
TEST(LauncherProcess, OptionsConfigurationAndTheRebuiltCommandLine) {
    // The columns are description, arguments, configuration text, environment, exit code, expected
    // records, expected standard error, expected standard output, texts that must not appear, and
    // a setup step. An empty configuration text leaves the launcher without a usable
    // zqserver_jvm.config, which the -config and jvm.config rows need.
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
             // A setup step writes its file itself, so the placeholders in both the path and the
             // text have to be expanded here.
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
         {{host::kLibrarySearchVariable, "{ROOT}"}},
         0,
         {"PATH {ROOT}{L}{S}opt{S}native"}},
        {"library path first when system.path.first is false",
         {},
         kRuntime + "java.library.path=/opt/native,/opt/more\nsystem.path.first=false\n",
         {{host::kLibrarySearchVariable, "{ROOT}"}},
         0,
         {"PATH {S}opt{S}native{L}{S}opt{S}more{L}{ROOT}"}},
        {"PATH that holds the library path stays",
         {},
         kRuntime + "java.library.path=/opt/native\n",
         {{host::kLibrarySearchVariable, "{ROOT}{L}{S}opt{S}native"}},
         0,
         {"PATH {ROOT}{L}{S}opt{S}native"}},
        {"library path alone when there was none",
         {},
         kRuntime + "java.library.path=/opt/native\n",
         {{host::kLibrarySearchVariable, ""}},
         0,
         {"PATH {S}opt{S}native"}},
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

// Covers the ways to find a runtime and a JVM library in it, and how each failure ends: 10 for a
// bad -config, 2 without a runtime, 4 when the chosen kind has no library, 6 when the library does
// not load or lacks the JNI interfaces, and 1 for an ERROR kind or a list without known kinds.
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
             // Moves the runtime into the home folder. This has to come before the marker is
             // written, because the marker's path is built from the runtime folder. Neither
             // java.home nor JAVA_HOME is set in this case, so the launcher must find the folder
             // by itself.
             i.runtime = i.home + host::kDirSep + "jre";
             i.addKind("client");
             // An empty marker will do, as the launcher needs it only to recognise the runtime.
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
             // With the client library gone, falling back to the default kind would fail, so
             // reaching main proves that "extra" was loaded.
             std::filesystem::remove(host::jvmLibrary(i.runtime, "client"));
         }},
        {"an ERROR kind", {}, kRuntime + "java.args=-bad\n", {}, 1, {}, {"Error: bad VM not supported\n"}, {}},
        {"a WARN kind", {}, kRuntime + "java.args=-old\n", {}, 0, {"main zq/app/Main"},
         {"Warning: old VM not supported; client VM will be used\n"}, {}},
        {"no known kinds", {}, kRuntime, {}, 1, {}, {"Error: no known VMs. (check for corrupt jvm.cfg file)\n"}, {},
         {}, [](Installation& i) { Installation::writeFile(host::jvmCfgFiles(i.runtime).back(), "# nothing\n"); }},
        {"kinds from the libraries present when there is no jvm.cfg", {}, kRuntime + "java.args=-server\n", {}, 0,
         {"main zq/app/Main"}, {}, {}, {}, [](Installation& i) {
             // Without the list, the kinds have to come from the libraries on disk, so a server
             // library is added for -server to find.
             std::filesystem::remove(host::jvmCfgFiles(i.runtime).back());
             i.addKind("server");
         }},
        {"a library that does not load", {}, kRuntime, {}, 6, {}, {"Error loading: "}, {}, {},
         [](Installation& i) { Installation::writeFile(host::jvmLibrary(i.runtime, "client"), "not a library"); }},
        {"a library without the JNI interfaces", {}, kRuntime, {}, 6, {}, {"Error: can't find JNI interfaces in: "}, {},
         {}, [](Installation& i) { i.addKind("client", ZQ_STUB_JVM_NOINIT); }},
    };
    // Each case names its own expected exit code, so successes and failures share one loop.
    for (const Case& c : cases) runCase(c);
}

// A runtime registered the way a Java installer registers one, taken away afterwards.
class JreRegistration {
public:
    static constexpr const char* kKey = "Software\\JavaSoft\\Java Runtime Environment";
    // Writes the two levels a lookup needs: CurrentVersion in the main key, then a subkey of that
    // name with MicroVersion and JavaHome. The type applies to JavaHome alone, which lets a case
    // register a home of the wrong type while the rest stays valid.
    JreRegistration(const std::string& version, const std::string& javaHome, DWORD type = REG_SZ) {
        set(kKey, "CurrentVersion", version, REG_SZ);
        // For version 1.8 this is the main key's path followed by \1.8.
        const std::string release = std::string(kKey) + "\\" + version;
        set(release, "MicroVersion", "0", REG_SZ);
        set(release, "JavaHome", javaHome, type);
    }
    // Deletes the JavaSoft key of the whole machine with everything below it, not just the values
    // set above.
    ~JreRegistration() { RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\JavaSoft"); }

private:
    // Creates the key when it is missing and opens it otherwise, so the two calls for the release
    // share one subkey. It returns void because ASSERT_EQ needs that; a failed assertion leaves
    // this function but not the constructor that called it.
    static void set(const std::string& path, const char* name, const std::string& value, DWORD type) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        // The size counts the terminating zero, which belongs to the stored data of a registry
        // string.
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }
};

// Leaves java.home and JAVA_HOME unset, so the registry is what can supply the runtime. A
// registration of the wrong version, type or length must count as no runtime at all and end with
// 2.
TEST(LauncherProcess, RuntimeFromTheRegistry) {
    // Declared outside the setup steps because the entries must still be there while the launcher
    // runs, after the step itself has returned.
    std::optional<JreRegistration> registration;
    auto registered = [&](std::string version, DWORD type = REG_SZ, bool tooLong = false) {
        // The returned step runs after this call has ended, so the version, type and flag are
        // copied; the registration is held by reference and outlives the table.
        return [&registration, version, type, tooLong](Installation& i) {
            // A copy, so lengthening the registered path leaves the installation's own runtime
            // path alone.
            std::string home = i.runtime;
            if (tooLong) {
                // A path past the 260-byte buffer, that still names the runtime.
                while (home.size() <= MAX_PATH) home += std::string(1, host::kDirSep) + ".";
            }
            registration.emplace(version, home, type);
        };
    };
    // The trace line in the first row joins the key's name 1.8 and the MicroVersion 0 to 1.8.0.
    const Case cases[] = {
        {"the registered current version", {"x"}, "", {{"_JAVA_LAUNCHER_DEBUG", "1"}}, 0, {"main zq/app/Main [x]"},
         {"Version major.minor.micro = 1.8.0\n"}, {}, {}, registered("1.8")},
        {"a version before 1.3", {}, "", {}, 2, {}, {"Error: could not find JRE\n"}, {}, {}, registered("1.2")},
        {"JavaHome of another type", {}, "", {}, 2, {}, {"Error: could not find JRE\n"}, {}, {},
         registered("1.8", REG_EXPAND_SZ)},
        {"JavaHome too long for its buffer", {}, "", {}, 2, {}, {"Error: could not find JRE\n"}, {}, {},
         registered("1.8", REG_SZ, true)},
    };
    for (const Case& c : cases) {
        runCase(c);
        // Takes the entries away before the next case registers its own, so no case can succeed on
        // an earlier one's runtime.
        registration.reset();
    }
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
        {"no main method, as a JVM says it", {}, kRuntime, {{"STUBJVM_MAIN", "missing-throw"}}, 1, {"DestroyJavaVM"},
         {"No main method found in specified class.\n"}, {}, {"ExceptionDescribe java.lang.NoSuchMethodError: main"}},
        {"another exception from the method lookup", {}, kRuntime, {{"STUBJVM_MAIN", "initializer-throws"}}, 1,
         {"ExceptionDescribe java.lang.ExceptionInInitializerError: static block", "DestroyJavaVM"}, {}, {}},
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
             // Xusage.txt is looked for beside the JVM library of the chosen kind, so the folder
             // is taken from the client library's path.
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

// With the trace on, most lines go to standard error and three of the expected ones to standard
// output, so the two lists must not be mixed.
TEST(LauncherProcess, TraceLines) {
    // The configuration has no java.args, so the JVM gets exactly two options: the getters
    // property and the class path, where /cp stands ahead of the launcher's jar. -nohup is taken
    // out first, which leaves the program an argument count of 1.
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
// Only a Windows drive's root holds a program whose folder has no parent.
TEST(LauncherProcess, NoHomeFolderAtTheRootOfADrive) {
    // The process number in the name keeps test runs at the same time from using one file in the
    // drive's root.
    const std::string exe = "C:\\zq_launcher_" + std::to_string(GetCurrentProcessId()) + ".exe";
    std::filesystem::copy_file(buildPath(ZQ_SERVERLAUNCHER), exe, std::filesystem::copy_options::overwrite_existing);
    // Gives the process a folder for its captured output, since the program itself is not in a
    // test installation.
    ScratchFolder capture("nohome");
    ProcessResult r = runProcess(exe, {}, capture.path());
    // Done after the run has returned its result, because Windows does not delete the file of a
    // running program, and before the checks so that nothing stays in the root.
    std::filesystem::remove(exe);
    EXPECT_EQ(r.exitCode, 2ul);
    // The C run-time writes line ends as CR LF in text mode, so the carriage returns are taken out
    // before comparing.
    EXPECT_EQ(withoutCarriageReturns(r.err), "Error: could not find application home.\n");
}

TEST(LauncherProcess, ServiceEventIsSetAfterMainReturned) {
    // Manual reset and initially unset, so the event stays set until it is looked at. The test
    // creates it first and keeps its handle open, which keeps the event alive after the launcher
    // has ended.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, "zq_launcher_test_started");
    // Stops the test here, as without the event neither the launcher nor the wait below would have
    // anything to work on.
    ASSERT_NE(event, nullptr);
    runCase({"-ntservice", {"-ntservice", "zq_launcher_test_started", "-nohup"}, kRuntime,
             {{"STUBJVM_EVENT", "zq_launcher_test_started"}}, 0, {"event at main: unset", "DestroyJavaVM"}, {}, {}});
    // A timeout of zero only asks for the state and does not wait for it.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    CloseHandle(event);
}
#else
TEST(LauncherProcess, ConsoleSignalsAreIgnoredAfterMainReturned) {
    // With -nohup the process must live through the signals sent after main and go on to destroy
    // the JVM. The case below expects main to run and then an exit code of 128 plus the signal's
    // number, which for SIGINT, 2, is 130.
    runCase({"-nohup", {"-nohup"}, kRuntime, {{"STUBJVM_SIGNALS", "1"}}, 0, {"survived signals", "DestroyJavaVM"}, {}, {}});
    // Without -nohup the first of them ends the process.
    runCase({"no -nohup", {}, kRuntime, {{"STUBJVM_SIGNALS", "1"}}, 128 + SIGINT, {"main zq/app/Main"}, {}, {},
             {"survived signals"}});
}
#endif

}  // namespace
}  // namespace zq::launcher
