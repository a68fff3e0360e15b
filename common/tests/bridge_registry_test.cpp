// The bridge registry layout's rules: encodings, reader limits, connection modes, names.
#include <gtest/gtest.h>
#include <windows.h>
#include <zq/bridge_registry.h>

#include <string>

namespace {

using namespace zq::bridge;

// Gives each test an empty key under HKEY_CURRENT_USER. The process id in its name keeps test
// programs running at the same time apart.
class BridgeRegistry : public testing::Test {
protected:
    void SetUp() override {
        path_ = "Software\\ZqBridgeLayout" + std::to_string(GetCurrentProcessId());
        // Clears what an interrupted run with the same process id may have left. The result is
        // ignored because the key is normally absent.
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  key_.put(), nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // The handle is closed first: Windows keeps a deleted key around until its last open
        // handle is gone.
        key_.reset();
        RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str());
    }
    HKEY key() const { return key_.get(); }
    // With no data buffer the query returns just the stored size in bytes, which counts a
    // terminator if one was written. That makes the encoding visible, where the readers would hide
    // it.
    DWORD storedSize(HKEY k, const char* name) {
        DWORD size = 0;
        EXPECT_EQ(RegQueryValueExA(k, name, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
        return size;
    }

    std::string path_;
    zq::UniqueHkey key_;
};

// Covers the three encodings by their stored size: a named text without its terminator, a flag as
// a single byte, and a default value with its terminator.
TEST_F(BridgeRegistry, WritersStoreNamedTextsBareFlagsAsOneZeroAndDefaultsTerminated) {
    ASSERT_EQ(writeText(key(), bindingValue, "host[1350]"), ERROR_SUCCESS);
    ASSERT_EQ(writeFlag(key(), isNativeValue), ERROR_SUCCESS);
    ASSERT_EQ(writeDefault(key(), "Jvm1\\CLSID", monikerClsid), ERROR_SUCCESS);
    // "host[1350]" has 10 characters, so 10 bytes means that no terminator was stored.
    EXPECT_GE(storedSize(key(), bindingValue), 10u);  // Wine counts one more, see the platform cases
    EXPECT_LE(storedSize(key(), bindingValue), 11u);
    EXPECT_EQ(storedSize(key(), isNativeValue), 1u);
    zq::UniqueHkey clsid;
    ASSERT_EQ(RegOpenKeyExA(key(), "Jvm1\\CLSID", 0, KEY_READ, clsid.put()), ERROR_SUCCESS);
    // A CLSID in braces has 38 characters; the terminator makes it 39 bytes.
    EXPECT_EQ(storedSize(clsid.get(), nullptr), 39u);

    // Readers see the same text either way.
    EXPECT_EQ(readValue(key(), bindingValue).text, "host[1350]");
    EXPECT_EQ(readValue(clsid.get(), nullptr).text, monikerClsid);
    EXPECT_TRUE(readFlag(key(), isNativeValue));
    // This value was not written, so an absent flag reads as off.
    EXPECT_FALSE(readFlag(key(), java2Value));
}

// The limit lies between two and three characters. "yes" is refused even when stored as 3 bare
// bytes, because the reader's buffer needs room for a terminator as well. A REG_DWORD reads as off
// although its number is 1.
TEST_F(BridgeRegistry, ABufferOfNBytesHoldsAtMostNMinusOneCharacters) {
    DWORD number = 1;
    struct Case {
        const char* what;
        std::string text;  // empty with isDword: a REG_DWORD
        bool terminated;
        bool isDword;
        bool on;
    } cases[] = {
        {"one character", "1", false, false, true},
        {"two characters", "12", false, false, true},
        {"three characters bare", "yes", false, false, false},
        {"three characters terminated", "yes", true, false, false},
        {"a DWORD", "", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.isDword) {
            // Every case writes the same value name. Setting a value replaces both its type and
            // its data, so nothing has to be deleted between the rounds.
            ASSERT_EQ(RegSetValueExA(key(), manualDetachValue, 0, REG_DWORD, reinterpret_cast<BYTE*>(&number), 4),
                      ERROR_SUCCESS);
        } else {
            // The byte count alone decides whether the terminator is stored: "yes" goes in as 3 or
            // 4 bytes from the same c_str().
            ASSERT_EQ(RegSetValueExA(key(), manualDetachValue, 0, REG_SZ,
                                     reinterpret_cast<const BYTE*>(c.text.c_str()),
                                     static_cast<DWORD>(c.text.size() + (c.terminated ? 1 : 0))),
                      ERROR_SUCCESS);
        }
        EXPECT_EQ(readFlag(key(), manualDetachValue, manualDetachBufferSize), c.on);
    }
}

// Without isNative the mode is Dcom even if an inproc value exists. With isNative, an inproc text
// of up to 259 characters selects InProcess; from 260 on it counts as absent and the mode falls
// back to Native.
TEST_F(BridgeRegistry, ConnectionModeFollowsTheKey) {
    struct Case {
        const char* what;
        bool isNative;
        size_t inprocLength;  // 0: no inproc value
        JvmConnectionMode mode;
    } cases[] = {
        {"no isNative", false, 20, JvmConnectionMode::Dcom},
        {"isNative alone", true, 0, JvmConnectionMode::Native},
        {"isNative and inproc", true, 20, JvmConnectionMode::InProcess},
        {"inproc of 259 characters", true, 259, JvmConnectionMode::InProcess},
        {"inproc of 260 characters", true, 260, JvmConnectionMode::Native},
        {"inproc of 300 characters", true, 300, JvmConnectionMode::Native},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both values may be left from the previous case and would change the mode of this one. In
        // the first round there is nothing to delete, so the results are ignored.
        RegDeleteValueA(key(), isNativeValue);
        RegDeleteValueA(key(), inprocValue);
        if (c.isNative) {
            ASSERT_EQ(writeFlag(key(), isNativeValue), ERROR_SUCCESS);
        }
        if (c.inprocLength > 0) {
            // The prefix "C:\" takes three characters: for 259 it is followed by 256 letters. A
            // length of 1 or 2 would wrap around in the subtraction, so cases use 0 or at least 3.
            ASSERT_EQ(writeText(key(), inprocValue, "C:\\" + std::string(c.inprocLength - 3, 'j')), ERROR_SUCCESS);
        }
        EXPECT_EQ(connectionModeOf(key()), c.mode);
    }
}

TEST_F(BridgeRegistry, WalkersSkipOnlyTheExactNames) {
    // The child handle closes when the lambda returns, while the key itself stays for the walkers
    // to find.
    auto create = [this](const char* name) {
        zq::UniqueHkey child;
        EXPECT_EQ(RegCreateKeyExA(key(), name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, child.put(), nullptr),
                  ERROR_SUCCESS);
    };
    for (const char* name : {"CLSIDs", "jvms", "Jvm1"}) create(name);
    LONG last = ERROR_SUCCESS;
    EXPECT_EQ(jvmNames(key(), 256, &last), (std::vector<std::string>{"Jvm1"}));
    // The walk reports the code that ended it, which tells a complete list from one broken off by
    // an error.
    EXPECT_EQ(last, ERROR_NO_MORE_ITEMS);

    // The same key names in other letter case are JVMs to the walkers.
    ASSERT_EQ(RegDeleteKeyA(key(), "CLSIDs"), ERROR_SUCCESS);
    // The registry ignores case when it looks up a key but keeps the spelling it was created with.
    // Had "CLSIDs" not been deleted first, this call would open it and the old spelling would
    // remain.
    create("clsids");
    // "jvms" still exists in its exact spelling and is still skipped.
    EXPECT_EQ(jvmNames(key(), 256), (std::vector<std::string>{"clsids", "Jvm1"}));
}

// Reading starts at OPTION0 and stops at the first gap, so OPTION3 is lost in both of the first
// two cases: once because OPTION2 is missing, once because it is empty.
TEST_F(BridgeRegistry, OptionsEndAtTheFirstMissingOrEmptyNumber) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> values;
        std::vector<std::string> options;
    } cases[] = {
        {"0, 1 and 3", {{"OPTION0", "-Xa"}, {"OPTION1", "-Xb"}, {"OPTION3", "-Xd"}}, {"-Xa", "-Xb"}},
        {"0, 1, empty 2 and 3", {{"OPTION0", "-Xa"}, {"OPTION1", "-Xb"}, {"OPTION2", ""}, {"OPTION3", "-Xd"}},
         {"-Xa", "-Xb"}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the numbers of the previous case; a leftover OPTION0 would otherwise show up in
        // the case without values.
        RegDeleteTreeA(key(), propertiesKey);
        zq::UniqueHkey properties;
        ASSERT_EQ(RegCreateKeyExA(key(), propertiesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, properties.put(),
                                  nullptr),
                  ERROR_SUCCESS);
        for (const auto& [name, text] : c.values) ASSERT_EQ(writeText(properties.get(), name, text), ERROR_SUCCESS);
        EXPECT_EQ(readOptions(properties.get()), c.options);
        // Each case that has values has an OPTION0, so a filled list and a key that holds options
        // coincide here.
        EXPECT_EQ(holdsOptions(properties.get()), !c.values.empty());
    }
    // JDK 1.1 style: property names; a later option0 (any case) is still read as an option.
    RegDeleteTreeA(key(), propertiesKey);
    zq::UniqueHkey properties;
    ASSERT_EQ(RegCreateKeyExA(key(), propertiesKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, properties.put(), nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(writeText(properties.get(), "java.home", "C:\\jdk"), ERROR_SUCCESS);
    // A property name such as java.home does not make the key one that holds options.
    EXPECT_FALSE(holdsOptions(properties.get()));
    ASSERT_EQ(writeText(properties.get(), "option0", "-Xa"), ERROR_SUCCESS);
    EXPECT_EQ(readOptions(properties.get()), std::vector<std::string>{"-Xa"});
}

// The accepted names start with a letter and go on with letters or digits. Refused are an empty
// name, a leading digit, a hyphen, a space, a slash and a byte beyond ASCII; a null pointer is
// refused too, not read.
TEST(BridgeNames, JvmNameRule) {
    struct Case {
        const char* name;
        bool valid;
    } cases[] = {{"java2", true}, {"J", true}, {"Jvm10", true}, {"", false},   {"2jvm", false},
                 {"my-jvm", false}, {"my jvm", false}, {"/native", false}, {"jvm\xe9", false}};
    for (const Case& c : cases) EXPECT_EQ(isValidJvmName(c.name), c.valid) << c.name;
    EXPECT_FALSE(isValidJvmName(nullptr));
}

TEST(BridgeNames, ClassDisplayNameSplitsAtTheFirstColon) {
    ClassDisplayName name;
    ASSERT_TRUE(splitClassDisplayName("jvm1:com.x.Y:extra", name));
    EXPECT_EQ(name.jvmName, "jvm1");
    // Later colons stay part of the class name, and a text without a colon is reported as a
    // failure.
    EXPECT_EQ(name.javaClass, "com.x.Y:extra");
    EXPECT_FALSE(splitClassDisplayName("noColon", name));
}

TEST(BridgeNames, PathsAndRecognisedTexts) {
    // The texts are compared exactly, letter case included. The registry itself would treat
    // "Software" and "SOFTWARE" as the same key.
    EXPECT_EQ(jvmKeyPath("jvm1"), "Software\\Orvik\\BraxMkr\\jvm1");
    EXPECT_EQ(propertiesKeyPath("jvm1"), "Software\\Orvik\\BraxMkr\\jvm1\\properties");
    EXPECT_EQ(clsidMappingPath("{X}"), "SOFTWARE\\Orvik\\BraxMkr\\CLSIDs\\{X}");
    EXPECT_TRUE(isBridgeClassDescription("Java class a.B (via Braxonia)"));
    EXPECT_FALSE(isBridgeClassDescription("Java class a.B"));
    // A setting is on for a text like "10" too, not just for "1", whereas the word "true" leaves
    // it off.
    EXPECT_TRUE(settingIsOn("10"));
    EXPECT_FALSE(settingIsOn("true"));
    EXPECT_FALSE(settingIsOn(""));
}

}  // namespace
