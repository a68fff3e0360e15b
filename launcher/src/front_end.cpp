/*
 * Turns the process's own command line and a JVM configuration file into the argument vector that
 * LauncherMain runs. jar_main drives the work in a fixed order: it strips the launcher's options,
 * derives the home folder from the executable's path, loads the property file, settles the runtime
 * folder and rebuilds the arguments around a jar under lib. Lookups draw on two tables, the file's
 * and a small built-in one filled on the way. The single LauncherState carries the home folder,
 * the configured runtime and the option flags to later stages; home and configuredRuntime must be
 * set before get_jre_path is called, because it reads both.
 */
#include "front_end.h"

#include <algorithm>

#include "host.h"
#include "java_launcher.h"
#include "launcher_state.h"
#include "property_table.h"
#include "text.h"
#include "trace.h"

namespace zq::launcher {

namespace {

// Serves as the default for java.args and as the text jar_main appends when the file's own
// java.args lacks it.
constexpr const char* kGettersOption = "-Djmx.invoke.getters=true";

// The separator test looks at the text built so far, so an empty first part would leave no
// separator behind. ExpandClassPath, the one caller, drops empty entries beforehand.
std::string joinList(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out.push_back(host::kListSep);
        out += p;
    }
    return out;
}

// Keeps empty parts: with ";" as separator "a;;b" gives "a", "" and "b", and an empty text gives
// one empty part. Callers must skip what they cannot use.
std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(host::kListSep, start);
        // For the last part end is npos; the length npos - start is then larger than what is left,
        // and substr cuts it to the end of the text.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

// The file uses "," between entries and "/" in paths; the host wants its own separators.
std::string hostPathList(std::string text) {
    // On Windows "lib/a.jar,lib/b.jar" becomes "lib\a.jar;lib\b.jar"; on Linux only the comma
    // changes, to a colon.
    for (char& c : text) {
        if (c == ',') c = host::kListSep;
        else if (c == '/') c = host::kDirSep;
    }
    return text;
}

// Result of the launcher's own option scan.
struct Options {
    std::vector<std::string> kept;  // the argument vector without the launcher's options
    // Set only after the file proved readable; when absent, jar_main picks a default under the
    // home folder.
    std::optional<std::string> configFile;
    std::optional<std::string> jarName;
};

// Scans from the second argument; returns an exit code when the scan ends the run.
std::optional<int> scanOptions(int argc, char** argv, Options& options, LauncherState& state) {
    options.kept.assign(argv, argv + argc);
    // Arguments are marked during the scan and dropped afterwards, so i keeps matching argv and an
    // option goes together with its value.
    std::vector<bool> removed(argc, false);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasNext = i + 1 < argc;
        if (arg == "-config") {
            if (!hasNext) {
                report("Error: -config requires <path-to-jvm-configuration-file> argument\n");
                return 10;
            }
            const std::string path = argv[i + 1];
            // A file named by the user must be readable or the run ends with 10. For the default
            // files jar_main uses the same test merely to choose between two names.
            switch (host::readAccess(path)) {
                case host::Access::Readable: break;
                case host::Access::Denied:
                    report("Error: config file %s does not have read access\n", path.c_str());
                    return 10;
                case host::Access::Missing:
                    report("Error: config file %s does not exist\n", path.c_str());
                    return 10;
            }
            options.configFile = path;
            removed[i] = removed[i + 1] = true;
            ++i;
        } else if (arg == "-autorestart" || arg == "-nohup") {
            // Only noted here; SignalServiceStarted installs the handler once the Java main has
            // returned.
            state.ignoreConsoleEvents = true;
            removed[i] = true;
        } else if (arg == "-start" || arg == "start" || arg == "-restart" || arg == "restart") {
            // The word stays in the vector, so BuildLauncherArguments places it behind the jar,
            // where it reaches the Java program. A bare "start" does not end the scan, because
            // this branch is tested before the one for words without a dash.
            state.startCommand = true;
            trace("\n-start command recognized - JVM args will be used\n");
        } else if (arg == "-ntservice") {
            removed[i] = true;
            // As the last argument the option is dropped and sets neither the event nor
            // startCommand.
            if (!hasNext) break;
            state.serviceEvent = argv[i + 1];
            state.startCommand = true;
            removed[++i] = true;
        } else if (arg == "-jar") {
            removed[i] = true;
            if (!hasNext) break;
            options.jarName = argv[i + 1];
            trace("\n-jar command recognized - jar is %s\n", argv[i + 1]);
            removed[++i] = true;
        } else if (!startsWith(arg, "-")) {
            // The first plain word ends the scan, so in "foo -jar x.jar" all three words are kept
            // for the Java program. An unknown option with a dash is kept too, but the scan goes
            // on behind it.
            break;
        }
    }
    std::vector<std::string> kept;
    for (int i = 0; i < argc; ++i)
        if (!removed[i]) kept.push_back(argv[i]);
    options.kept = std::move(kept);
    return std::nullopt;
}

// The native library search path (PATH on Windows) with the library path joined on the
// side system.path.first asks for.
void joinLibraryPath(const std::string& libraryPath, const PropertyTable* file, const PropertyTable* builtins) {
    const char* name = host::kLibrarySearchVariable;
    std::optional<std::string> path = host::environment(name);
    std::string value;
    if (!path) {
        value = libraryPath;
    } else if (path->find(libraryPath) == std::string::npos) {
        // An absent property counts as "true": with the variable at A and the library path B the
        // result is A, then B. A value other than "true" turns the order round. A library path
        // already contained in the variable, by plain text search, changes nothing.
        std::optional<std::string> systemFirst = lookupProperty(file, builtins, "system.path.first");
        if (!systemFirst || *systemFirst == "true")
            value = *path + host::kListSep + libraryPath;
        else
            value = libraryPath + host::kListSep + *path;
    } else {
        return;
    }
    trace("%s=%s\n", name, value.c_str());
    // The JVM derives its default java.library.path from this variable at start-up, so it has to
    // be set before LauncherMain creates the JVM.
    host::putEnvironment(name, value);
}

}  // namespace

LauncherState& launcherState() {
    // One object for the whole process, built on first use and shared with the launcher core.
    static LauncherState state;
    return state;
}

bool GetApplicationHome(const std::string& exePath, std::string& home) {
    home.clear();
    size_t folderEnd = exePath.rfind(host::kDirSep);
    // A separator at position 0 is refused here, since folderEnd - 1 would wrap round and the
    // second search would find the same separator again.
    if (folderEnd == std::string::npos || folderEnd == 0) return false;
    size_t homeEnd = exePath.rfind(host::kDirSep, folderEnd - 1);
    if (homeEnd == std::string::npos) return false;
    // "/opt/app/bin/run" gives "/opt/app". "/bin/run" gives true with an empty home, to which
    // "/lib" can still be joined.
    home = exePath.substr(0, homeEnd);
    return true;
}

std::string BaseName(const std::string& exePath) {
    size_t sep = exePath.rfind(host::kDirSep);
    std::string name = sep == std::string::npos ? exePath : exePath.substr(sep + 1);
    // Searched in the bare name, so a dot in a folder does not count, and only the last extension
    // goes: "a.b.exe" gives "a.b".
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

std::string DeriveJarName(const std::string& exePath) { return BaseName(exePath) + ".jar"; }

std::string ExpandClassPath(const std::string& list) {
    std::vector<std::string> out;
    for (const std::string& entry : splitList(list)) {
        if (entry.empty()) continue;
        out.push_back(entry);
        for (const char* extension : {"jar", "zip"})
            for (const std::string& name : host::filesWithExtension(entry, extension))
                out.push_back(entry + host::kDirSep + name);
    }
    // Grown as needed: a fixed 64 KB buffer would cut a long expansion short.
    std::string expanded = joinList(out);
    traceOut("Expanded classpath: %s\n", expanded.c_str());
    return expanded;
}

// A quote means two things here. At the start of an argument it wraps the text and is removed;
// further in it is kept and only shields blanks. So "a b" -Dx="c d" gives the two arguments a b
// and -Dx="c d".
std::vector<std::string> SplitQuotedArguments(const std::string& text) {
    // Arguments grow as needed; the original 2047-character limit is not kept.
    std::vector<std::string> args;
    const size_t n = text.size();
    // Blank, tab, line ends and other control characters all separate. The cast keeps bytes above
    // 127 from comparing as negative where char is signed.
    auto separator = [&](size_t i) { return static_cast<unsigned char>(text[i]) < '!'; };
    size_t i = 0;
    while (i < n) {
        while (i < n && separator(i)) ++i;
        if (i >= n) break;
        std::string arg;
        if (text[i] == '"') {
            // A backslash does not protect a quote in this form. An empty pair of quotes yields an
            // empty argument, and text directly behind the closing quote starts a new one.
            for (++i; i < n && text[i] != '"'; ++i) arg.push_back(text[i]);
            if (i < n) ++i;
        } else {
            while (i < n && !separator(i)) {
                // A quote after a backslash is an ordinary character; the backslash itself stays
                // in the argument.
                if (text[i] == '"' && (i == 0 || text[i - 1] != '\\')) {
                    arg.push_back(text[i++]);
                    while (i < n && !(text[i] == '"' && text[i - 1] != '\\')) arg.push_back(text[i++]);
                    if (i < n) arg.push_back(text[i++]);
                } else {
                    arg.push_back(text[i++]);
                }
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

// Each kept argument is followed by a blank, so "-Xmx64m -Da=1" becomes "-Da=1 ";
// SplitQuotedArguments later skips the trailing blank. The prefix test also catches -XX options.
std::string DropXOptions(const std::string& jvmArgs) {
    std::string out;
    size_t i = 0;
    while (i < jvmArgs.size()) {
        size_t start = jvmArgs.find_first_not_of(' ', i);
        if (start == std::string::npos) break;
        size_t end = jvmArgs.find(' ', start);
        if (end == std::string::npos) end = jvmArgs.size();
        std::string arg = jvmArgs.substr(start, end - start);
        if (!startsWith(arg, "-X")) out += arg + " ";
        i = end;
    }
    return out;
}

std::vector<std::string> BuildLauncherArguments(const std::vector<std::string>& args, const std::string& jarPath,
                                                const std::optional<std::string>& jvmArgs,
                                                const std::optional<std::string>& classPath) {
    trace("Build arguments\n");
    for (size_t i = 0; i < args.size(); ++i) trace("%i : %s\n", static_cast<int>(i), args[i].c_str());
    std::vector<std::string> out;
    // Slot 0 is filled even for an empty vector, because readers of the result take it as the
    // program name and start at 1.
    out.push_back(args.empty() ? std::string() : args[0]);
    if (jvmArgs)
        for (std::string& a : SplitQuotedArguments(*jvmArgs)) out.push_back(std::move(a));
    // ParseArguments treats -jar as a mere flag and adds nothing to the class path, so the jar has
    // to be put there as well. It goes last, which lets the configured entries win for a class
    // found in both.
    if (classPath)
        out.push_back("-Djava.class.path=" + *classPath + host::kListSep + jarPath);
    else
        out.push_back("-Djava.class.path=" + jarPath);
    out.push_back("-jar");
    out.push_back(jarPath);
    // The user's words come behind the jar, so ParseArguments hands them to the Java program and
    // not to the JVM.
    for (size_t i = 1; i < args.size(); ++i) out.push_back(args[i]);
    trace("New arguments(%d)\n", static_cast<int>(out.size()));
    for (size_t i = 0; i < out.size(); ++i) trace("%i : %s\n", static_cast<int>(i), out[i].c_str());
    return out;
}

// Returns 10 for a bad -config, 2 when the home folder or the runtime cannot be found, and
// otherwise what LauncherMain returns.
int jar_main(int argc, char** argv) {
    LauncherState& state = launcherState();
    const std::string exePath = host::executablePath();
    const std::string baseName = BaseName(exePath);
    std::string jarName = DeriveJarName(exePath);
    // Only the variable's presence counts, not its value. The check precedes scanOptions, which
    // already traces.
    if (host::environment("_JAVA_LAUNCHER_DEBUG")) {
        traceOn() = true;
        traceOut("----jar_main: _JAVA_LAUNCHER_DEBUG----\n");
    }
    PropertyTable builtins;

    Options options;
    if (std::optional<int> code = scanOptions(argc, argv, options, state)) return *code;
    if (options.jarName) jarName = *options.jarName;

    if (!GetApplicationHome(exePath, state.home)) {
        report("Error: could not find application home.\n");
        return 2;
    }
    setProperty(&builtins, "application.home", state.home);

    std::string configFile;
    if (options.configFile) {
        configFile = *options.configFile;
    } else {
        configFile = state.home + "/bin/" + baseName + "_jvm.config";
        // This second name is taken whether or not it exists.
        if (host::readAccess(configFile) != host::Access::Readable) configFile = state.home + "/bin/jvm.config";
    }
    trace("Using jvm config file: %s\n", configFile.c_str());

    std::optional<PropertyTable> file = loadProperties(configFile);
    const PropertyTable* fileTable = file ? &*file : nullptr;
    if (fileTable) {
        // Looked up without the built-in table: jre.home enters that table only after
        // get_jre_path, which depends on this value.
        if (std::optional<std::string> javaHome = lookupProperty(fileTable, nullptr, "java.home")) {
            // A JDK keeps its runtime in jre, so that folder is preferred. If neither folder
            // exists, configuredRuntime stays unset and get_jre_path goes on to JAVA_HOME.
            std::string withJre = *javaHome + host::kDirSep + "jre";
            if (host::pathExists(withJre))
                state.configuredRuntime = withJre;
            else if (host::pathExists(*javaHome))
                state.configuredRuntime = *javaHome;
        }
    }

    std::string runtime;
    // LauncherMain asks get_jre_path again instead of receiving this result, so state.home and
    // state.configuredRuntime must not change from here on.
    if (!get_jre_path(runtime)) {
        report("Error: could not find Java 2 Runtime Environment.\n");
        return 2;
    }
    setProperty(&builtins, "jre.home", runtime);
    setProperty(&builtins, "java.args", kGettersOption);

    std::optional<std::string> jvmArgs;
    std::optional<std::string> classPath;
    if (fileTable) {
        jvmArgs = lookupProperty(fileTable, &builtins, "java.args");
        // Falls back on the built-in text set just above, which gives the next line a value to
        // dereference.
        if (!jvmArgs) jvmArgs = lookupProperty(&builtins, nullptr, "java.args");
        if (jvmArgs->find(kGettersOption) == std::string::npos) *jvmArgs += std::string(" ") + kGettersOption;
        if (std::optional<std::string> cp = lookupProperty(fileTable, &builtins, "java.class.path"))
            classPath = ExpandClassPath(hostPathList(*cp));
        if (std::optional<std::string> lib = lookupProperty(fileTable, &builtins, "java.library.path"))
            joinLibraryPath(hostPathList(*lib), fileTable, &builtins);
        // Comes after the class path is expanded, so relative entries are listed from the folder
        // the launcher was started in.
        if (std::optional<std::string> dir = lookupProperty(fileTable, &builtins, "java.user.dir"))
            host::setWorkingFolder(*dir);
    } else {
        jvmArgs = lookupProperty(&builtins, nullptr, "java.args");
    }

    const std::string jarPath = state.home + host::kDirSep + "lib" + host::kDirSep + jarName;
    // With java.args at "-Xmx512m -Da=1" only -Da=1 remains. startCommand is also set by -restart
    // and by -ntservice with a value, so those runs keep their -X options.
    if (jarName == "kesk.jar" && !state.startCommand && jvmArgs) jvmArgs = DropXOptions(*jvmArgs);

    std::vector<std::string> args = BuildLauncherArguments(options.kept, jarPath, jvmArgs, classPath);
    return LauncherMain(args);
}

}  // namespace zq::launcher
