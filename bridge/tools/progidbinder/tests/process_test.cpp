// progidbinder.exe as a process under Wine with the real registry and BraxMk beside it:
// what a registration leaves, by reg export against an expected file (class identifier
// and BraxMk's path masked), the list, unregistration and whole 32-bit exit codes.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>
#include <zq_test/windows_process.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::string program = zqtest::deliverablePath("progidbinder.exe");
const std::string progId = "ZqBinderProcess";
const std::string clsids = "SOFTWARE\\Orvik\\BraxMkr\\CLSIDs";

std::string classIdOf(const std::string& name) {
    char buffer[256] = {};
    LONG size = sizeof buffer;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, (name + "\\CLSID").c_str(), buffer, &size) != ERROR_SUCCESS) return {};
    return buffer;
}

void clean() {
    for (const std::string& name : {progId, progId + ".1"}) {
        std::string id = classIdOf(name);
        // Anything but a 38-character identifier is passed over: an empty one would aim the
        // deletion at CLSID itself.
        if (id.size() == 38) {
            RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + id).c_str());
            RegDeleteTreeA(HKEY_LOCAL_MACHINE, (clsids + "\\" + id).c_str());
        }
        RegDeleteTreeA(HKEY_CLASSES_ROOT, name.c_str());
    }
}

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again; an empty search text changes nothing.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); !from.empty() && at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string expectedFile(const std::string& name) {
    // Binary mode keeps the CR LF line ends for a byte-for-byte comparison. A missing file reads
    // as an empty string and so fails the comparison.
    std::ifstream in(zqtest::testProgramFolder() + "progidbinder\\" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Cleaned at both ends, since these runs leave their keys in the real registry and a failed test
// may stop halfway.
class Process : public testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
};

TEST_F(Process, RegistrationListAndUnregistrationAsRegExportSeesThem) {
    zqtest::ProcessOutcome registered = zqtest::runProcess(program, "/marksafe " + progId + " jvm1:org.zq.Hello");
    EXPECT_EQ(registered.code, 0u);
    EXPECT_EQ(registered.output, "");
    const std::string id = classIdOf(progId);
    ASSERT_EQ(id.size(), 38u);

    std::string exported;
    // The expected file holds the keys in this order.
    for (const std::string& key : {"HKCR\\" + progId, "HKCR\\" + progId + ".1", "HKCR\\CLSID\\" + id,
                                   "HKLM\\" + clsids + "\\" + id}) {
        exported += zqtest::regExport(key);
    }
    std::string bridge = zqtest::deliverablePath("BraxMk.dll");
    // reg export doubles the backslashes inside string values, so the path must be doubled too
    // before it can be found: C:\a is exported as C:\\a.
    replaceAll(bridge, "\\", "\\\\");
    replaceAll(exported, bridge, "{BRAXMK}");
    replaceAll(exported, id, "{CLASS}");
    EXPECT_EQ(exported, expectedFile("marksafe.reg"));

    zqtest::ProcessOutcome listed = zqtest::runProcess(program, "/list");
    EXPECT_EQ(listed.code, 0u);
    EXPECT_NE(listed.output.find("\n" + id + "\n\tjvm1:org.zq.Hello\n\t" + progId + ".1\n"), std::string::npos)
        << listed.output;

    zqtest::ProcessOutcome removed = zqtest::runProcess(program, "/unregister " + progId);
    EXPECT_EQ(removed.code, 0u);
    EXPECT_EQ(removed.output, "");
    for (const std::string& key : {"HKCR\\" + progId, "HKCR\\" + progId + ".1", "HKCR\\CLSID\\" + id,
                                   "HKLM\\" + clsids + "\\" + id}) {
        // regExport() answers with this text when the key cannot be exported, here because it is
        // gone.
        EXPECT_EQ(zqtest::regExport(key), "(reg export failed)") << key;
    }
}

// A key below the ProgID that this account may not delete: unregistration reports it and
// ends instead of trying the same key again and again.
TEST_F(Process, AnUndeletableKeyEndsUnregistrationWithItsCode) {
    ASSERT_EQ(zqtest::runProcess(program, progId + " jvm1:org.zq.Hello").code, 0u);
    HKEY locked = nullptr;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, (progId + "\\Locked").c_str(), &locked), ERROR_SUCCESS);
    EXPLICIT_ACCESSA deny{};
    // Denies DELETE on this key to everyone, without passing the entry on to subkeys.
    BuildExplicitAccessWithNameA(&deny, const_cast<char*>("EVERYONE"), DELETE, DENY_ACCESS, NO_INHERITANCE);
    PACL acl = nullptr;
    ASSERT_EQ(SetEntriesInAclA(1, &deny, nullptr, &acl), ERROR_SUCCESS);
    // The result is kept so that the list and the key are released before the assertion can leave
    // the test.
    DWORD set = SetSecurityInfo(locked, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, acl, nullptr);
    LocalFree(acl);
    RegCloseKey(locked);
    ASSERT_EQ(set, static_cast<DWORD>(ERROR_SUCCESS));

    zqtest::ProcessOutcome removed = zqtest::runProcess(program, "/unregister " + progId);
    EXPECT_NE(removed.code, 0u) << removed.output;
    // The failure is reported for the ProgID's own key, which cannot go while the locked subkey is
    // there.
    EXPECT_NE(removed.output.find("RegDeleteKey failed for " + progId + ": "), std::string::npos) << removed.output;
    // The subkeys before it in index order are gone; the ProgID and the lock stay.
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, progId + "\\CLSID"));
    EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, progId)) << removed.output;

    // Lift the lock so that the test's clean-up can remove the ProgID.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, (progId + "\\Locked").c_str(), 0, WRITE_DAC, &locked), ERROR_SUCCESS);
    // A null list grants everyone full access, and the flag lets entries from the parent key be
    // inherited again.
    SetSecurityInfo(locked, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                    nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(locked);
}

// BraxMk is taken from the program's own folder only: a copy in the current folder is
// never loaded, and registration then fails with E_FAIL, whole.
TEST_F(Process, BraxMkIsNotTakenFromTheCurrentFolder) {
    char temp[MAX_PATH] = {};
    GetTempPathA(sizeof temp, temp);
    // "alone" gets the program and its texts without BraxMk; "planted" gets BraxMk and becomes the
    // current folder. If the current folder were searched, the registration below could find the
    // library there.
    const std::string alone = std::string(temp) + "zq-progidbinder-alone\\";
    const std::string planted = std::string(temp) + "zq-progidbinder-planted\\";
    CreateDirectoryA(alone.c_str(), nullptr);
    CreateDirectoryA(planted.c_str(), nullptr);
    for (const char* file : {"progidbinder.exe", "progidbinderenglishtoolstrings.dll"}) {
        // FALSE lets the copy overwrite files that an earlier run left behind.
        ASSERT_TRUE(CopyFileA(zqtest::deliverablePath(file).c_str(), (alone + file).c_str(), FALSE));
    }
    for (const char* file : {"BraxMk.dll", "nativeinvoke.dll"}) {
        ASSERT_TRUE(CopyFileA(zqtest::deliverablePath(file).c_str(), (planted + file).c_str(), FALSE));
    }
    zqtest::ProcessOutcome r = zqtest::runProcess(alone + "progidbinder.exe", progId + " jvm1:org.zq.Hello", planted);
    // The process must hand on all 32 bits of E_FAIL, not just the low byte 5.
    EXPECT_EQ(r.code, 0x80004005u);
    EXPECT_EQ(r.output.rfind("The bridge library BraxMk.dll could not be loaded (", 0), 0u) << r.output;
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, progId));

    // A second exit code, from the tool's own argument check: 1016 characters are one more than a
    // ProgID may have.
    zqtest::ProcessOutcome tooLong = zqtest::runProcess(program, std::string(1016, 'P') + " jvm1:a.B");
    EXPECT_EQ(tooLong.code, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    for (const std::string& folder : {alone, planted}) {
        // RemoveDirectoryA takes only an empty folder, so the files go first. Deleting a name that
        // is absent from one of the folders just fails and changes nothing.
        for (const char* file : {"progidbinder.exe", "progidbinderenglishtoolstrings.dll", "BraxMk.dll",
                                 "nativeinvoke.dll"}) {
            DeleteFileA((folder + file).c_str());
        }
        RemoveDirectoryA(folder.c_str());
    }
}

}  // namespace
