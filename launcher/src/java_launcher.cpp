/*
 * Finds a Java runtime, loads its JVM library, creates the JVM and calls the main class.
 * LauncherMain drives this: get_jre_path, ReadJvmCfg and SelectVm settle the library,
 * ParseArguments divides the vector into JVM options, a class or jar and program arguments, and
 * runMain does the work that needs a JNIEnv. Through mainReturned runMain tells whether main ended
 * normally; only then does LauncherMain signal the service event and detach the thread, before it
 * waits in DestroyJavaVM. JNI permits few calls while an exception is pending, so the order of
 * checks between the JNI calls matters.
 */
#include "java_launcher.h"

#include <windows.h>

#include <jni.h>

#include <cstdio>
#include <optional>

#include "host.h"
#include "jre_registry.h"
#include "launcher_state.h"
#include "text.h"
#include "trace.h"
#include "zq/jni/local_ref.h"
#include "zq/jni/utf_chars.h"

namespace zq::launcher {

namespace {

using CreateJavaVM = jint(JNICALL*)(JavaVM**, void**, void*);

std::string afterLastSeparator(const std::string& path) {
    size_t sep = path.rfind(host::kDirSep);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

// Applied to the JVM library's path, this gives the folder where printXUsage looks for Xusage.txt.
// A path without a separator has no folder part and gives an empty text.
std::string folderOf(const std::string& path) {
    size_t sep = path.rfind(host::kDirSep);
    return sep == std::string::npos ? std::string() : path.substr(0, sep);
}

// The old launcher's option spellings and what the JVM calls them today.
struct Translation {
    const char* option;
    const char* jvmOption;
};
// Compared with the whole argument, so -t does not catch -tm and the order of the rows is free.
constexpr Translation kTranslations[] = {
    {"-verbosegc", "-verbose:gc"},       {"-t", "-Xt"},
    {"-tm", "-Xtm"},                     {"-debug", "-Xdebug"},
    {"-noclassgc", "-Xnoclassgc"},       {"-Xfuture", "-Xverify:all"},
    {"-verify", "-Xverify:all"},         {"-verifyremote", "-Xverify:remote"},
    {"-noverify", "-Xverify:none"},      {"-prof", "-Xrunhprof:cpu=old,file=java.prof"},
};
// Compared as prefixes, because the size follows directly: "-mx64m" is passed on as "-Xmx64m".
constexpr const char* kSizePrefixes[] = {"-ss", "-oss", "-ms", "-mx"};
// Dropped with a warning instead of being passed on, where an option unknown to the JVM would make
// its creation fail.
constexpr const char* kRetired[] = {"-checksource", "-cs", "-noasyncgc"};

// The result becomes the exit code of the run: 0 after the text was copied to stdout, 1 when the
// file cannot be opened.
int printXUsage(const std::string& jvmFolder) {
    const std::string path = jvmFolder + host::kDirSep + "Xusage.txt";
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        report("Can't open %s\n", path.c_str());
        return 1;
    }
    char piece[128];
    size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, f)) > 0) std::fwrite(piece, 1, got, stdout);
    std::fclose(f);
    std::fflush(stdout);
    return 0;
}

// Describes a pending exception; true when there was one.
bool describeException(JNIEnv* env) {
    if (!env->ExceptionCheck()) return false;
    env->ExceptionDescribe();
    // Clears the exception explicitly, so that the caller may go on making JNI calls.
    env->ExceptionClear();
    return true;
}

// Leaves the same exception pending as it found. It has to be cleared for the class lookup and is
// thrown again at the end.
bool pendingIs(JNIEnv* env, const char* className) {
    jni::LocalRef<jthrowable> pending(env, env->ExceptionOccurred());
    if (!pending) return false;
    env->ExceptionClear();
    jni::LocalRef<jclass> type(env, env->FindClass(className));
    bool is = type && env->IsInstanceOf(pending.get(), type.get());
    // The class lookup may have failed with an exception of its own; that one is discarded before
    // the first is put back.
    env->ExceptionClear();
    env->Throw(pending.get());
    return is;
}

// Java strings from the launcher's native texts.
class StringMaker {
public:
    // Reads file.encoding once; on failure modifiedUtf8_ stays false and an exception may be left
    // pending, which runMain checks right after construction.
    explicit StringMaker(JNIEnv* env) : env_(env) {
        jni::LocalRef<jclass> system(env, env->FindClass("java/lang/System"));
        if (!system) return;
        jmethodID getProperty =
            env->GetStaticMethodID(system.get(), "getProperty", "(Ljava/lang/String;)Ljava/lang/String;");
        jni::LocalRef<jstring> key(env, env->NewStringUTF("file.encoding"));
        if (getProperty == nullptr || !key) return;
        jni::LocalRef<jstring> encoding(
            env, static_cast<jstring>(env->CallStaticObjectMethod(system.get(), getProperty, key.get())));
        if (env->ExceptionCheck() || !encoding) return;
        jni::UtfChars chars(env, encoding.get());
        // Only this exact lower-case spelling sets the flag. With UTF-16 as the default charset,
        // String(byte[]) would pair up single-byte characters: the bytes 61 62 of "ab" would
        // become the one character U+6261.
        modifiedUtf8_ = chars && std::string(chars.c_str()) == "utf-16le";
    }

    // A new local reference, or null with an exception pending.
    jstring make(const std::string& text) {
        if (modifiedUtf8_) return env_->NewStringUTF(text.c_str());
        // Looked up on the first call and kept for the next ones. JNI local references belong to
        // one thread, so a StringMaker must stay on the thread that made it.
        if (!stringClass_) {
            stringClass_ = jni::LocalRef<jclass>(env_, env_->FindClass("java/lang/String"));
            if (!stringClass_) return nullptr;
            // This constructor decodes the bytes with the JVM's default charset, so text in the
            // system's own encoding, accented file names for instance, survives where NewStringUTF
            // would expect modified UTF-8.
            fromBytes_ = env_->GetMethodID(stringClass_.get(), "<init>", "([B)V");
        }
        if (fromBytes_ == nullptr) return nullptr;
        jni::LocalRef<jbyteArray> bytes(env_, env_->NewByteArray(static_cast<jsize>(text.size())));
        if (!bytes) return nullptr;
        env_->SetByteArrayRegion(bytes.get(), 0, static_cast<jsize>(text.size()),
                                 reinterpret_cast<const jbyte*>(text.data()));
        return static_cast<jstring>(env_->NewObject(stringClass_.get(), fromBytes_, bytes.get()));
    }

private:
    JNIEnv* env_;
    bool modifiedUtf8_ = false;
    jni::LocalRef<jclass> stringClass_;
    jmethodID fromBytes_ = nullptr;
};

// Main-Class of the jar's manifest, or nothing (the reason reported).
std::optional<std::string> mainClassOfJar(JNIEnv* env, StringMaker& strings, const std::string& jar) {
    // A pending exception is described and cleared; without one, as for a manifest that has no
    // Main-Class, the plain message appears.
    auto failed = [&]() -> std::optional<std::string> {
        if (!describeException(env)) report("Failed to load Main-Class manifest attribute from\n%s\n", jar.c_str());
        return std::nullopt;
    };
    jni::LocalRef<jclass> jarFileClass(env, env->FindClass("java/util/jar/JarFile"));
    if (!jarFileClass) return failed();
    jmethodID open = env->GetMethodID(jarFileClass.get(), "<init>", "(Ljava/lang/String;)V");
    jmethodID getManifest = env->GetMethodID(jarFileClass.get(), "getManifest", "()Ljava/util/jar/Manifest;");
    jmethodID close = env->GetMethodID(jarFileClass.get(), "close", "()V");
    if (open == nullptr || getManifest == nullptr || close == nullptr) return failed();
    jni::LocalRef<jstring> name(env, strings.make(jar));
    if (!name) return failed();
    jni::LocalRef<jobject> jarFile(env, env->NewObject(jarFileClass.get(), open, name.get()));
    if (!jarFile) return failed();
    jni::LocalRef<jobject> manifest(env, env->CallObjectMethod(jarFile.get(), getManifest));
    std::optional<std::string> result;
    // A jar without a manifest has no main attributes to ask.
    if (!env->ExceptionCheck() && manifest) {
        jni::LocalRef<jclass> manifestClass(env, env->GetObjectClass(manifest.get()));
        jmethodID getMainAttributes =
            env->GetMethodID(manifestClass.get(), "getMainAttributes", "()Ljava/util/jar/Attributes;");
        // A failed method lookup skips the call and leaves its exception for the next check.
        jni::LocalRef<jobject> attributes(
            env, getMainAttributes ? env->CallObjectMethod(manifest.get(), getMainAttributes) : nullptr);
        if (!env->ExceptionCheck() && attributes) {
            jni::LocalRef<jclass> attributesClass(env, env->GetObjectClass(attributes.get()));
            jmethodID getValue =
                env->GetMethodID(attributesClass.get(), "getValue", "(Ljava/lang/String;)Ljava/lang/String;");
            jni::LocalRef<jstring> key(env, env->NewStringUTF("Main-Class"));
            if (getValue != nullptr && key) {
                jni::LocalRef<jstring> value(
                    env, static_cast<jstring>(env->CallObjectMethod(attributes.get(), getValue, key.get())));
                if (!env->ExceptionCheck() && value) {
                    jni::UtfChars chars(env, value.get());
                    if (chars) result = chars.c_str();
                }
            }
        }
    }
    // Has to come before close, since a Java method must not be called while an exception is
    // pending.
    if (env->ExceptionCheck()) return failed();
    env->CallVoidMethod(jarFile.get(), close);
    if (!result) return failed();
    return result;
}

// Runs after the Java main returned normally, while threads it started may still be working.
void SignalServiceStarted() {
    LauncherState& state = launcherState();
    // Installing this late puts the handler ahead of the JVM's: Windows asks the handler
    // registered last first, and on Linux sigaction replaces the earlier one.
    if (state.ignoreConsoleEvents) {
        host::installConsoleHandler(IgnoreConsoleEvents);
        trace("set console control handler\n");
    }
    // The name is forgotten only once the event could be opened, so a further call would not
    // signal it again.
    if (state.serviceEvent && host::setNamedEvent(*state.serviceEvent)) state.serviceEvent.reset();
}

// Steps after the JVM exists; the caller destroys it whatever this returns.
int runMain(JNIEnv* env, const ParsedArguments& parsed, const std::string& programName,
            const std::vector<VmEntry>& vms, long start, bool& mainReturned) {
    if (parsed.printVersion || parsed.showVersion) {
        // sun.misc.Version is an internal class of older runtimes. Where it is absent, FindClass
        // leaves an exception and both version options end the run with 1.
        jni::LocalRef<jclass> version(env, env->FindClass("sun/misc/Version"));
        jmethodID print = version ? env->GetStaticMethodID(version.get(), "print", "()V") : nullptr;
        if (print != nullptr) env->CallStaticVoidMethod(version.get(), print);
        if (describeException(env)) return 1;
        // -version wins when both options are given; -showversion alone goes on to the program.
        if (parsed.printVersion) return 0;
        report("\n");
    }
    // Tested only after the version options, which need no class or jar.
    if (parsed.what.empty()) {
        PrintUsage(programName, vms);
        return 1;
    }
    trace("%ld micro seconds to InitializeJVM\n", microseconds() - start);
    trace("Main-Class is '%s'\n", parsed.what.c_str());
    trace("Apps' argc is %d\n", static_cast<int>(parsed.appArgs.size()));
    for (size_t i = 0; i < parsed.appArgs.size(); ++i)
        trace("    argv[%2d] = '%s'\n", static_cast<int>(i), parsed.appArgs[i].c_str());

    StringMaker strings(env);
    // Catches what the StringMaker constructor may have left pending.
    if (describeException(env)) return 1;
    const long loadStart = microseconds();
    std::string className = parsed.what;
    if (parsed.isJar) {
        std::optional<std::string> fromManifest = mainClassOfJar(env, strings, parsed.what);
        if (!fromManifest) return 1;
        className = *fromManifest;
    }
    // FindClass expects slashes: "com.acme.Main" becomes "com/acme/Main".
    for (char& c : className)
        if (c == '.') c = '/';
    // With no Java method on the call stack, FindClass uses the system class loader and so finds
    // the class through java.class.path.
    jni::LocalRef<jclass> mainClass(env, env->FindClass(className.c_str()));
    if (!mainClass) {
        describeException(env);
        return 1;
    }
    trace("%ld micro seconds to load main class\n", microseconds() - loadStart);

    // This lookup also initialises the class, so its static initialisers run here and may throw.
    jmethodID main = env->GetStaticMethodID(mainClass.get(), "main", "([Ljava/lang/String;)V");
    if (main == nullptr) {
        // A JVM says "no such method" by NoSuchMethodError: that is the case the message
        // names; anything else (a failing static initialiser, say) is described.
        if (!env->ExceptionCheck() || pendingIs(env, "java/lang/NoSuchMethodError")) {
            // pendingIs has thrown the error again, so it is cleared here and only the short
            // message appears.
            env->ExceptionClear();
            report("No main method found in specified class.\n");
        } else {
            describeException(env);
        }
        return 1;
    }
    // JNI ignores access rights and would call a private main as well. The reflected method is
    // asked for its modifiers so that such a main can be refused.
    jni::LocalRef<jobject> reflected(env, env->ToReflectedMethod(mainClass.get(), main, JNI_TRUE));
    if (!reflected) return describeException(env), 1;
    jni::LocalRef<jclass> methodClass(env, env->GetObjectClass(reflected.get()));
    jmethodID getModifiers = env->GetMethodID(methodClass.get(), "getModifiers", "()I");
    if (getModifiers == nullptr) return describeException(env), 1;
    jint modifiers = env->CallIntMethod(reflected.get(), getModifiers);
    if (describeException(env)) return 1;
    // Bit 0 is Modifier.PUBLIC: "public static" is 9 and 9 & 1 gives 1, while "static" alone is 8
    // and gives 0.
    if ((modifiers & 1) == 0) {
        report("Main method not public.\n");
        return 1;
    }

    jni::LocalRef<jclass> stringClass(env, env->FindClass("java/lang/String"));
    if (!stringClass) return describeException(env), 1;
    // Without arguments this is an array of length zero, not null, as a Java main expects.
    jni::LocalRef<jobjectArray> appArgs(
        env, env->NewObjectArray(static_cast<jsize>(parsed.appArgs.size()), stringClass.get(), nullptr));
    if (!appArgs) return describeException(env), 1;
    for (size_t i = 0; i < parsed.appArgs.size(); ++i) {
        jni::LocalRef<jstring> arg(env, strings.make(parsed.appArgs[i]));
        if (!arg) return describeException(env), 1;
        // From here the array keeps the string reachable, so arg's own reference need not outlive
        // this pass.
        env->SetObjectArrayElement(appArgs.get(), static_cast<jsize>(i), arg.get());
    }
    env->CallStaticVoidMethod(mainClass.get(), main, appArgs.get());
    if (describeException(env)) return 1;
    // Stays false on each earlier return, including the 0 of -version, so LauncherMain signals no
    // start for those.
    mainReturned = true;
    return 0;
}

}  // namespace

// True stops the host layer from passing the event on. On Linux only 0 and 2 arrive, and true
// keeps onSignal from restoring the default action.
bool IgnoreConsoleEvents(unsigned long event) {
    // Ctrl-C, close, log-off and shut-down; Ctrl-Break keeps its default handling.
    return event == 0 || event == 2 || event == 5 || event == 6;
}

// Tries its sources in order and takes the first that fits: the configured runtime, JAVA_HOME, the
// application's home folder or its jre, and the registered Java home. runtime is written only on
// success.
bool get_jre_path(std::string& runtime) {
    const LauncherState& state = launcherState();
    // Taken without another test, because jar_main stores a folder here only after finding that it
    // exists.
    if (state.configuredRuntime) {
        runtime = *state.configuredRuntime;
        trace("get_jre_path(jvm.config): %s\n", runtime.c_str());
        return true;
    }
    if (std::optional<std::string> javaHome = host::environment("JAVA_HOME");
        javaHome && !javaHome->empty() && host::pathExists(*javaHome)) {
        // JAVA_HOME may name a JDK, which keeps its runtime in jre; a plain runtime folder is used
        // as it stands.
        std::string withJre = *javaHome + host::kDirSep + "jre";
        runtime = host::pathExists(withJre) ? withJre : *javaHome;
        trace("get_jre_path(JAVA_HOME): %s\n", runtime.c_str());
        return true;
    }
    if (!state.home.empty()) {
        const std::string inJre = state.home + host::kDirSep + "jre";
        for (const std::string& candidate : {state.home, inJre}) {
            // Mere existence would prove nothing here, since the home folder is there with or
            // without a runtime, so the marker file is required.
            if (!host::pathExists(host::runtimeMarker(candidate))) continue;
            runtime = candidate;
            trace("get_jre_path(built-in): %s\n", runtime.c_str());
            trace("JRE path is %s\n", runtime.c_str());
            return true;
        }
    }
    if (std::optional<std::string> registered = registeredJavaHome()) {
        runtime = *registered;
        return true;
    }
    report("Error: could not find JRE\n");
    return false;
}

void PrintUsage(const std::string& programName, const std::vector<VmEntry>& vms) {
    const char* prog = programName.c_str();
    std::printf("Usage: %s [-options] class [args...]\n           (to execute a class)\n   or  %s -jar "
                "[-options] jarfile [args...]\n           (to execute a jar file)\n\nwhere options include:\n",
                prog, prog);
    for (size_t i = 0; i < vms.size(); ++i) {
        const VmEntry& vm = vms[i];
        // An entry that depends on the server-class test is listed only in first place, the place
        // that also names the default VM below.
        const bool listed = vm.kind == VmKind::Known || (i == 0 && vm.kind == VmKind::IfServerClass);
        // The + 1 skips the leading dash, so "-server" is shown as the "server" VM.
        if (listed) std::printf("    %s\t  to select the \"%s\" VM\n", vm.name.c_str(), vm.name.c_str() + 1);
        // An alias without a target has an empty second; stepping over its first character would
        // pass the terminator, hence the test.
        if (vm.kind == VmKind::AliasedTo)
            std::printf("    %s\t  is a synonym for the \"%s\" VM  [deprecated]\n", vm.name.c_str(),
                        vm.second.c_str() + (vm.second.empty() ? 0 : 1));
    }
    if (!vms.empty()) std::printf("                  The default VM is %s%s\n", vms[0].name.c_str() + 1, ".");
    std::printf("                  %s\n", "");
    std::printf(
        "    -cp -classpath <directories and zip/jar files separated by %c>\n"
        "                  set search path for application classes and resources\n"
        "    -D<name>=<value>\n"
        "                  set a system property\n"
        "    -verbose[:class|gc|jni]\n"
        "                  enable verbose output\n"
        "    -version      print product version and exit\n"
        "    -showversion  print product version and continue\n"
        "    -? -help      print this help message\n"
        "    -X            print help on non-standard options\n"
        "    -ea[:<packagename>...|:<classname>]\n"
        "    -enableassertions[:<packagename>...|:<classname>]\n"
        "                  enable assertions\n"
        "    -da[:<packagename>...|:<classname>]\n"
        "    -disableassertions[:<packagename>...|:<classname>]\n"
        "                  disable assertions\n"
        "    -esa | -enablesystemassertions\n"
        "                  enable system assertions\n"
        "    -dsa | -disablesystemassertions\n"
        "                  disable system assertions\n",
        host::kListSep);
    std::fflush(stdout);
}

// Options run up to the first argument without a dash, which becomes the class or jar; what
// follows goes to the program untouched. Since -jar only sets a flag, "-jar -Da=1 x.jar" works:
// the property goes to the JVM and x.jar is the jar.
ParsedArguments ParseArguments(const std::vector<std::string>& args, const std::string& programName,
                               const std::vector<VmEntry>& vms, const std::string& jvmFolder) {
    ParsedArguments parsed;
    // Returns a copy marked as final, upon which LauncherMain leaves with the code before a JVM is
    // created.
    auto end = [&](int code) {
        parsed.ends = true;
        parsed.exitCode = code;
        return parsed;
    };
    size_t i = 1;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!startsWith(arg, "-")) break;
        if (arg == "-classpath" || arg == "-cp") {
            if (i + 1 >= args.size()) {
                report("%s requires class path specification\n", arg.c_str());
                PrintUsage(programName, vms);
                return end(1);
            }
            // The increment consumes the value, which the loop would otherwise take for the class
            // name.
            parsed.jvmOptions.push_back("-Djava.class.path=" + args[++i]);
        } else if (arg == "-jar") {
            parsed.isJar = true;
        } else if (arg == "-help" || arg == "-h" || arg == "-?") {
            PrintUsage(programName, vms);
            return end(0);
        } else if (arg == "-version") {
            // Only noted, because the version is printed by a Java class and needs a running JVM;
            // the scan goes on.
            parsed.printVersion = true;
        } else if (arg == "-showversion") {
            parsed.showVersion = true;
        } else if (arg == "-X") {
            return end(printXUsage(jvmFolder));
        } else if (arg == "-fullversion") {
            report("%s full version \"%s\"\n", programName.c_str(), "1.4");
            return end(0);
        } else if (startsWith(arg, "-prof") && arg.size() > 6) {
            // "-prof:" has six characters, so "-prof:out.txt" gives "file=out.txt". A bare "-prof"
            // fails the length test and is handled by the table below.
            parsed.jvmOptions.push_back("-Xrunhprof:cpu=old,file=" + arg.substr(6));
        } else if (const Translation* t = [&]() -> const Translation* {
                       for (const Translation& t : kTranslations)
                           if (arg == t.option) return &t;
                       return nullptr;
                   }()) {
            parsed.jvmOptions.push_back(t->jvmOption);
        } else if ([&] {
                       for (const char* p : kSizePrefixes)
                           if (startsWith(arg, p)) return true;
                       return false;
                   }()) {
            parsed.jvmOptions.push_back("-X" + arg.substr(1));
        } else if ([&] {
                       for (const char* r : kRetired)
                           if (arg == r) return true;
                       return false;
                   }()) {
            report("Warning: %s option is no longer supported.\n", arg.c_str());
        } else {
            // Takes in -D and -X options and unknown ones alike. The JVM is created with
            // ignoreUnrecognized off, so a misspelt option ends the run there.
            parsed.jvmOptions.push_back(arg);
        }
    }
    // When only options were given, what stays empty and runMain prints the usage text.
    if (i < args.size()) {
        parsed.what = args[i];
        parsed.appArgs.assign(args.begin() + static_cast<long>(i) + 1, args.end());
    }
    return parsed;
}

// Apart from the codes of SelectVm, ParseArguments and runMain, the result is 2 without a runtime,
// 1 without known VMs or when creating the JVM or detaching fails, 4 when the JVM library is
// absent and 6 when it cannot be loaded or lacks the JNI entry points.
int LauncherMain(std::vector<std::string> args) {
    if (host::environment("_JAVA_LAUNCHER_DEBUG")) {
        traceOn() = true;
        traceOut("----_JAVA_LAUNCHER_DEBUG----\n");
    }
    std::string runtime;
    if (!get_jre_path(runtime)) {
        report("Error: could not find Java 2 Runtime Environment.\n");
        return 2;
    }
    const std::vector<VmEntry> vms = ReadJvmCfg(runtime);
    if (vms.empty()) {
        report("Error: no known VMs. (check for corrupt jvm.cfg file)\n");
        return 1;
    }
    std::optional<std::string> alternateVm = host::environment("JDK_ALTERNATE_VM");
    if (alternateVm && alternateVm->empty()) alternateVm.reset();  // set but empty: none asked for
    VmChoice choice = SelectVm(args, vms, alternateVm);
    if (choice.exitCode != 0) return choice.exitCode;
    trace("Using jvmtype %s\n", choice.kind.c_str());
    const std::string library = host::jvmLibrary(runtime, choice.kind);
    // Tested before loading, so that an absent library gets its own message and code.
    if (!host::pathExists(library)) {
        report("Error: no `%s' JVM at `%s'.\n", choice.kind.c_str(), library.c_str());
        return 4;
    }
    trace("JVM path is %s\n", library.c_str());
    // The JVM library stays loaded for the life of the process: a JVM cannot be unloaded.
    HMODULE jvm = LoadLibraryA(library.c_str());
    if (jvm == nullptr) {
        report("Error loading: %s\n", library.c_str());
        return 6;
    }
    // Through void*: the symbol has the JNI calling convention, not FARPROC's.
    auto create = reinterpret_cast<CreateJavaVM>(reinterpret_cast<void*>(GetProcAddress(jvm, "JNI_CreateJavaVM")));
    // The second function is only looked for and never called; the arguments are filled in by hand
    // below.
    if (create == nullptr || GetProcAddress(jvm, "JNI_GetDefaultJavaVMInitArgs") == nullptr) {
        report("Error: can't find JNI interfaces in: %s\n", library.c_str());
        return 6;
    }

    const std::string programName = afterLastSeparator(args.empty() ? std::string() : args[0]);
    // Comes after the library is chosen, because the usage text lists the VMs and -X needs the
    // library's folder. Even -help therefore requires a runtime that loads.
    ParsedArguments parsed = ParseArguments(args, programName, vms, folderOf(library));
    if (parsed.ends) return parsed.exitCode;

    const long start = microseconds();
    std::vector<JavaVMOption> options(parsed.jvmOptions.size());
    for (size_t i = 0; i < options.size(); ++i) {
        // Points into parsed.jvmOptions, so those strings must not be changed or moved before
        // create has returned.
        options[i].optionString = parsed.jvmOptions[i].data();
        options[i].extraInfo = nullptr;
    }
    JavaVMInitArgs vmArgs{};
    // The upper half is the major and the lower half the minor number: JNI 1.2, the version that
    // brought in JavaVMInitArgs.
    vmArgs.version = 0x00010002;
    vmArgs.nOptions = static_cast<jint>(options.size());
    vmArgs.options = options.data();
    vmArgs.ignoreUnrecognized = JNI_FALSE;
    trace("JavaVM args:\n    ");
    trace("version 0x%08lx, ", static_cast<long>(vmArgs.version));
    trace("ignoreUnrecognized is %s, ", vmArgs.ignoreUnrecognized ? "JNI_TRUE" : "JNI_FALSE");
    trace("nOptions is %ld\n", static_cast<long>(vmArgs.nOptions));
    for (size_t i = 0; i < options.size(); ++i)
        trace("    option[%2d] = '%s'\n", static_cast<int>(i), options[i].optionString);

    JavaVM* vm = nullptr;
    JNIEnv* env = nullptr;
    if (create(&vm, reinterpret_cast<void**>(&env), &vmArgs) != JNI_OK || vm == nullptr || env == nullptr) {
        report("Could not create the Java virtual machine.\n");
        return 1;
    }
    bool mainReturned = false;
    int code = runMain(env, parsed, programName, vms, start, mainReturned);
    // Signalling has to precede DestroyJavaVM, which blocks while the program's threads run;
    // afterwards the event would come only at the program's end.
    if (mainReturned) {
        SignalServiceStarted();
        // Detached, the main thread looks to Java as if it had ended with main. env must not be
        // used after this; DestroyJavaVM attaches the thread again by itself.
        if (vm->DetachCurrentThread() != JNI_OK) {
            report("Could not detach main thread.\n");
            code = 1;
        }
    }
    // Waits until every non-daemon thread of the server has ended.
    vm->DestroyJavaVM();
    // When main threw, this is 1 even though other threads may have run on and been waited for.
    return code;
}

}  // namespace zq::launcher
