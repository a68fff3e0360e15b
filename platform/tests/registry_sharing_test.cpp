// The Linux registry store shared between processes: a writer in one process, a reader
// in another, and writers that race without losing each other's changes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const key = "Software\\ZqSharing";

LONG setText(HKEY k, const std::string& name, const std::string& text) {
    return RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<DWORD>(text.size()));
}

// Runs body in a child process; returns the child's exit status.
template <typename F>
pid_t spawn(F body) {
    pid_t pid = fork();
    if (pid == 0) _exit(body());
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class RegistrySharing : public testing::Test {
protected:
    void SetUp() override {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key);
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(root_);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, key);
    }
    HKEY root_ = nullptr;
};

TEST_F(RegistrySharing, ConcurrentWritersLoseNothing) {
    constexpr int perWriter = 60;
    auto writer = [](char tag) {
        return [tag] {
            HKEY k = nullptr;
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 1;
            for (int i = 0; i < perWriter; ++i) {
                if (setText(k, std::string(1, tag) + std::to_string(i), "value") != ERROR_SUCCESS) return 2;
            }
            RegCloseKey(k);
            return 0;
        };
    };
    pid_t a = spawn(writer('a'));
    pid_t b = spawn(writer('b'));
    // This process writes too, through a handle opened before the children started.
    for (int i = 0; i < perWriter; ++i) ASSERT_EQ(setText(root_, "c" + std::to_string(i), "value"), ERROR_SUCCESS);
    EXPECT_EQ(waitFor(a), 0);
    EXPECT_EQ(waitFor(b), 0);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyA(root_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 3u * perWriter);
}

TEST_F(RegistrySharing, ReaderSeesWholeValuesWhileAnotherProcessWrites) {
    const std::string full(300, 'x');
    pid_t child = spawn([&] {
        HKEY k = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 1;
        for (int i = 0; i < 100; ++i) {
            if (setText(k, "v" + std::to_string(i), full) != ERROR_SUCCESS) return 2;
        }
        return 0;
    });
    int torn = 0;
    for (int round = 0; round < 200; ++round) {
        char buffer[512] = {};
        DWORD size = sizeof buffer;
        LONG rc = RegQueryValueExA(root_, ("v" + std::to_string(round % 100)).c_str(), nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(buffer), &size);
        if (rc == ERROR_SUCCESS && std::string(buffer, size) != full) ++torn;
        if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) ++torn;
    }
    EXPECT_EQ(waitFor(child), 0);
    EXPECT_EQ(torn, 0);
    char buffer[512] = {};
    DWORD size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExA(root_, "v99", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, full.size());
}

TEST_F(RegistrySharing, KeyDeletedByAnotherProcessReadsAsDeleted) {
    HKEY jvm = nullptr;
    ASSERT_EQ(RegCreateKeyExA(root_, "jvm1", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &jvm, nullptr), ERROR_SUCCESS);
    pid_t child = spawn([] { return static_cast<int>(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "Software\\ZqSharing\\jvm1")); });
    EXPECT_EQ(waitFor(child), 0);
    EXPECT_EQ(RegQueryValueExA(jvm, "binding", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(jvm);
}

TEST(RegistryFile, EnvironmentChoosesTheFileAndABadFileIsReported) {
    const char* previous = std::getenv("ZQ_REGISTRY");
    std::string saved = previous != nullptr ? previous : "";
    std::string path = testing::TempDir() + "zq-registry-choice-" + std::to_string(getpid());
    setenv("ZQ_REGISTRY", path.c_str(), 1);

    ASSERT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\Chosen", REG_SZ, "here", 0), ERROR_SUCCESS);
    std::ifstream written(path);
    EXPECT_TRUE(written.good());

    { std::ofstream(path, std::ios::trunc) << "not a registry\n"; }
    HKEY k = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Chosen", 0, KEY_READ, &k), ERROR_BADDB);

    // Without the file the store starts empty.
    unlink(path.c_str());
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Chosen", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k), ERROR_SUCCESS);
    RegCloseKey(k);
    if (previous != nullptr) {
        setenv("ZQ_REGISTRY", saved.c_str(), 1);
    } else {
        unsetenv("ZQ_REGISTRY");
    }
    RegFlushKey(HKEY_CURRENT_USER);  // lets go of the chosen file's lock
    unlink((path + ".lock").c_str());
}

}  // namespace
