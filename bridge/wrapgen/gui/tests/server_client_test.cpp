// Wrapgen.Generator out of process under Wine, driven by a C++ client in the multithreaded
// apartment: registration, options, generation to disk and to events (compared with what
// wrapgencli writes for the same options), two clients at once, the server's end.
#define INITGUID
#include <gtest/gtest.h>
#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <tlhelp32.h>
#include <zq/bstr.h>
#include <zq/com_ptr.h>
#include <zq/variant.h>
#include <zq_test/registry_dump.h>
#include <zq_test/test_paths.h>
#include <zq_test/windows_process.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

#include "generator_server.h"
#include "generated_files.h"
#include "host_path.h"

namespace {

namespace fs = std::filesystem;
using wrapgen::testing::comparable;
using wrapgen::testing::filesIn;
using wrapgen::testing::hostPath;

const std::string kServer = zqtest::deliverablePath("wrapgen.exe");
const std::string kConsole = zqtest::deliverablePath("wrapgencli.exe");
const std::string kFixture = hostPath(ZQ_MODEL_FIXTURE_TLB);
const std::string kHostile = hostPath(ZQ_HOSTILE_TLB);
const fs::path kWork = hostPath(ZQ_SERVER_WORK_DIR);
constexpr HRESULT kCallFailed = static_cast<HRESULT>(0x80010105);
const IID kNoInterface{};  // IID_NULL

std::wstring wide(const std::string& text) { return std::wstring(text.begin(), text.end()); }
zq::Bstr bstr(const std::string& text) { return zq::Bstr::fromText(wide(text).c_str()); }

std::string narrow(BSTR text) {
    std::string out;
    for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) out += static_cast<char>(text[i]);
    return out;
}

// What wrapgencli writes for the same type library, package and console flags.
std::map<std::string, std::string> consoleFiles(const std::string& flags, const std::string& package,
                                                const std::string& name) {
    const fs::path out = kWork / ("console-" + name);
    fs::create_directories(out);
    const zqtest::ProcessOutcome run =
        zqtest::runProcess(kConsole, flags + " \"" + kFixture + "\" " + package + " \"" + out.string() + "\"");
    EXPECT_EQ(run.code, 0u) << run.output;
    return filesIn(out);
}

// A sink of both event interfaces: every call recorded in arrival order.
class EventSink final : public IDispatch {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID_DWrapGenEvents) || IsEqualIID(riid, DIID_DCodeGeneratedEvents)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&refs_); }
    STDMETHODIMP_(ULONG) Release() override { return InterlockedDecrement(&refs_); }  // lives on the stack
    STDMETHODIMP GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                        UINT*) override {
        entered = true;
        if (block != nullptr) WaitForSingleObject(block, INFINITE);
        std::lock_guard<std::mutex> guard(lock);
        std::string call = "id " + std::to_string(id) + " lcid " + std::to_string(lcid) + " flags " +
                           std::to_string(flags) + " named " + std::to_string(params->cNamedArgs) + ":";
        for (UINT i = params->cArgs; i-- > 0;) {  // the first argument last
            const VARIANT& v = params->rgvarg[i];
            call += " vt" + std::to_string(v.vt);
            if (v.vt == VT_I1) call += "=" + std::to_string(v.cVal);
        }
        calls.push_back(call);
        if (params->cArgs == 3) messages.push_back(narrow(params->rgvarg[1].bstrVal));
        if (params->cArgs == 2) {
            files[narrow(params->rgvarg[1].bstrVal)] = comparable(narrow(params->rgvarg[0].bstrVal));
            fileOrder.push_back(narrow(params->rgvarg[1].bstrVal));
        }
        return answer;
    }

    HRESULT answer = S_OK;   // what Invoke returns
    HANDLE block = nullptr;  // Invoke waits for it before it answers
    std::atomic<bool> entered{false};
    std::mutex lock;
    std::vector<std::string> calls, messages, fileOrder;
    std::map<std::string, std::string> files;

private:
    LONG refs_ = 1;
};

// One client's object with the sink connected to both event interfaces.
struct Client {
    zq::ComPtr<IGenerator> generator;
    EventSink sink;
    std::vector<std::pair<zq::ComPtr<IConnectionPoint>, DWORD>> connections;

    Client() {
        EXPECT_EQ(CoCreateInstance(CLSID_WrapGen, nullptr, CLSCTX_LOCAL_SERVER, IID_IGenerator,
                                   generator.putVoid()),
                  S_OK);
        if (!generator) return;
        zq::ComPtr<IConnectionPointContainer> container;
        EXPECT_EQ(generator.queryInterface(IID_IConnectionPointContainer, container), S_OK);
        for (const IID* events : {&DIID_DWrapGenEvents, &DIID_DCodeGeneratedEvents}) {
            zq::ComPtr<IConnectionPoint> point;
            EXPECT_EQ(container->FindConnectionPoint(*events, point.put()), S_OK);
            DWORD cookie = 0;
            EXPECT_EQ(point->Advise(&sink, &cookie), S_OK);
            connections.emplace_back(point, cookie);
        }
    }
    ~Client() {
        for (auto& [point, cookie] : connections) point->Unadvise(cookie);
    }
    HRESULT prefix(const std::string& text) {
        zq::Variant value;
        value->vt = VT_BSTR;
        value->bstrVal = bstr(text).release();
        return generator->SetOption(2, *value.get());
    }
    HRESULT flag(long id, bool on) {
        zq::Variant value;
        value->vt = VT_BOOL;
        value->boolVal = on ? VARIANT_TRUE : VARIANT_FALSE;
        return generator->SetOption(id, *value.get());
    }
    HRESULT generate(const std::string& typelib, const std::string& package, const std::string& out) {
        return generator->Generate(bstr(typelib).get(), bstr(package).get(), bstr(out).get());
    }
};

int serverProcesses() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (_stricmp(entry.szExeFile, "wrapgen.exe") == 0) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

bool waitForServerCount(int expected) {
    for (int i = 0; i < 100; ++i) {
        if (serverProcesses() == expected) return true;
        Sleep(100);
    }
    return false;
}

class GeneratorServer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(zqtest::runProcess(kServer, "/RegServer").code, 0u);
    }
    static void TearDownTestSuite() {
        zqtest::runProcess(kServer, "-UnregServer");
        CoUninitialize();
    }
    void SetUp() override {
        fs::remove_all(kWork);
        fs::create_directories(kWork);
    }
    static fs::path folder(const std::string& name) {
        fs::create_directories(kWork / name);
        return kWork / name;
    }
};

TEST_F(GeneratorServer, RegistersItsClassAndTypeLibraryAndRemovesThem) {
    const std::string clsid = "CLSID\\{3896C9F1-9C8F-431A-9325-ABC7A6CF433E}";
    const std::string server = kServer.find(' ') == std::string::npos ? kServer : "\"" + kServer + "\"";
    // Subkeys as Wine enumerates them: sorted by name.
    EXPECT_EQ(zqtest::dumpKey(HKEY_CLASSES_ROOT, clsid),
              "[" + clsid + "]\n@=WrapGen Class\nAppID={F4EBCAD5-2F1A-4AC8-86FF-8810F9923BBE}\n"
              "[" + clsid + "\\LocalServer32]\n@=" + server + "\n"
              "[" + clsid + "\\ProgID]\n@=Wrapgen.Generator.1\n"
              "[" + clsid + "\\Programmable]\n"
              "[" + clsid + "\\TypeLib]\n@={B1CCD4BE-96EF-4117-8634-136CC4207492}\n"
              "[" + clsid + "\\VersionIndependentProgID]\n@=Wrapgen.Generator\n");
    EXPECT_EQ(zqtest::dumpKey(HKEY_CLASSES_ROOT, "Wrapgen.Generator"),
              "[Wrapgen.Generator]\n@=WrapGen Class\n[Wrapgen.Generator\\CLSID]\n"
              "@={3896C9F1-9C8F-431A-9325-ABC7A6CF433E}\n[Wrapgen.Generator\\CurVer]\n@=Wrapgen.Generator.1\n");
    EXPECT_EQ(zqtest::dumpKey(HKEY_CLASSES_ROOT, "Wrapgen.Generator.1"),
              "[Wrapgen.Generator.1]\n@=WrapGen Class\n[Wrapgen.Generator.1\\CLSID]\n"
              "@={3896C9F1-9C8F-431A-9325-ABC7A6CF433E}\n");
    // The typelib marshaler carries IGenerator between the processes.
    EXPECT_TRUE(zqtest::keyExists(HKEY_CLASSES_ROOT, "Interface\\{91D6F685-3770-4B03-A5F0-03A562FDD554}"));
    zq::Bstr path;
    EXPECT_EQ(QueryPathOfRegTypeLib(LIBID_WRAPGENLib, 1, 0, 0, path.put()), S_OK);

    ASSERT_EQ(zqtest::runProcess(kServer, "/unregserver /regserver").code, 0u);  // the first switch wins
    for (const std::string& key : {clsid, std::string("Wrapgen.Generator"), std::string("Wrapgen.Generator.1")}) {
        EXPECT_FALSE(zqtest::keyExists(HKEY_CLASSES_ROOT, key)) << key;
    }
    EXPECT_NE(QueryPathOfRegTypeLib(LIBID_WRAPGENLib, 1, 0, 0, path.put()), S_OK);
    ASSERT_EQ(zqtest::runProcess(kServer, "-REGSERVER").code, 0u);
}

TEST_F(GeneratorServer, GeneratesTheFilesTheConsoleWritesForTheSameOptions) {
    const auto expected = consoleFiles("/ClashPrefix x_ /IDispatchOnly", "com.fix", "disk");
    ASSERT_FALSE(expected.empty());
    Client client;
    ASSERT_TRUE(client.generator);
    EXPECT_EQ(client.prefix("x_"), S_OK);
    EXPECT_EQ(client.flag(1, true), S_OK);
    const fs::path out = folder("server");
    EXPECT_EQ(client.generate(kFixture, "com.fix", out.string()), S_OK);
    EXPECT_EQ(filesIn(out), expected);
    // Messages only, in order, each as the event interface describes it.
    std::lock_guard<std::mutex> guard(client.sink.lock);
    EXPECT_TRUE(client.sink.files.empty());
    ASSERT_GE(client.sink.messages.size(), 3u);
    EXPECT_EQ(client.sink.messages.front().rfind("Loading type library", 0), 0u) << client.sink.messages.front();
    EXPECT_EQ(client.sink.messages[1], "Generating Java files");
    EXPECT_EQ(client.sink.messages.back(), "Finished");
    for (const std::string& call : client.sink.calls) EXPECT_EQ(call, "id 1 lcid 1024 flags 1 named 0: vt16=0 vt8 vt8");
}

TEST_F(GeneratorServer, WithoutDiskEveryFileArrivesAsAnEventAndNoneIsWritten) {
    const auto expected = consoleFiles("", "com.fix", "events");
    Client client;
    ASSERT_TRUE(client.generator);
    EXPECT_EQ(client.generator->SetWriteToDisk(0), S_OK);
    const fs::path out = folder("nothing");
    EXPECT_EQ(client.generate(kFixture, "com.fix", out.string()), S_OK);
    EXPECT_TRUE(fs::is_empty(out));
    std::lock_guard<std::mutex> guard(client.sink.lock);
    EXPECT_EQ(client.sink.files, expected);
    EXPECT_EQ(client.sink.fileOrder.size(), expected.size());  // one event per file
    EXPECT_EQ(client.sink.fileOrder.back(), "BraxoniaInit.java");
    // The file events came between the generation's start and end messages.
    EXPECT_EQ(client.sink.messages.back(), "Finished");
    EXPECT_EQ(client.sink.calls.back(), "id 1 lcid 1024 flags 1 named 0: vt16=0 vt8 vt8");
    EXPECT_EQ(client.sink.calls[client.sink.calls.size() - 2], "id 1 lcid 1024 flags 1 named 0: vt8 vt8");
}

TEST_F(GeneratorServer, TwoClientsAtOnceKeepTheirOwnOptionsAndLibraries) {
    Client first, second;
    ASSERT_TRUE(first.generator && second.generator);
    EXPECT_EQ(first.prefix("aa_"), S_OK);
    EXPECT_EQ(second.prefix("bb_"), S_OK);
    EXPECT_EQ(first.generator->SetWriteToDisk(0), S_OK);
    EXPECT_EQ(second.generator->SetWriteToDisk(0), S_OK);
    // Only the first client names the second library; its files go with the first's.
    EXPECT_EQ(first.generator->AddExternalTypelib(bstr(kHostile).get(), bstr("com.h").get(),
                                                  bstr(folder("hostile").string()).get()),
              S_OK);
    EXPECT_EQ(first.generate(kFixture, "com.fix", folder("one").string()), S_OK);
    EXPECT_EQ(second.generate(kFixture, "com.fix", folder("two").string()), S_OK);
    // A second generation of the second client still sees only its own library.
    EXPECT_EQ(second.generate("", "", ""), S_OK);

    std::lock_guard<std::mutex> a(first.sink.lock), b(second.sink.lock);
    ASSERT_TRUE(first.sink.files.count("BraxoniaInit.java") && second.sink.files.count("IShape.java"));
    EXPECT_NE(first.sink.files["IShape.java"].find("ClashPrefix = aa_"), std::string::npos);
    EXPECT_NE(second.sink.files["IShape.java"].find("ClashPrefix = bb_"), std::string::npos);
    EXPECT_GT(first.sink.files.size(), second.sink.files.size());
    for (const auto& [name, text] : second.sink.files) {
        EXPECT_EQ(text.find("package com.h;"), std::string::npos) << name;
    }
    EXPECT_EQ(second.sink.fileOrder.size(), 2 * second.sink.files.size());
}

TEST_F(GeneratorServer, FailuresReturnOneResultAndReservedSlotsDoNothing) {
    Client client;
    ASSERT_TRUE(client.generator);
    const std::string missing = (kWork / "missing.tlb").string();
    EXPECT_EQ(client.generate(missing, "p", folder("out").string()), kCallFailed);
    EXPECT_EQ(client.generator->AddTypelibPackage(bstr(missing).get(), bstr("p").get()), kCallFailed);
    EXPECT_EQ(client.generator->AddExternalTypelib(bstr(missing).get(), bstr("p").get(), bstr("o").get()),
              kCallFailed);
    EXPECT_EQ(client.generator->Reserved1(), S_OK);
    EXPECT_EQ(client.generator->Reserved2(), S_OK);
    // An unwritable output folder, and a folder with Java files under dontOverwrite.
    EXPECT_EQ(client.generate(kFixture, "com.fix", (kWork / "no" / "such").string()), kCallFailed);
    const fs::path used = folder("used");
    std::ofstream(used / "Old.java") << "class Old {}";
    EXPECT_EQ(client.flag(12, true), S_OK);
    EXPECT_EQ(client.generate(kFixture, "com.fix", used.string()), kCallFailed);
    EXPECT_EQ(fs::file_size(used / "Old.java"), 12u);
}

TEST_F(GeneratorServer, CallsByNameThroughIDispatch) {
    Client client;
    ASSERT_TRUE(client.generator);
    OLECHAR name[] = L"SetWriteToDisk";
    LPOLESTR names[] = {name};
    DISPID id = 0;
    ASSERT_EQ(client.generator->GetIDsOfNames(kNoInterface, names, 1, 0, &id), S_OK);
    zq::Variant argument;
    argument->vt = VT_I4;
    argument->lVal = 0;
    DISPPARAMS params{argument.get(), nullptr, 1, 0};
    EXPECT_EQ(client.generator->Invoke(id, kNoInterface, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(client.generate(kFixture, "com.fix", folder("byname").string()), S_OK);
    EXPECT_TRUE(fs::is_empty(kWork / "byname"));
}

TEST_F(GeneratorServer, AFailingSinkStaysAndOneWhoseProcessIsGoneIsDropped) {
    Client client;
    ASSERT_TRUE(client.generator);
    EventSink failing, gone;
    failing.answer = E_FAIL;
    gone.answer = RPC_E_DISCONNECTED;
    IConnectionPoint* point = client.connections[0].first.get();  // DWrapGenEvents
    DWORD failingCookie = 0, goneCookie = 0;
    ASSERT_EQ(point->Advise(&failing, &failingCookie), S_OK);
    ASSERT_EQ(point->Advise(&gone, &goneCookie), S_OK);
    EXPECT_EQ(client.generate(kFixture, "com.fix", folder("again").string()), S_OK);
    EXPECT_EQ(client.generate("", "", ""), S_OK);  // the same library once more

    std::lock_guard<std::mutex> a(client.sink.lock), b(failing.lock), c(gone.lock);
    EXPECT_EQ(client.sink.messages.size(), 6u);
    EXPECT_EQ(failing.messages, client.sink.messages);
    EXPECT_EQ(gone.messages.size(), 1u);
    EXPECT_EQ(point->Unadvise(goneCookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(point->Unadvise(failingCookie), S_OK);
}

TEST_F(GeneratorServer, AClientStuckInItsEventsHoldsUpNoOther) {
    Client stuck, other;
    ASSERT_TRUE(stuck.generator && other.generator);
    HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    stuck.sink.block = release;
    const std::string stuckFolder = folder("stuck").string();
    HRESULT stuckResult = E_FAIL;
    std::thread first([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        stuckResult = stuck.generate(kFixture, "com.fix", stuckFolder);
        CoUninitialize();
    });
    for (int i = 0; i < 200 && !stuck.sink.entered; ++i) Sleep(50);
    EXPECT_TRUE(stuck.sink.entered);
    EXPECT_EQ(other.generate(kFixture, "com.fix", folder("other").string()), S_OK);
    {
        std::lock_guard<std::mutex> guard(other.sink.lock);
        EXPECT_EQ(other.sink.messages.back(), "Finished");
    }
    SetEvent(release);
    first.join();
    CloseHandle(release);
    EXPECT_EQ(stuckResult, S_OK);
}

TEST_F(GeneratorServer, ListsItsTwoEventInterfaces) {
    Client client;
    ASSERT_TRUE(client.generator);
    zq::ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(client.generator.queryInterface(IID_IConnectionPointContainer, container), S_OK);
    zq::ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(container->EnumConnectionPoints(points.put()), S_OK);
    std::vector<IID> found;
    for (;;) {
        zq::ComPtr<IConnectionPoint> point;
        ULONG fetched = 0;
        if (points->Next(1, point.put(), &fetched) != S_OK) break;
        IID events{};
        EXPECT_EQ(point->GetConnectionInterface(&events), S_OK);
        found.push_back(events);
        zq::ComPtr<IConnectionPointContainer> back;
        EXPECT_EQ(point->GetConnectionPointContainer(back.put()), S_OK);
    }
    ASSERT_EQ(found.size(), 2u);
    EXPECT_TRUE(IsEqualIID(found[0], DIID_DWrapGenEvents));
    EXPECT_TRUE(IsEqualIID(found[1], DIID_DCodeGeneratedEvents));
    zq::ComPtr<IConnectionPoint> none;
    EXPECT_EQ(container->FindConnectionPoint(IID_IDispatch, none.put()), CONNECT_E_NOCONNECTION);
    // The class information names the coclass, whose default source is DWrapGenEvents.
    zq::ComPtr<IProvideClassInfo> provider;
    ASSERT_EQ(client.generator.queryInterface(IID_IProvideClassInfo, provider), S_OK);
    zq::ComPtr<ITypeInfo> info;
    ASSERT_EQ(provider->GetClassInfo(info.put()), S_OK);
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attributes), S_OK);
    EXPECT_TRUE(IsEqualGUID(attributes->guid, CLSID_WrapGen));
    info->ReleaseTypeAttr(attributes);
}

TEST_F(GeneratorServer, ServerEndsWhenTheLastClientReleases) {
    ASSERT_TRUE(waitForServerCount(0));
    {
        Client first, second;
        ASSERT_TRUE(first.generator && second.generator);
        EXPECT_EQ(serverProcesses(), 1);  // one process serves both
        first.generator.reset();
        Sleep(500);
        EXPECT_EQ(serverProcesses(), 1);
    }
    EXPECT_TRUE(waitForServerCount(0));
}

}  // namespace
