// The launcher starting real jars in the build machine's JDK.
#include <gtest/gtest.h>

#include "launcher_run.h"

namespace zq::launcher {
namespace {

using namespace testing;

// The launcher derives this name from its own; {HOME} is filled in for each case's installation.
const std::string kJar = "{HOME}/lib/zqserver.jar";
// The JDK's path is a string literal joined in at compile time. -Xcheck:jni makes the JVM check
// the launcher's JNI calls, and zq.prop is printed back by the test program to prove that
// java.args arrived.
const std::string kConfig = "java.home=" ZQ_JDK_HOME "\njava.args=-Xcheck:jni -Dzq.prop=hello\n";
// The JVM takes its faults as signals; a sanitized launcher must leave them to it.
const Env kJvmEnv = {{"ASAN_OPTIONS", "handle_segv=0:detect_leaks=0:allow_user_segv_handler=1"}};

// Gives a setup step that puts the chosen jar under the one name the launcher looks for. The
// closure keeps just the pointer, so the argument must outlive it, as the string literals used
// below do.
std::function<void(Installation&)> install(const char* jar) {
    return [jar](Installation& i) { std::filesystem::copy_file(jar, i.home + "/lib/zqserver.jar"); };
}

// Adds the signal settings to a case's own variables; a case that sets its own environment needs
// this, or it would lose them.
Env with(Env env) {
    env.insert(env.end(), kJvmEnv.begin(), kJvmEnv.end());
    return env;
}

TEST(LauncherJvm, RunsTheJarsMainClass) {
    const Case cases[] = {
        {"main runs with the arguments, the launcher waits for its threads",
         {"-nohup", "start", "a b", "c"}, kConfig, kJvmEnv, 0, {}, {},
         {"main ran [start, a b, c]\nzq.prop=hello getters=true\nworker done\n"}, {}, install(ZQ_APP_JAR)},
        {"java.library.path reaches the JVM's own library path", {"libpath", "exit=0"},
         kConfig + "java.library.path={application.home}/native\n", with({{"LD_LIBRARY_PATH", ""}}), 0, {}, {},
         {"java.library.path={HOME}/native:"}, {}, install(ZQ_APP_JAR)},
        {"the program's exit status", {"exit=42"}, kConfig, kJvmEnv, 42, {}, {}, {"main ran [exit=42]"}, {},
         install(ZQ_APP_JAR)},
        {"the runtime from JAVA_HOME and the JDK's jvm.cfg kinds", {"x"}, "java.args=-client -Xcheck:jni\n",
         with({{"JAVA_HOME", ZQ_JDK_HOME}}), 0, {}, {}, {"main ran [x]\nzq.prop=null getters=true\n"}, {},
         install(ZQ_APP_JAR)},
        {"an exception from main", {"throw"}, kConfig, kJvmEnv, 1, {},
         {"Exception in thread \"main\" java.lang.IllegalStateException: from main"}, {}, {}, install(ZQ_APP_JAR)},
        {"main not public", {}, kConfig, kJvmEnv, 1, {}, {"Main method not public.\n"}, {}, {},
         install(ZQ_PRIVATE_JAR)},
        {"no main method", {}, kConfig, kJvmEnv, 1, {}, {"No main method found in specified class.\n"}, {}, {},
         install(ZQ_NOMAIN_JAR)},
        {"a manifest without Main-Class", {}, kConfig, kJvmEnv, 1, {},
         {"Failed to load Main-Class manifest attribute from\n" + kJar + "\n"}, {}, {}, install(ZQ_NOATTR_JAR)},
        {"a jar without a manifest", {}, kConfig, kJvmEnv, 1, {},
         {"Failed to load Main-Class manifest attribute from\n" + kJar + "\n"}, {}, {}, install(ZQ_NOMANIFEST_JAR)},
        {"a jar that is not there", {}, kConfig, kJvmEnv, 1, {}, {"java.nio.file.NoSuchFileException"}, {}, {}, {}},
        {"-version asks for a class this JDK no longer has", {}, "java.home=" ZQ_JDK_HOME "\njava.args=-version\n",
         kJvmEnv, 1, {}, {"java.lang.NoClassDefFoundError: sun/misc/Version"}, {}, {}, install(ZQ_APP_JAR)},
    };
    for (const Case& c : cases) {
        runCase(c, ZQ_JDK_HOME);
    }
}

}  // namespace
}  // namespace zq::launcher
