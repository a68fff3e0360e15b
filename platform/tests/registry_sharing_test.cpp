// The Linux registry store shared between processes: a writer in one process, a reader
// in another, writers that race without losing each other's changes, and damaged store
// files refused without being written over.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Tests the registry store file with several processes and with hand-written file contents. spawn
// forks a child that runs a body and leaves with its result, and waitFor turns that into a number
// the parent can check; the RegistrySharing tests use them on one key under HKEY_LOCAL_MACHINE.
// The file tests point ZQ_REGISTRY at a store of their own, so their damage stays out of the store
// used otherwise. They put text into that file directly and expect the next registry calls to go
// by what it then holds.
const char* const key = "Software\\ZqSharing";

// Stores the bytes without a terminator, so a read gives back exactly text.size() bytes.
LONG setText(HKEY k, const std::string& name, const std::string& text) {
    return RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<DWORD>(text.size()));
}

// Runs body in a child process; returns the child's exit status.
template <typename F>
pid_t spawn(F body) {
    pid_t pid = fork();
    // _exit ends the child without running exit handlers or flushing stdio buffers copied by fork,
    // and keeps it from going on into the parent's test code.
    if (pid == 0) _exit(body());
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, which can't be mistaken for an exit code of 0 to 255.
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
            // Assertions that fail in a child would not reach the parent's result, so failures
            // travel as exit codes: 1 for the open, 2 for a write.
            if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return 1;
            for (int i = 0; i < perWriter; ++i) {
                // The tag keeps the three writers' names apart (a0, b0, c0), so no write replaces
                // another and a lost one lowers the final count from 3 * 60 = 180.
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
        // A value that isn't there yet is a normal result while the child still writes. One that
        // is there must have all 300 bytes, and any other error counts as torn.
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
    // "binding" was never stored, so ERROR_KEY_DELETED rather than ERROR_FILE_NOT_FOUND shows that
    // the key is checked before the value.
    EXPECT_EQ(RegQueryValueExA(jvm, "binding", nullptr, nullptr, nullptr, nullptr), ERROR_KEY_DELETED);
    RegCloseKey(jvm);
}

TEST(RegistryFile, EnvironmentChoosesTheFileAndABadFileIsReported) {
    const char* previous = std::getenv("ZQ_REGISTRY");
    // Copied because later setenv calls may invalidate the pointer from getenv. After that,
    // previous is only compared with null, which tells an unset variable from an empty one.
    std::string saved = previous != nullptr ? previous : "";
    std::string path = testing::TempDir() + "zq-registry-choice-" + std::to_string(getpid());
    setenv("ZQ_REGISTRY", path.c_str(), 1);

    ASSERT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\Chosen", REG_SZ, "here", 0), ERROR_SUCCESS);
    std::ifstream written(path);
    EXPECT_TRUE(written.good());

    { std::ofstream(path, std::ios::trunc) << "not a registry\n"; }
    HKEY k = nullptr;
    // The file was changed without going through the registry calls, and the next call must notice
    // it.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Chosen", 0, KEY_READ, &k), ERROR_BADDB);

    // Without the file the store starts empty.
    unlink(path.c_str());
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Chosen", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // A store that starts empty still has the Software key; only Chosen is gone.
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


// A store file of its own for one test; the previous choice comes back afterwards.
class ChosenStore {
public:
    explicit ChosenStore(const std::string& name)
        : path_(testing::TempDir() + name + std::to_string(getpid())), previous_(std::getenv("ZQ_REGISTRY")) {
        if (previous_ != nullptr) saved_ = previous_;
        unlink(path_.c_str());
        // Must come before the test's first registry call, or that call would go to the previous
        // store.
        setenv("ZQ_REGISTRY", path_.c_str(), 1);
    }
    // Puts the variable back before the flush, then deletes the files, so that the lock is
    // released before its file goes.
    ~ChosenStore() {
        if (previous_ != nullptr) {
            setenv("ZQ_REGISTRY", saved_.c_str(), 1);
        } else {
            unsetenv("ZQ_REGISTRY");
        }
        RegFlushKey(HKEY_CURRENT_USER);  // lets go of this file's lock
        unlink(path_.c_str());
        unlink((path_ + ".lock").c_str());
    }
    const std::string& path() const { return path_; }
    std::string read() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void write(const std::string& text) const { std::ofstream(path_, std::ios::binary | std::ios::trunc) << text; }

private:
    std::string path_;
    const char* previous_;
    std::string saved_;
};

// Two lowercase digits for each byte, high half first: "v" (0x76) becomes "76". unsigned char
// keeps bytes above 127 from becoming negative indexes.
std::string hexOf(const std::string& text) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// keyLine(6, 5, "Zq") gives "K 6 5 5a71": id, parent, name. A root has parent 0.
std::string keyLine(int id, int parent, const std::string& name) {
    return "K " + std::to_string(id) + " " + std::to_string(parent) + " " + hexOf(name) + "\n";
}

// valueLine(5, "v", "x") gives "V 5 1 76 78", with the owning key's id first.
std::string valueLine(int key, const std::string& name, const std::string& data) {
    return "V " + std::to_string(key) + " 1 " + hexOf(name) + " " + hexOf(data) + "\n";
}

// The smallest whole store: both roots, HKLM\Software\Classes, HKCU\Software with value v.
const std::string kMachine =
    keyLine(1, 0, "HKEY_LOCAL_MACHINE") + keyLine(3, 1, "Software") + keyLine(4, 3, "Classes");
const std::string kUser = keyLine(2, 0, "HKEY_CURRENT_USER") + keyLine(5, 2, "Software") + valueLine(5, "v", "x");
// The header's last number is the next free id, 6 with ids 1 to 5 in use, and the end line counts
// 5 keys and 1 value. The string is built from the constants above, so it must stay below them.
const std::string kWhole = "ZQREG2 1 6\n" + kMachine + kUser + "E 5 1\n";

// Keeps a stored terminator in the result and uses marker texts to tell a missing key from a
// missing value.
std::string valueOf(HKEY root, const char* key, const char* name) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
    char data[64] = {};
    DWORD size = sizeof data - 1;
    LONG rc = RegQueryValueExA(k, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(data, size) : "<no value>";
}

TEST(RegistryFile, DamagedStoresAreRefusedAndLeftAsTheyAre) {
    ChosenStore store("zq-registry-damage-");
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zq\\Damage", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(setText(k, "first", "one"), ERROR_SUCCESS);
    ASSERT_EQ(setText(k, "second", "two"), ERROR_SUCCESS);
    RegCloseKey(k);
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, ".zq", REG_SZ, "Zq.Page", 0), ERROR_SUCCESS);
    // A store written by the registry calls themselves, with data under both roots, is the
    // material for the cuts below and for the last checks.
    const std::string real = store.read();

    struct Damaged {
        std::string what;
        std::string text;
    };
    // Added lines come with adjusted counts, as in "one id twice", where six K lines go with "E 6
    // 1", so that the count check can't hide the fault under test. The loop after the list adds
    // cuts of the real store, from 0 bytes up to just before its last line; an empty file is thus
    // refused, though a missing one is accepted.
    std::vector<Damaged> damaged = {
        {"next id not above every key", "ZQREG2 1 5\n" + kMachine + kUser + "E 5 1\n"},
        {"next id 0", "ZQREG2 1 0\n" + kMachine + kUser + "E 5 1\n"},
        {"key id 0", "ZQREG2 1 6\n" + kMachine + kUser + keyLine(0, 5, "Zero") + "E 6 1\n"},
        {"one id twice", "ZQREG2 1 6\n" + kMachine + kUser + keyLine(5, 2, "Other") + "E 6 1\n"},
        {"a root filed under a key", "ZQREG2 1 6\n" + kMachine + keyLine(2, 3, "HKEY_CURRENT_USER") +
                                         keyLine(5, 2, "Software") + valueLine(5, "v", "x") + "E 5 1\n"},
        {"a root twice", "ZQREG2 1 6\n" + kMachine + kUser + keyLine(2, 0, "HKEY_CURRENT_USER") + "E 6 1\n"},
        {"a third root", "ZQREG2 1 7\n" + kMachine + kUser + keyLine(6, 0, "HKEY_THIRD") + "E 6 1\n"},
        {"a root missing", "ZQREG2 1 6\n" + kMachine + "E 3 0\n"},
        {"a parent that is no key", "ZQREG2 1 7\n" + kMachine + kUser + keyLine(6, 9, "Orphan") + "E 6 1\n"},
        {"siblings with one name", "ZQREG2 1 8\n" + kMachine + kUser + keyLine(6, 5, "Zq") + keyLine(7, 5, "ZQ") +
                                       "E 7 1\n"},
        {"values with one name", "ZQREG2 1 6\n" + kMachine + kUser + valueLine(5, "V", "y") + "E 5 2\n"},
        {"a value of no key", "ZQREG2 1 6\n" + kMachine + kUser + valueLine(9, "w", "y") + "E 5 2\n"},
        {"counts that do not match", "ZQREG2 1 6\n" + kMachine + kUser + "E 4 1\n"},
        {"no end record", "ZQREG2 1 6\n" + kMachine + kUser},
        {"a line after the end", kWhole + keyLine(6, 5, "Late")},
        {"an unknown record", "ZQREG2 1 6\n" + kMachine + kUser + "X 1 2\n" + "E 5 1\n"},
        {"a name that is not hexadecimal", "ZQREG2 1 7\n" + kMachine + kUser + "K 6 5 zz\n" + "E 6 1\n"},
        {"an unknown version", "ZQREG9 1 6\n" + kMachine + kUser + "E 5 1\n"},
        {"no line end at the end", kWhole.substr(0, kWhole.size() - 1)},
    };
    // The real store cut at every line end.
    for (size_t end = 0; end < real.size(); end = real.find('\n', end) + 1)
        damaged.push_back({"cut after " + std::to_string(end) + " bytes", real.substr(0, end)});

    for (const Damaged& d : damaged) {
        store.write(d.text);
        HKEY opened = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &opened), ERROR_BADDB) << d.what;
        // A write and a delete must fail as well, and the file must keep its bytes, so that a
        // damaged store isn't replaced by a fresh one.
        EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\Zq\\New", REG_SZ, "x", 0), ERROR_BADDB) << d.what;
        EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software"), ERROR_BADDB) << d.what;
        EXPECT_EQ(store.read(), d.text) << d.what;
    }

    // Whole stores read and write as before; a store of the first version (without an end
    // record) is read, and written back in the current form.
    for (const std::string& whole : {kWhole, "ZQREG1 1 6\n" + kMachine + kUser}) {
        store.write(whole);
        EXPECT_EQ(valueOf(HKEY_CURRENT_USER, "Software", "v"), "x");
        EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\Zq", REG_SZ, "new", 0), ERROR_SUCCESS);
        // RegSetValueA stores the terminator, so the text has 4 bytes: "new" and a zero.
        EXPECT_EQ(valueOf(HKEY_CURRENT_USER, "Software\\Zq", nullptr), std::string("new", 4));
        EXPECT_EQ(store.read().rfind("ZQREG2 ", 0), 0u) << store.read();
        // The new key and its default value raise the counts from 5 and 1 to 6 and 2. The end line
        // "E 6 2" and its line break make the 6 characters compared.
        EXPECT_EQ(store.read().substr(store.read().size() - 6), "E 6 2\n") << store.read();
    }
    store.write(real);
    EXPECT_EQ(valueOf(HKEY_CURRENT_USER, "Software\\Zq\\Damage", "second"), "two");
    EXPECT_EQ(valueOf(HKEY_CLASSES_ROOT, ".zq", nullptr), std::string("Zq.Page", 8));
    EXPECT_EQ(RegSetValueA(HKEY_CURRENT_USER, "Software\\Zq\\Damage", REG_SZ, "after", 0), ERROR_SUCCESS);
    EXPECT_EQ(valueOf(HKEY_CURRENT_USER, "Software\\Zq\\Damage", "first"), "one");
}

}  // namespace
