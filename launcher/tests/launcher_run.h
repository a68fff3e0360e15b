// An installed server for the launcher's process tests, and one table-driven run of it.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

#include "host.h"
#include "process_runner.h"
#include "test_files.h"

namespace zq::launcher::testing {

using Env = std::vector<std::pair<std::string, std::string>>;

// A build path as this program sees it (under Wine, Unix paths live on drive Z:).
inline std::string buildPath(std::string path) {
#ifdef _WIN32
    if (!path.empty() && path[0] == '/') {
        std::replace(path.begin(), path.end(), '/', '\\');
        path = "Z:" + path;
    }
#endif
    return path;
}

#ifdef _WIN32
inline constexpr const char* kExeSuffix = ".exe";
#else
inline constexpr const char* kExeSuffix = "";
#endif

inline std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

inline std::string withoutCarriageReturns(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
    return s;
}

// An installed server: <root>/srv/bin/zqserver, its jar folder, and a runtime <root>/rt
// with the stand-in JVM as its client and server kinds.
class Installation {
public:
    // With realRuntime the installation uses that Java runtime instead of the stand-in.
    explicit Installation(const std::string& name, const char* realRuntime = nullptr) : root_(name) {
        home = root_.path("srv");
        runtime = realRuntime != nullptr ? realRuntime : root_.path("rt");
        exe = home + host::kDirSep + "bin" + host::kDirSep + "zqserver" + kExeSuffix;
        log = root_.path("stub.log");
        std::filesystem::create_directories(home + host::kDirSep + "bin");
        std::filesystem::create_directories(home + host::kDirSep + "lib");
        std::filesystem::copy_file(buildPath(ZQ_SERVERLAUNCHER), exe);
#ifdef ZQ_PLATFORM_LIBRARY
        // The Linux build's launcher takes its platform layer from its own folder, as
        // installed.
        std::filesystem::copy_file(ZQ_PLATFORM_LIBRARY,
                                   bin(std::filesystem::path(ZQ_PLATFORM_LIBRARY).filename().string()));
#endif
        if (realRuntime != nullptr) return;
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

inline std::vector<std::string> lines(const std::string& text) {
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


inline void runCase(const Case& c, const char* realRuntime = nullptr) {
    SCOPED_TRACE(c.what);
    Installation inst("process", realRuntime);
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
    ProcessResult r = runProcess(inst.exe, args, inst.expand("{ROOT}"));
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
    EXPECT_EQ(err.find("WARNING in native method"), std::string::npos) << err;
    for (const std::string& e : c.err) EXPECT_NE(err.find(inst.expand(e)), std::string::npos) << e << "\nstderr:\n" << err;
    for (const std::string& o : c.out) EXPECT_NE(out.find(inst.expand(o)), std::string::npos) << o << "\nstdout:\n" << out;
}

}  // namespace zq::launcher::testing
