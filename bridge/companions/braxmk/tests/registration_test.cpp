// BraxMk's self-registration as the system runs it: regsvr32 under Wine, the exports
// called straight in the Linux build. Compares the keys left under HKEY_CLASSES_ROOT.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string monikerClass = "CLSID\\{41C6FBB0-17AE-11D3-B481-204C4F4F5020}";
const std::string factoryClass = "CLSID\\{3AF65302-2027-11D3-B4A7-204C4F4F5020}";
const char* const progIds[] = {"BraxMk.BraxoniaMoniker.1", "BraxMk.BraxoniaMoniker", "BraxMk.BraxoniaClassFactory.1",
                               "BraxMk.BraxoniaClassFactory"};

std::string dll() { return zqtest::deliverablePath("BraxMk.dll"); }

// The keys registration leaves, one tree per top key: each key with its values in name
// order ("" the default value).
struct ExpectedKey {
    std::string path;
    std::vector<std::pair<std::string, std::string>> values;
};
using ExpectedTree = std::vector<ExpectedKey>;

ExpectedTree classTree(const std::string& key, const char* description, const char* progId, const char* independent) {
    return {{key, {{"", description}}},
            {key + "\\InprocServer32", {{"", dll()}, {"ThreadingModel", "both"}}},
            {key + "\\ProgID", {{"", progId}}},
            {key + "\\VersionIndependentProgID", {{"", independent}}}};
}

ExpectedTree progIdTree(const char* progId, const char* description, const char* clsid) {
    return {{progId, {{"", description}}}, {std::string(progId) + "\\CLSID", {{"", clsid}}}};
}

std::vector<ExpectedTree> expectedTrees() {
    const char* moniker = "{41C6FBB0-17AE-11D3-B481-204C4F4F5020}";
    const char* factory = "{3AF65302-2027-11D3-B4A7-204C4F4F5020}";
    return {classTree(monikerClass, "BraxoniaMoniker Class", "BraxMk.BraxoniaMoniker.1", "BraxMk.BraxoniaMoniker"),
            classTree(factoryClass, "BraxoniaClassFactory Class", "BraxMk.BraxoniaClassFactory.1",
                      "BraxMk.BraxoniaClassFactory"),
            progIdTree(progIds[0], "BraxoniaMoniker Class", moniker),
            progIdTree(progIds[1], "BraxoniaMoniker Class", moniker),
            progIdTree(progIds[2], "BraxoniaClassFactory Class", factory),
            progIdTree(progIds[3], "BraxoniaClassFactory Class", factory)};
}

// As zqtest::dumpKey writes it.
std::string asDump(const ExpectedTree& tree) {
    std::string out;
    for (const ExpectedKey& key : tree) {
        out += "[" + key.path + "]\n";
        for (const auto& [name, value] : key.values) out += (name.empty() ? "@" : name) + "=" + value + "\n";
    }
    return out;
}

#ifdef _WIN32
// As reg.exe export writes it (read back as narrow text with LF line ends).
std::string asRegExport(const ExpectedTree& tree) {
    auto quoted = [](const std::string& text) {
        std::string out = "\"";
        for (char c : text) out += c == '\\' ? std::string("\\\\") : std::string(1, c);
        return out + "\"";
    };
    std::string out = "Windows Registry Editor Version 5.00\n\n";
    for (const ExpectedKey& key : tree) {
        out += "[HKEY_CLASSES_ROOT\\" + key.path + "]\n";
        for (const auto& [name, value] : key.values) out += (name.empty() ? "@" : quoted(name)) + "=" + quoted(value) + "\n";
        out += "\n";
    }
    return out;
}

DWORD runAndWait(std::string command) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        return GetLastError();
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

// reg export of one key into a temporary file, as narrow text.
std::string regExport(const std::string& key) {
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    std::string file = std::string(folder) + "zq-braxmk-export.reg";
    DeleteFileA(file.c_str());
    if (runAndWait("reg.exe export \"HKCR\\" + key + "\" \"" + file + "\" /y") != 0) return "(reg export failed)";
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DeleteFileA(file.c_str());
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {  // UTF-16LE after its byte-order mark
        char c = bytes[i];
        if (c != '\r') text += c;
    }
    return text;
}
#endif

HRESULT run(bool unregister) {
#ifdef _WIN32
    std::string command = std::string("regsvr32.exe /s ") + (unregister ? "/u " : "") + "\"" + dll() + "\"";
    return runAndWait(command) == 0 ? S_OK : E_FAIL;
#else
    HMODULE module = LoadLibraryA(dll().c_str());
    if (module == nullptr) return E_FAIL;
    auto entry = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, unregister ? "DllUnregisterServer" : "DllRegisterServer")));
    HRESULT hr = entry != nullptr ? entry() : E_FAIL;
    FreeLibrary(module);
    return hr;
#endif
}

TEST(BraxMkRegistration, WritesItsClassesAndTypeLibraryAndRemovesThem) {
    // A stale class key is replaced whole.
    ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, (monikerClass + "\\Stale").c_str(), REG_SZ, "old", 0), ERROR_SUCCESS);
    ASSERT_EQ(run(false), S_OK);

    for (const ExpectedTree& tree : expectedTrees()) {
        EXPECT_EQ(zqtest::dumpKey(HKEY_CLASSES_ROOT, tree.front().path), asDump(tree));
#ifdef _WIN32
        EXPECT_EQ(regExport(tree.front().path), asRegExport(tree));
#endif
    }

#ifdef _WIN32
    // The type library registers with the system's own oleaut32.
    const GUID libId = {0x41C6FBA1, 0x17AE, 0x11D3, {0xB4, 0x81, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20}};
    const GUID jvmId = {0x652F3880, 0x2C14, 0x11D4, {0xB7, 0x5F, 0x20, 0x4C, 0x4F, 0x4F, 0x50, 0x20}};
    const std::string typeLib = "TypeLib\\{41C6FBA1-17AE-11D3-B481-204C4F4F5020}";
    std::string libraryKeys = zqtest::dumpKey(HKEY_CLASSES_ROOT, typeLib);
    EXPECT_NE(libraryKeys.find("[" + typeLib + "\\1.0]\n@=BraxMk 1.0 Type Library\n"), std::string::npos) << libraryKeys;
    EXPECT_NE(libraryKeys.find("[" + typeLib + "\\1.0\\0\\win64]\n@=" + dll() + "\n"), std::string::npos)
        << libraryKeys;
    EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, "Interface\\{652F3880-2C14-11D4-B75F-204C4F4F5020}"));
    ITypeLib* library = nullptr;
    ASSERT_EQ(LoadRegTypeLib(libId, 1, 0, 0, &library), S_OK);
    BSTR name = nullptr, help = nullptr;
    ASSERT_EQ(library->GetDocumentation(-1, &name, &help, nullptr, nullptr), S_OK);
    EXPECT_EQ(std::wstring(name), L"BRAXMKLib");
    EXPECT_EQ(std::wstring(help), L"BraxMk 1.0 Type Library");
    SysFreeString(name);
    SysFreeString(help);
    ITypeInfo* info = nullptr;
    ASSERT_EQ(library->GetTypeInfoOfGuid(jvmId, &info), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_TRUE(attributes->wTypeFlags & TYPEFLAG_FDUAL);
    info->ReleaseTypeAttr(attributes);
    info->Release();
    library->Release();
#endif

    ASSERT_EQ(run(true), S_OK);
    for (const std::string& key : {monikerClass, factoryClass}) EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, key));
    for (const char* key : progIds) EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, key)) << key;
    EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, "CLSID"));
#ifdef _WIN32
    EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, typeLib));
#endif
}

TEST(BraxMkLoad, LoadedTwiceAppendsItsFolderOnce) {
    char before[32768] = {};
    GetEnvironmentVariableA("PATH", before, sizeof before);
    HMODULE first = LoadLibraryA(dll().c_str());
    ASSERT_NE(first, nullptr);
    HMODULE second = LoadLibraryA(dll().c_str());
    ASSERT_NE(second, nullptr);
    char after[32768] = {};
    GetEnvironmentVariableA("PATH", after, sizeof after);
    std::string folder = dll().substr(0, dll().find_last_of("\\/"));
#ifdef _WIN32
    EXPECT_EQ(std::string(after), std::string(before) + ";\"" + folder + "\"");
#else
    EXPECT_EQ(std::string(after), std::string(before) + ":" + folder);
#endif
    auto canUnload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(first, "DllCanUnloadNow")));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(second);
    FreeLibrary(first);
    SetEnvironmentVariableA("PATH", before);
}

}  // namespace
