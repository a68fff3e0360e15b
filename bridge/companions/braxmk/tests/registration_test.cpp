// BraxMk's self-registration as the system runs it: regsvr32 under Wine, the exports
// called straight in the Linux build. Compares the keys left under HKEY_CLASSES_ROOT.
#include <gtest/gtest.h>
#include <windows.h>
#include <oleauto.h>
#include <zq_test/expected_keys.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>
#include <zq_test/windows_process.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Paths are relative to HKEY_CLASSES_ROOT. expectedTrees repeats both ids in bare form for the
// ProgID keys, so an id that changes here must change there too.
const std::string monikerClass = "CLSID\\{41C6FBB0-17AE-11D3-B481-204C4F4F5020}";
const std::string factoryClass = "CLSID\\{3AF65302-2027-11D3-B4A7-204C4F4F5020}";
// expectedTrees picks these by index: 0 and 1 lead to the moniker class, 2 and 3 to the factory
// class, so the order must hold.
const char* const progIds[] = {"BraxMk.BraxoniaMoniker.1", "BraxMk.BraxoniaMoniker", "BraxMk.BraxoniaClassFactory.1",
                               "BraxMk.BraxoniaClassFactory"};

std::string dll() { return zqtest::deliverablePath("BraxMk.dll"); }

// Each entry pairs a key path with its values, where an empty name stands for the default value.
// The class key must come first, since the test starts its dump at the path of the front entry.
zqtest::ExpectedTree classTree(const std::string& key, const char* description, const char* progId, const char* independent) {
    return {{key, {{"", description}}},
            {key + "\\InprocServer32", {{"", dll()}, {"ThreadingModel", "both"}}},
            {key + "\\ProgID", {{"", progId}}},
            {key + "\\VersionIndependentProgID", {{"", independent}}}};
}

zqtest::ExpectedTree progIdTree(const char* progId, const char* description, const char* clsid) {
    return {{progId, {{"", description}}}, {std::string(progId) + "\\CLSID", {{"", clsid}}}};
}

std::vector<zqtest::ExpectedTree> expectedTrees() {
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

// Either way the caller sees one HRESULT: a failed regsvr32, a module that does not load and an
// absent export each become E_FAIL.
HRESULT run(bool unregister) {
#ifdef _WIN32
    return zqtest::regsvr32(dll(), unregister) ? S_OK : E_FAIL;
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

    for (const zqtest::ExpectedTree& tree : expectedTrees()) {
        EXPECT_EQ(zqtest::dumpKey(HKEY_CLASSES_ROOT, tree.front().path), zqtest::asDump(tree));
#ifdef _WIN32
        EXPECT_EQ(zqtest::regExport("HKCR\\" + tree.front().path), zqtest::asRegExport(tree));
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

// PATH is read before the first load and after the second, so a folder added by each load would
// show up twice.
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
    // No object has been created and no lock taken, so two loads alone must not keep the module
    // busy.
    EXPECT_EQ(canUnload(), S_OK);
    FreeLibrary(second);
    FreeLibrary(first);
    // PATH belongs to the whole process, so the old value is put back for whatever runs next.
    SetEnvironmentVariableA("PATH", before);
}

}  // namespace
