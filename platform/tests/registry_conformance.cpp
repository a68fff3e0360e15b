// ANSI registry: keys, values, enumeration and the size rules of reads.
// Under Wine these run against the real advapi32; natively against the layer's store.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "wine_detect.h"

namespace {

// Checks the ANSI registry calls against a scratch key under HKEY_CURRENT_USER. The Registry
// fixture builds that key before each of its tests and deletes it afterwards; the tests work below
// root(), with setText for text values and subkeys or valueNames for listings. OpenedKey owns one
// handle: put() closes the held handle before handing out the slot for the next call, so one
// variable can serve several opens, and it can't be copied because two owners would close the same
// handle twice. Where Wine and Windows differ, runningUnderWine picks the expected result.
class OpenedKey {
public:
    OpenedKey() = default;
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    ~OpenedKey() {
        if (key_ != nullptr) RegCloseKey(key_);
    }
    HKEY get() const { return key_; }
    PHKEY put() {
        if (key_ != nullptr) RegCloseKey(key_);
        key_ = nullptr;
        return &key_;
    }

private:
    HKEY key_ = nullptr;
};

// The size is passed apart from the text so that a test decides whether the terminator is stored:
// "abc" with 3 leaves it out, with 4 includes it. It may be at most text.size() + 1, the bytes
// c_str() guarantees.
LONG setText(HKEY key, const char* name, const std::string& text, DWORD size) {
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), size);
}

// The size a read reports for a text stored without terminator: Windows reports the
// stored size; Wine counts the terminator it would add. The layer follows Windows.
DWORD unterminatedSize(DWORD stored) { return runningUnderWine() && stored > 0 ? stored + 1 : stored; }

// Each test gets an empty key of its own, named with the process id so that runs side by side
// don't share it.
class Registry : public testing::Test {
protected:
    void SetUp() override {
        base_ = "Software\\ZqConformance\\Registry" + std::to_string(GetCurrentProcessId());
        // Clears what an aborted run with the same process id may have left; the key is normally
        // absent, so the result is not checked.
        RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  root_.put(), nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // put() is used here only to close the handle, before the key under it is deleted.
        root_.put();
        RegDeleteTreeA(HKEY_CURRENT_USER, base_.c_str());
        // The shared parent goes only when it has no subkeys left, since RegDeleteKeyA refuses
        // otherwise; another run's key therefore survives.
        RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\ZqConformance");
    }

    HKEY root() const { return root_.get(); }

    // Names from an enumeration call (RegEnumKeyExA or RegEnumValueA) until it runs out.
    template <typename Enumerate>
    static std::vector<std::string> names(Enumerate enumerate) {
        std::vector<std::string> out;
        for (DWORD i = 0;; ++i) {
            char name[256];
            // Reset on each pass because the call replaces the capacity with the length of the
            // name it returned.
            DWORD length = sizeof name;
            LONG rc = enumerate(i, name, &length);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            EXPECT_EQ(rc, ERROR_SUCCESS);
            if (rc != ERROR_SUCCESS) break;
            out.emplace_back(name, length);
        }
        return out;
    }
    static std::vector<std::string> subkeys(HKEY key) {
        return names([key](DWORD i, char* name, DWORD* length) {
            return RegEnumKeyExA(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
        });
    }
    static std::vector<std::string> valueNames(HKEY key) {
        return names([key](DWORD i, char* name, DWORD* length) {
            return RegEnumValueA(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
        });
    }

    std::string base_;
    OpenedKey root_;
};

TEST_F(Registry, CreateReportsDispositionAndMakesEveryLevel) {
    OpenedKey key;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(root(), "One\\Two\\Three", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    // The same path in another case must open the existing keys rather than create a second set.
    ASSERT_EQ(RegCreateKeyExA(root(), "one\\TWO\\three", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));

    // Names compare without case but keep the case they were created with.
    ASSERT_EQ(RegOpenKeyExA(root(), "ONE\\two", 0, KEY_READ, key.put()), ERROR_SUCCESS);
    EXPECT_EQ(subkeys(key.get()), std::vector<std::string>{"Three"});
    EXPECT_EQ(RegOpenKeyExA(root(), "One\\Missing", 0, KEY_READ, key.put()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(nullptr, "One", 0, KEY_READ, key.put()), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, NamedTextIsStoredWithTheGivenSize) {
    ASSERT_EQ(setText(root(), "bare", "abc", 3), ERROR_SUCCESS);
    ASSERT_EQ(setText(root(), "terminated", "abc", 4), ERROR_SUCCESS);
    ASSERT_EQ(setText(root(), "flag", "", 1), ERROR_SUCCESS);
    // Text of size 0 is a valid value: it exists with type REG_SZ and no bytes, unlike a missing
    // one.
    ASSERT_EQ(RegSetValueExA(root(), "empty", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 0), ERROR_SUCCESS);

    struct Case {
        const char* name;
        DWORD size;
    } cases[] = {{"bare", unterminatedSize(3)}, {"terminated", 4}, {"flag", 1}, {"empty", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DWORD type = REG_NONE, size = 0;
        ASSERT_EQ(RegQueryValueExA(root(), c.name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(size, c.size);
        // A zero-filled buffer reads the same text with or without a stored terminator.
        char buffer[16] = {};
        // size is both input and output, so the capacity must be put back before the second read.
        size = sizeof buffer;
        ASSERT_EQ(RegQueryValueExA(root(), c.name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(size, c.size);
        // Sizes of 3 and more belong to the two "abc" values; flag holds only a terminator and
        // empty holds nothing, so both read as "" from the zeroed buffer.
        EXPECT_STREQ(buffer, c.size >= 3 ? "abc" : "");
    }
}

TEST_F(Registry, ShortReadGivesMoreDataAndTheSize) {
    ASSERT_EQ(setText(root(), "bare", "abcdef", 6), ERROR_SUCCESS);
    char buffer[16] = {};
    // One byte less than the six stored: the call fails but still writes the size needed, 6 on
    // Windows and 7 under Wine.
    DWORD size = 5;
    EXPECT_EQ(RegQueryValueExA(root(), "bare", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, unterminatedSize(6));

    // Windows fills a buffer of exactly the stored size; Wine wants room for a
    // terminator it then adds. The layer follows Windows.
    std::fill(std::begin(buffer), std::end(buffer), '\0');
    size = 6;
    LONG exact = RegQueryValueExA(root(), "bare", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
    if (runningUnderWine()) {
        EXPECT_EQ(exact, ERROR_MORE_DATA);
    } else {
        EXPECT_EQ(exact, ERROR_SUCCESS);
        EXPECT_EQ(std::string(buffer, 6), "abcdef");
    }
    EXPECT_EQ(size, unterminatedSize(6));

    EXPECT_EQ(RegQueryValueExA(root(), "bare", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, ValuesAreFoundWithoutCaseAndOverwrittenInPlace) {
    DWORD number = 7;
    ASSERT_EQ(setText(root(), "Binding", "host[1]", 7), ERROR_SUCCESS);
    ASSERT_EQ(setText(root(), "OPTION0", "x", 1), ERROR_SUCCESS);
    // This replaces the first value under another spelling and with another type. The listing
    // below must still show two names, with "Binding" first and in its first spelling.
    ASSERT_EQ(RegSetValueExA(root(), "binding", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
              ERROR_SUCCESS);
    DWORD type = REG_NONE, read = 0, size = sizeof read;
    ASSERT_EQ(RegQueryValueExA(root(), "BINDING", nullptr, &type, reinterpret_cast<BYTE*>(&read), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(read, 7u);
    EXPECT_EQ(valueNames(root()), (std::vector<std::string>{"Binding", "OPTION0"}));
    EXPECT_EQ(RegQueryValueExA(root(), "option1", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, DefaultValueOfASubkeyKeepsItsTerminator) {
    // The size argument is 0, yet five bytes are expected below: "text" and its terminator, which
    // RegSetValueA takes from the string itself.
    ASSERT_EQ(RegSetValueA(root(), "Child", REG_SZ, "text", 0), ERROR_SUCCESS);
    OpenedKey child;
    ASSERT_EQ(RegOpenKeyExA(root(), "Child", 0, KEY_READ, child.put()), ERROR_SUCCESS);
    // A null name and an empty name both mean the key's default value.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        DWORD type = REG_NONE, size = 0;
        ASSERT_EQ(RegQueryValueExA(child.get(), name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
        EXPECT_EQ(size, 5u);
    }
    char text[16] = {};
    LONG size = sizeof text;
    ASSERT_EQ(RegQueryValueA(root(), "Child", text, &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "text");
    EXPECT_EQ(size, 5);
    // The text went to Child, so the parent still has no default value.
    EXPECT_EQ(RegQueryValueExA(root(), nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, SubkeysEnumerateSortedWithoutCase) {
    for (const char* name : {"beta", "Alpha", "gamma", "Delta"}) {
        OpenedKey key;
        ASSERT_EQ(RegCreateKeyExA(root(), name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
    }
    // Plain byte order would give "Alpha", "Delta", "beta", "gamma", so this also proves that case
    // is ignored.
    EXPECT_EQ(subkeys(root()), (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));

    // The length is in characters and must leave room for the terminator.
    char name[8] = {};
    // "Alpha" has five characters: a capacity of 5 is too small, 6 is enough, and the length that
    // comes back is 5, without the terminator.
    DWORD length = 5;
    EXPECT_EQ(RegEnumKeyExA(root(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    length = 6;
    ASSERT_EQ(RegEnumKeyExA(root(), 0, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(length, 5u);
    EXPECT_STREQ(name, "Alpha");
    length = sizeof name;
    EXPECT_EQ(RegEnumKeyExA(root(), 4, name, &length, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, ValuesEnumerateInCreationOrder) {
    ASSERT_EQ(setText(root(), "zeta", "1", 1), ERROR_SUCCESS);
    ASSERT_EQ(setText(root(), "alpha", "22", 2), ERROR_SUCCESS);
    ASSERT_EQ(setText(root(), "Mid", "333", 3), ERROR_SUCCESS);
    // Windows keeps creation order; Wine sorts values by name. The layer follows Windows.
    std::vector<std::string> expected = runningUnderWine() ? std::vector<std::string>{"alpha", "Mid", "zeta"}
                                                           : std::vector<std::string>{"zeta", "alpha", "Mid"};
    EXPECT_EQ(valueNames(root()), expected);

    // Short name buffer, then short data buffer.
    DWORD last = 2;
    char name[8] = {};
    char data[8] = {};
    // The capacity equals the name's length, 3 for "Mid" or 4 for "zeta", which leaves no room for
    // the terminator. The data buffer is large enough, so only the name can cause the failure.
    DWORD nameLength = static_cast<DWORD>(expected[last].size());
    DWORD type = 0, size = sizeof data;
    EXPECT_EQ(RegEnumValueA(root(), last, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_MORE_DATA);
    // The last value differs by platform: "Mid" holds 3 bytes on Windows, while under Wine "zeta"
    // comes last with 1 byte, reported as 2.
    DWORD wantSize = unterminatedSize(expected[last] == "Mid" ? 3 : 1);
    nameLength = sizeof name;
    // Now the name fits and a data capacity of 0 must fail, while the needed size is still
    // reported.
    size = 0;
    EXPECT_EQ(RegEnumValueA(root(), last, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, wantSize);
    nameLength = sizeof name;
    size = sizeof data;
    ASSERT_EQ(RegEnumValueA(root(), last, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::string(name, nameLength), expected[last]);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, wantSize);
    nameLength = sizeof name;
    EXPECT_EQ(RegEnumValueA(root(), 3, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(Registry, QueryInfoCountsKeysAndValues) {
    OpenedKey key;
    ASSERT_EQ(RegCreateKeyExA(root(), "LongerName", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegCreateKeyExA(root(), "k", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(setText(root(), "classpath", "a;b;c;d", 7), ERROR_SUCCESS);
    ASSERT_EQ(setText(root(), "x", "", 1), ERROR_SUCCESS);
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyA(root(), nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &values, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 2u);
    // Name lengths leave out the terminator: "LongerName" has 10 characters and, below,
    // "classpath" has 9.
    EXPECT_EQ(maxSubKey, 10u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(maxName, 9u);
    // A lower bound, because an implementation may count the terminator it would add to the 7
    // stored bytes.
    EXPECT_GE(maxData, 7u);
}

TEST_F(Registry, DeleteRefusesKeysWithSubkeys) {
    OpenedKey key;
    ASSERT_EQ(RegCreateKeyExA(root(), "Jvm\\properties", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key.put(),
                              nullptr),
              ERROR_SUCCESS);
    // Jvm still holds "properties", so it can go only after that subkey has.
    EXPECT_EQ(RegDeleteKeyA(root(), "Jvm"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(root(), "Jvm\\properties"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(root(), "Jvm\\properties"), ERROR_FILE_NOT_FOUND);
    // The handle still open on the deleted key sees it gone.
    EXPECT_EQ(setText(key.get(), "v", "x", 1), ERROR_KEY_DELETED);
    EXPECT_EQ(RegDeleteKeyA(root(), "JVM"), ERROR_SUCCESS);
    EXPECT_TRUE(subkeys(root()).empty());
}

TEST_F(Registry, DeleteValueAndTree) {
    ASSERT_EQ(setText(root(), "isNative", "", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(root(), "ISNATIVE"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(root(), "isNative"), ERROR_FILE_NOT_FOUND);

    // RegSetValueA creates the missing levels A, B and C on the way to the value.
    ASSERT_EQ(RegSetValueA(root(), "A\\B\\C", REG_SZ, "deep", 0), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(root(), "A"), ERROR_SUCCESS);
    EXPECT_TRUE(subkeys(root()).empty());
    EXPECT_EQ(RegDeleteTreeA(root(), "A"), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, ReadOnlyHandleCannotWrite) {
    OpenedKey key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_READ, key.put()), ERROR_SUCCESS);
    EXPECT_EQ(setText(key.get(), "v", "x", 1), ERROR_ACCESS_DENIED);
    // The value doesn't exist, yet the answer is access denied: the handle's rights are checked
    // before the name is looked up.
    EXPECT_EQ(RegDeleteValueA(key.get(), "v"), ERROR_ACCESS_DENIED);
    // Reading is allowed, and the missing value shows that the refused write left nothing.
    EXPECT_EQ(RegQueryValueExA(key.get(), "v", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryRoots, ClassesRootIsMachineClasses) {
    const char* name = "ZqConformance.ClassesRoot";
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, name, REG_SZ, "seen", 0), ERROR_SUCCESS);
    char text[16] = {};
    LONG size = sizeof text;
    // Reads through the other root to show that both paths reach one key. This test has no
    // fixture, so it deletes its key itself.
    EXPECT_EQ(RegQueryValueA(HKEY_LOCAL_MACHINE, (std::string("Software\\Classes\\") + name).c_str(), text, &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "seen");
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, name), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

}  // namespace
