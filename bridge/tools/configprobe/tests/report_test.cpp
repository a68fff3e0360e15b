// configprobe.exe as a process under Wine over a prepared registry and the model's fixture
// type library: the whole report line for line against an expected file (time, user,
// groups, host and environment masked), the usage, and each problem from a registry made
// to cause it.
#include <gtest/gtest.h>
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>
#include <zq_test/windows_process.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

const std::string program = zqtest::deliverablePath("configprobe.exe");
const std::string work = zqtest::testProgramFolder() + "configprobe\\";
const std::string library = work + "probe.tlb";
const std::string shape = "{7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e20}";
const std::string app1 = "{7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e81}";
const std::string app2 = "{7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e82}";
const std::string bridgeRoot = "SOFTWARE\\Orvik\\BraxMkr";
const std::string recordedKey = "Software\\Orvik\\Braxonia\\1.1\\wrapgen\\init";
const char* const progIds[] = {"ZqProbe.Shape", "ZqProbe.NoClsid", "ZqProbe.NoDefault", "ZqProbe.Dangling"};

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string lines;  // CR LF read as LF
    for (char c : text) {
        if (c != '\r') lines += c;
    }
    return lines;
}

struct Key {
    HKEY root;
    std::string path;
};

void setValue(const Key& key, const char* name, DWORD type, const void* data, size_t size) {
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyA(key.root, key.path.c_str(), &handle), ERROR_SUCCESS) << key.path;
    if (name != nullptr || data != nullptr) {
        ASSERT_EQ(RegSetValueExA(handle, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
                  ERROR_SUCCESS);
    }
    RegCloseKey(handle);
}
void setString(const Key& key, const char* name, const std::string& data, DWORD type = REG_SZ) {
    setValue(key, name, type, data.c_str(), data.size() + 1);
}
void setNumber(const Key& key, const char* name, DWORD number, DWORD type = REG_DWORD) {
    setValue(key, name, type, &number, sizeof number);
}
void setDescriptor(const Key& key, const char* name, const char* sddl) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ULONG size = 0;
    ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, &size));
    setValue(key, name, REG_BINARY, descriptor, size);
    LocalFree(descriptor);
}

const std::string lockedKey = bridgeRoot + "\\locked";

// A subkey nobody may read (everyone denied KEY_READ), or its lock lifted again.
void lock(bool on) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, lockedKey.c_str(), 0, WRITE_DAC, &key) != ERROR_SUCCESS) return;
    PACL acl = nullptr;
    if (on) {
        EXPLICIT_ACCESSA deny{};
        BuildExplicitAccessWithNameA(&deny, const_cast<char*>("EVERYONE"), KEY_READ, DENY_ACCESS, NO_INHERITANCE);
        EXPECT_EQ(SetEntriesInAclA(1, &deny, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
    }
    EXPECT_EQ(SetSecurityInfo(key, SE_REGISTRY_KEY,
                              DACL_SECURITY_INFORMATION | (on ? 0 : UNPROTECTED_DACL_SECURITY_INFORMATION), nullptr,
                              nullptr, acl, nullptr),
              static_cast<DWORD>(ERROR_SUCCESS));
    if (acl != nullptr) LocalFree(acl);
    RegCloseKey(key);
}

void clean() {
    lock(false);
    for (const std::string& path : {"CLSID\\" + shape, "AppID\\" + app1, "AppID\\" + app2}) {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, path.c_str());
    }
    for (const char* progId : progIds) RegDeleteTreeA(HKEY_CLASSES_ROOT, progId);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, bridgeRoot.c_str());
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, recordedKey.c_str(), 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "typeLib");
        RegCloseKey(key);
    }
    DeleteFileA((work + "report.txt").c_str());
}

// The registry the report reads: the fixture's Shape class registered with servers, an
// AppID that names a second AppID which names the first back, the ProgIDs, and the
// bridge's tree holding one value of each kind the value rules tell apart.
void prepare() {
    const Key clsid{HKEY_CLASSES_ROOT, "CLSID\\" + shape};
    setString(clsid, nullptr, "Probe shape");
    setString(clsid, "AppID", app1);
    setString({HKEY_CLASSES_ROOT, clsid.path + "\\InprocServer32"}, nullptr, "C:\\windows\\regedit.exe -Embedding");
    setString({HKEY_CLASSES_ROOT, clsid.path + "\\LocalServer32"}, nullptr, "C:\\nowhere\\probe.exe /Automation");
    setString({HKEY_CLASSES_ROOT, clsid.path + "\\ProgID"}, nullptr, "ZqProbe.Shape");

    const Key first{HKEY_CLASSES_ROOT, "AppID\\" + app1};
    setString(first, nullptr, "Probe application");
    setString(first, "AppID", app2);
    setString(first, "DllSurrogate", "");
    setNumber(first, "AuthenticationLevel", 4);
    setDescriptor(first, "LaunchPermission", "O:BAG:BAD:(A;;0x3;;;WD)(D;;0x3;;;AN)(AU;SA;0x3;;;WD)");
    const BYTE notADescriptor[] = {1, 2, 3};
    setValue(first, "AccessPermission", REG_BINARY, notADescriptor, sizeof notADescriptor);
    const Key second{HKEY_CLASSES_ROOT, "AppID\\" + app2};
    setString(second, nullptr, "Second application");
    setString(second, "AppID", app1);

    setString({HKEY_CLASSES_ROOT, "ZqProbe.Shape\\CLSID"}, nullptr, shape);
    setString({HKEY_CLASSES_ROOT, "ZqProbe.NoClsid"}, nullptr, "no CLSID key");
    setValue({HKEY_CLASSES_ROOT, "ZqProbe.NoDefault\\CLSID"}, nullptr, REG_SZ, nullptr, 0);
    setString({HKEY_CLASSES_ROOT, "ZqProbe.Dangling\\CLSID"}, nullptr, "{7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5eff}");

    const Key bridge{HKEY_LOCAL_MACHINE, bridgeRoot};
    setNumber(bridge, "AuthenticationLevel", 9);
    setNumber(bridge, "LegacyAuthenticationLevel", 0x02000000, REG_DWORD_BIG_ENDIAN);  // 2, big-endian
    setNumber(bridge, "count", static_cast<DWORD>(-5));
    setString(bridge, "EnableDCOM", "n");
    setString(bridge, "EnableRemoteConnect", "N");
    setString(bridge, "LocalServer32", "%SystemRoot%\\regedit.exe", REG_EXPAND_SZ);
    setString(bridge, "InprocServer32", "\"C:\\windows\\regedit.exe\" /s");
    setValue(bridge, "nothing", REG_NONE, nullptr, 0);
    setValue(bridge, "list", REG_MULTI_SZ, "a\0b\0", 5);
    const unsigned long long big = 1;
    setValue(bridge, "big", REG_QWORD, &big, sizeof big);
    setValue(bridge, "blob", REG_BINARY, notADescriptor, sizeof notADescriptor);
    setDescriptor(bridge, "DefaultLaunchPermission", "O:BAG:BA");  // no access list
    setString({HKEY_LOCAL_MACHINE, bridgeRoot + "\\jvm1"}, "classpath", "c:\\classes");
    setValue({HKEY_LOCAL_MACHINE, bridgeRoot + "\\jvm1\\properties"}, nullptr, REG_SZ, nullptr, 0);
    setNumber({HKEY_LOCAL_MACHINE, bridgeRoot + "\\jvm1\\properties\\inner"}, "AuthenticationLevel", 6);
    setString(bridge, "AppID", "{7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5e8f}");  // no such AppID
    setString({HKEY_LOCAL_MACHINE, lockedKey}, "hidden", "x");
    lock(true);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// The text between a section's heading and the next heading, replaced by a mark.
void maskSection(std::string& report, const std::string& heading, const std::string& mark) {
    const size_t start = report.find(heading);
    if (start == std::string::npos) return;
    const size_t body = start + heading.size();
    size_t end = report.find("\n--- ", body);
    if (end == std::string::npos) end = report.size();
    report.replace(body, end - body, mark);
}

// What differs between machines and runs: the system's version, the time, the user and
// groups, the host's addresses and the environment.
std::string masked(std::string report) {
    report = std::regex_replace(report, std::regex("Microsoft Windows NT [^\n]*"), "Microsoft Windows NT <version>");
    report = std::regex_replace(report, std::regex("Time: \\d\\d:\\d\\d:\\d\\d\n"), "Time: <time>\n");
    report = std::regex_replace(report, std::regex("Date: \\d\\d/\\d\\d/\\d\\d\n"), "Date: <date>\n");
    maskSection(report, "--- Checking Username ---\n", "<user and groups>\n");
    maskSection(report, "--- IP configuration ---\n", "<host and addresses>\n");
    maskSection(report, "--- Environment Variables ---\n", "<environment>\n");
    replaceAll(report, library, "<library>");
    return report;
}

std::string section(const std::string& report, const std::string& heading) {
    const size_t start = report.find(heading);
    if (start == std::string::npos) return "(no section " + heading + ")";
    const size_t end = report.find("\n--- ", start + heading.size());
    return report.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

class Report : public testing::Test {
protected:
    void SetUp() override {
        clean();
        prepare();
    }
    void TearDown() override { clean(); }
    static zqtest::ProcessOutcome probe(const std::string& arguments) {
        return zqtest::runProcess(program, arguments, work);
    }
};

// The expected file lists a key's values sorted by name, as Wine enumerates them (Windows
// enumerates them in creation order); the OLE key's values are those of Wine's prefix.
TEST_F(Report, WholeReportToAFileLineForLine) {
    SetEnvironmentVariableA("ZQ_PROBE_MARK", "present");
    const zqtest::ProcessOutcome run =
        probe("report.txt /TypeLib \"" + library + "\" /progid ZqProbe.Shape /rhost nowhere.invalid");
    SetEnvironmentVariableA("ZQ_PROBE_MARK", nullptr);
    EXPECT_EQ(run.code, 0u);
    EXPECT_EQ(run.output, "");
    const std::string report = readFile(work + "report.txt");
    EXPECT_EQ(masked(report), readFile(work + "expected-report.txt")) << report;

    // What the masks hide is there all the same.
    EXPECT_NE(section(report, "--- Checking Username ---").find("\nUSER:"), std::string::npos) << report;
    EXPECT_NE(section(report, "--- IP configuration ---").find("\nHostname = "), std::string::npos) << report;
    EXPECT_NE(report.find("\nZQ_PROBE_MARK=present\n"), std::string::npos);
}

TEST_F(Report, UsageInsteadOfAReport) {
    const std::string usage = readFile(work + "expected-usage.txt");
    for (const char* arguments : {"report.dll", "REPORT.TLB", "x.Ocx", "r.exe", "/?", "/typelib", "/rhost /progid x",
                                  "/bogus", "/progid"}) {
        const zqtest::ProcessOutcome run = probe(arguments);
        EXPECT_EQ(run.code, 0u) << arguments;
        EXPECT_EQ(run.output, usage) << arguments;
    }
    EXPECT_EQ(probe(std::string(256, 'r')).output, usage);
    EXPECT_EQ(GetFileAttributesA((work + "report.dll").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Report, ArgumentsThatEndTheProgram) {
    const struct {
        std::string arguments;
        std::string output;
    } cases[] = {
        {"/typelib nothere.tlb", "*** typelib nothere.tlb not found\n"},
        {"Z:\\no\\such\\folder\\r.txt", "*** The report file Z:\\no\\such\\folder\\r.txt cannot be created.\n"},
    };
    for (const auto& c : cases) {
        const zqtest::ProcessOutcome run = probe(c.arguments);
        EXPECT_EQ(run.code, 0u) << c.arguments;
        EXPECT_EQ(run.output, c.output) << c.arguments;
    }
}

TEST_F(Report, ProgIdProblems) {
    const struct {
        const char* progId;
        std::string lines;
    } cases[] = {
        {"ZqProbe.NoClsid", "*** No CLSID entry for prog id\n"},
        {"ZqProbe.Missing", "*** No CLSID entry for prog id\n"},
        {"ZqProbe.NoDefault", "*** Could not query default value of CLSID entry(2)\n"},
        {"ZqProbe.Dangling", "*** No AppId entry for CLSID:{7d1c0a10-5e2b-4c61-9a0e-2f1b3c4d5eff}\n"},
    };
    for (const auto& c : cases) {
        const std::string heading = std::string("--- Checking prog id: ") + c.progId + " ---\n";
        EXPECT_EQ(section(probe(std::string("/progid ") + c.progId).output, heading), heading + c.lines);
    }
}

TEST_F(Report, TypeLibraryRecordedByTheGeneratorOrNone) {
    const std::string heading = "--- opening typelib: ";
    EXPECT_EQ(probe("").output.find(heading), std::string::npos);
    setString({HKEY_CURRENT_USER, recordedKey}, "typeLib", library);
    const std::string report = probe("").output;
    EXPECT_NE(report.find("\n" + heading + library + " ---\n-----------------------------------\nClass Name = Shape\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("--- Checking prog id"), std::string::npos);

    // A file that is no type library lists no classes.
    const std::string notALibrary = work + "expected-usage.txt";
    const std::string failed = section(probe("/typelib \"" + notALibrary + "\"").output, heading);
    EXPECT_EQ(failed, heading + notALibrary + " ---\n*** Error opening typelib: " + notALibrary + "\n");
}

// Without the OLE key the report stops there and the program ends with the registry's
// error code. The key is Wine's own: it is saved by reg export and imported back.
TEST_F(Report, MissingOleKeyEndsTheProgramWithItsError) {
    const std::string ole = "HKLM\\SOFTWARE\\Microsoft\\Ole";
    const std::string saved = work + "ole.reg";
    const std::string reg = zqtest::systemProgram("reg.exe");
    const std::string before = zqtest::regExport(ole);
    ASSERT_NE(before, "(reg export failed)");
    ASSERT_EQ(zqtest::runProcess(reg, "export " + ole + " \"" + saved + "\" /y").code, 0u);
    ASSERT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Ole"), ERROR_SUCCESS);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Ole");
    const zqtest::ProcessOutcome run = probe("");
    EXPECT_EQ(zqtest::runProcess(reg, "import \"" + saved + "\"").code, 0u);
    DeleteFileA(saved.c_str());
    EXPECT_EQ(zqtest::regExport(ole), before);

    EXPECT_EQ(run.code, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    const std::string tail = "\n--- Checking DCOM settings ---\nDCOM version supports accessing Java from COM\n"
                             "*** Cannot open registry key \"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Ole\" - is DCOM "
                             "installed? (No such file or directory)\n";
    ASSERT_GE(run.output.size(), tail.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - tail.size()), tail) << run.output;
}

}  // namespace
