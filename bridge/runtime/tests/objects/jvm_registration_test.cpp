// The JVM key's manualDetach flag and the registration of a running JVM object.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "objects/jvm_registration.h"
#include "test_dispatch_server.h"
#include "zq/bridge_registry.h"
#include "zq/com_ptr.h"
#include "zq/registry_key.h"

#ifdef _WIN32
#include "../../../../platform/tests/wine_detect.h"
#else
// Without _WIN32 the detection header is not included, and the tests take the Windows branch of
// their expectations.
inline bool runningUnderWine() { return false; }
#endif

namespace {

// A name of the tests' own, because TearDown deletes the whole key of this JVM.
constexpr char kJvmName[] = "ZqRegistrationTestJvm";

class JvmKey : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // The key is made beforehand because registration opens an existing key and does not
        // create one, as the last test shows. Creating it needs write access to
        // HKEY_LOCAL_MACHINE.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, zq::bridge::jvmKeyPath(kJvmName).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, key.put(), nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        // The handle is closed before the key is deleted, so no open handle keeps the deleted key
        // pending.
        key.reset();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, zq::bridge::jvmKeyPath(kJvmName).c_str());
        CoUninitialize();
    }
    std::string readText(const char* name) {
        char buffer[4096] = {};
        // The byte held back keeps the buffer terminated for values stored without a zero. An
        // absent value reads as "<missing>", which differs from an empty one.
        DWORD size = sizeof buffer - 1;
        if (RegQueryValueExA(key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS) {
            return "<missing>";
        }
        return std::string(buffer);  // Wine counts a terminator it adds; the text is what matters
    }
    zq::UniqueHkey key;
};

// The stored size decides, not the wording: whatever fits three bytes turns the flag on. "ab" with
// its terminator takes 3 bytes and is on; "yes" with its terminator takes 4 and is off, as is a
// REG_DWORD with its 4 bytes.
TEST_F(JvmKey, ManualDetachFollowsTheThreeByteQuery) {
    struct Case {
        const char* name;
        DWORD type;
        const char* data;
        // Bytes handed to the registry, given apart from the text so that a row can leave the
        // terminator out. Null data means that no value is written at all.
        DWORD size;
        bool on;
    };
    const DWORD dword = 1;
    const Case cases[] = {
        {"absent", REG_NONE, nullptr, 0, false},
        {"empty flag as the tools write it", REG_SZ, "", 0, true},
        {"empty text with terminator", REG_SZ, "", 1, true},
        {"one character", REG_SZ, "a", 1, true},
        {"two characters with terminator", REG_SZ, "ab", 3, true},
        {"\"yes\" with terminator", REG_SZ, "yes", 4, false},
        {"a REG_DWORD", REG_DWORD, reinterpret_cast<const char*>(&dword), 4, false},
    };
    for (const Case& c : cases) {
        // Each row starts without the value, so none sees what the row before it stored. The
        // result is ignored because the first row has nothing to delete.
        RegDeleteValueA(key.get(), zq::bridge::manualDetachValue);
        if (c.data != nullptr) {
            ASSERT_EQ(RegSetValueExA(key.get(), zq::bridge::manualDetachValue, 0, c.type,
                                     reinterpret_cast<const BYTE*>(c.data), c.size),
                      ERROR_SUCCESS);
        }
        EXPECT_EQ(zq::bridge::manualDetachRequested(key.get()), c.on) << c.name;
    }
}

// Three characters stored without terminator fill the buffer exactly: Windows reads them
// (the flag is on); Wine answers ERROR_MORE_DATA. The layer follows Windows.
TEST_F(JvmKey, ManualDetachOfThreeUnterminatedCharacters) {
    // Size 3 leaves out the literal's terminator, the one difference from the "yes" row above.
    ASSERT_EQ(RegSetValueExA(key.get(), zq::bridge::manualDetachValue, 0, REG_SZ,
                             reinterpret_cast<const BYTE*>("yes"), 3),
              ERROR_SUCCESS);
    EXPECT_EQ(zq::bridge::manualDetachRequested(key.get()), !runningUnderWine());
}

TEST_F(JvmKey, RegistrationWritesUuidRunningObjectAndObjref) {
    // attach takes over the reference the new object starts with, so none is added and none leaks.
    zq::ComPtr<IDispatch> jvm = zq::ComPtr<IDispatch>::attach(new zq::testcom::TestDispatchServer());
    zq::bridge::JvmRegistration r = zq::bridge::registerRunningJvm(kJvmName, jvm.get(), &CreateObjrefMoniker);

    EXPECT_EQ(r.activeObject, S_OK);
    // 32 hexadecimal digits and 4 hyphens, without braces.
    ASSERT_EQ(r.uuidText.size(), 36u);
    EXPECT_EQ(readText(zq::bridge::uuidValue), r.uuidText);
    zq::ComPtr<IUnknown> running;
    ASSERT_EQ(GetActiveObject(r.uuid, nullptr, running.put()), S_OK);
    zq::ComPtr<IUnknown> identity;
    // COM promises a stable pointer only for IUnknown, so the object is asked for that one before
    // it is compared with the running object.
    ASSERT_EQ(jvm.queryInterface(IID_IUnknown, identity), S_OK);
    EXPECT_EQ(running.get(), identity.get());

    if (runningUnderWine()) {
        // Wine's objref moniker has no display name; the uuid and the table entry stay.
        EXPECT_EQ(r.failedAt, zq::bridge::JvmRegistrationStep::displayName);
        EXPECT_EQ(readText(zq::bridge::objrefValue), "<missing>");
    } else {
        EXPECT_EQ(r.failedAt, zq::bridge::JvmRegistrationStep::done);
        // rfind with position 0 matches only at the start, so this checks the prefix.
        EXPECT_EQ(r.displayName.rfind("objref:", 0), 0u);
        EXPECT_EQ(readText(zq::bridge::objrefValue), r.displayName);
    }

    // Every registration makes a new uuid.
    zq::bridge::JvmRegistration again = zq::bridge::registerRunningJvm(kJvmName, jvm.get(), &CreateObjrefMoniker);
    EXPECT_NE(again.uuidText, r.uuidText);
    EXPECT_EQ(readText(zq::bridge::uuidValue), again.uuidText);
    // Each registration has its own cookie, and both entries are removed while COM is still
    // initialised.
    RevokeActiveObject(r.activeCookie, nullptr);
    RevokeActiveObject(again.activeCookie, nullptr);
}

TEST_F(JvmKey, RegistrationWithoutObjrefMonikerStopsAfterTheRunningObjectTable) {
    zq::ComPtr<IDispatch> jvm = zq::ComPtr<IDispatch>::attach(new zq::testcom::TestDispatchServer());
    // The null stands for a system without the moniker function. Registration reports the step it
    // stopped at, while the uuid and the running object entry made before that step remain valid.
    zq::bridge::JvmRegistration r = zq::bridge::registerRunningJvm(kJvmName, jvm.get(), nullptr);
    EXPECT_EQ(r.failedAt, zq::bridge::JvmRegistrationStep::createMoniker);
    EXPECT_EQ(r.status, MK_E_NOOBJECT);
    EXPECT_EQ(r.activeObject, S_OK);
    EXPECT_EQ(readText(zq::bridge::uuidValue), r.uuidText);
    // The entry was made although the registration did not finish, so it still has to be revoked.
    RevokeActiveObject(r.activeCookie, nullptr);
}

// It runs without the fixture, so neither COM nor the key is set up. The null object is acceptable
// because opening the key fails first.
TEST(JvmRegistration, UnknownJvmFailsAtTheKey) {
    zq::bridge::JvmRegistration r = zq::bridge::registerRunningJvm("ZqNoSuchJvm", nullptr, &CreateObjrefMoniker);
    EXPECT_EQ(r.failedAt, zq::bridge::JvmRegistrationStep::openKey);
    EXPECT_EQ(r.status, ERROR_FILE_NOT_FOUND);
}

}  // namespace
