// Start of a server jar up to its main method: serverlauncher with a jvm.config against
// the JDK's own java command running the same jar with the same JVM options. Both runs
// end as soon as main has started (the jar's main exits at once).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// An installed server: <tmp>/bin/zqserver with its platform layer, <tmp>/bin/zqserver_jvm.config,
// <tmp>/lib/zqserver.jar.
struct Installation {
    fs::path home = fs::temp_directory_path() / ("zq_launcher_bench_" + std::to_string(getpid()));
    Installation() {
        fs::remove_all(home);
        fs::create_directories(home / "bin");
        fs::create_directories(home / "lib");
        fs::copy_file(ZQ_SERVERLAUNCHER, home / "bin" / "zqserver");
        // The launcher takes its platform layer from its own folder, as installed.
        fs::copy_file(ZQ_PLATFORM_LIBRARY, home / "bin" / fs::path(ZQ_PLATFORM_LIBRARY).filename());
        fs::copy_file(ZQ_APP_JAR, home / "lib" / "zqserver.jar");
        std::ofstream(home / "bin" / "zqserver_jvm.config") << "java.home=" ZQ_JDK_HOME "\n";
    }
    ~Installation() { fs::remove_all(home); }
};

const Installation& installation() {
    static Installation once;
    return once;
}

void run(benchmark::State& state, const std::vector<std::string>& command) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto _ : state) {
        pid_t child = 0;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("cannot start the program");
            break;
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

void BM_LauncherStartToMain(benchmark::State& state) {
    run(state, {(installation().home / "bin" / "zqserver").string(), "exit=0"});
}
BENCHMARK(BM_LauncherStartToMain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

void BM_Baseline_LauncherStartToMain(benchmark::State& state) {
    const std::string jar = (installation().home / "lib" / "zqserver.jar").string();
    run(state, {ZQ_JDK_HOME "/bin/java", "-Djmx.invoke.getters=true", "-Djava.class.path=" + jar, "-jar", jar, "exit=0"});
}
BENCHMARK(BM_Baseline_LauncherStartToMain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace
