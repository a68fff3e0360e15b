// The socket headers go before windows.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "report.h"

#include <wrapgen/model.h>
#include <wrapgen/typelib_registry.h>
#include <zq/crt_error_text.h>
#include <zq/messages.h>
#include <zq/module.h>
#include <zq/registry_key.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "accounts.h"
#include "registry_report.h"
#include "report_log.h"

namespace configprobe {

namespace {

constexpr UINT kProduct = 10000, kBanner = 10001, kFirstUsage = 10002, kLastUsage = 10015, kCannotCreate = 10016;
constexpr unsigned short kScmPort = 135;

const std::string kWideLine = std::string(114, '-') + "\n";
const std::string kClassLine = std::string(35, '-') + "\n";
const char* const kOleKey = "SOFTWARE\\Microsoft\\Ole";

bool ntFamily() {
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_NT;
}

void checkOs() {
    LogLine("\n--- Checking OS ---\n");
    OSVERSIONINFOA v{};
    v.dwOSVersionInfoSize = sizeof v;
    GetVersionExA(&v);
    if (v.dwPlatformId == VER_PLATFORM_WIN32_NT) {
        LogLine("Microsoft Windows NT %u.%u (Build: %u) %s\n", static_cast<unsigned>(v.dwMajorVersion),
                static_cast<unsigned>(v.dwMinorVersion), static_cast<unsigned>(v.dwBuildNumber), v.szCSDVersion);
    } else {
        LogLine(v.dwMinorVersion != 0 ? "Microsoft Windows 98\n" : "Microsoft Windows 95\n");
    }
}

void checkTime() {
    LogLine("\n--- Checking Time ---\n");
    const std::time_t now = std::time(nullptr);
    const std::tm* local = std::localtime(&now);
    char time[16] = {}, date[16] = {};
    if (local != nullptr) {
        std::strftime(time, sizeof time, "%H:%M:%S", local);
        std::strftime(date, sizeof date, "%m/%d/%y", local);
    }
    LogLine("Time: %s\n", time);
    LogLine("Date: %s\n", date);
}

// The library the wrapper generator opened last, when no library was named.
std::string recordedTypeLibrary() {
    zq::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Orvik\\Braxonia\\1.1\\wrapgen\\init", 0, KEY_READ, key.put()) !=
        ERROR_SUCCESS) {
        return {};
    }
    char path[MAX_PATH] = {};
    DWORD size = sizeof path - 1;
    DWORD type = REG_NONE;
    // A longer path is left alone rather than cut to another file's name.
    if (RegQueryValueExA(key.get(), "typeLib", nullptr, &type, reinterpret_cast<BYTE*>(path), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return path;
}

void listClass(const wrapgen::CClass& coclass) {
    LogLine("%s", kClassLine.c_str());
    LogLine("Class Name = %s\n", coclass.GetQualifiedName().c_str());
    const std::string id = coclass.GetGuidString();
    LogLine("%sClass Id = %s\n", "  ", id.c_str());
    zq::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("CLSID\\{" + id + "}").c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        LogLine("%sNo registry entry for ClsId\n", "  ");
        return;
    }
    std::string name;
    if (defaultValue(key.get(), name)) LogLine("%s%s = %s\n", "  ", "Class Name", name.c_str());
    DumpKey(key.get(), "  ");
}

void checkTypeLibrary(const std::string& path) {
    LogLine("\n--- opening typelib: %s ---\n", path.c_str());
    HRESULT hr = E_FAIL;
    try {
        wrapgen::AddTypelibPackage(path, "");
        wrapgen::COutputEvents quiet;  // the model's progress is not part of the report
        wrapgen::CLibrary library;
        hr = library.Load(&quiet);
    } catch (const wrapgen::TypelibError&) {
        hr = wrapgen::kTypelibOpenFailed;
    } catch (...) {
        LogProblem("Exception whilst opening typelib: %s\n", path.c_str());
        hr = S_OK;
    }
    if (FAILED(hr)) LogProblem("Error opening typelib: %s\n", path.c_str());
    for (const auto& coclass : wrapgen::GetTypeLists().coclasses) listClass(*coclass);
    wrapgen::FreeTypeModel();
    wrapgen::ResetTypelibRegistry();
}

void checkProgId(const std::string& progId) {
    LogLine("\n--- Checking prog id: %s ---\n", progId.c_str());
    zq::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, (progId + "\\CLSID").c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
        LogProblem("No CLSID entry for prog id\n");
        return;
    }
    std::string id;
    LONG error = ERROR_SUCCESS;
    if (!defaultValue(key.get(), id, &error)) {
        LogProblem("Could not query default value of CLSID entry(%d)\n", static_cast<int>(error));
        return;
    }
    zq::UniqueHkey clsid;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ("ClsId\\" + id).c_str(), 0, KEY_READ, clsid.put()) != ERROR_SUCCESS) {
        LogProblem("No AppId entry for CLSID:%s\n", id.c_str());
        return;
    }
    DumpKey(clsid.get(), "  ");
}

void checkUserName() {
    LogLine("\n--- Checking Username ---\n");
    if (ntFamily()) {
        PrintTokenUserAndGroups();
        return;
    }
    char user[256] = {};
    DWORD size = sizeof user;
    GetUserNameA(user, &size);
    LogLine("Username = %s\n", user);
    zq::UniqueHkey logon;
    LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Network\\Logon", 0, KEY_READ, logon.put());
    if (rc != ERROR_SUCCESS) {
        LogProblem("Error opening HKey_Local_Machine\\Network(%d)\n", static_cast<int>(rc));
        return;
    }
    DWORD flag = 0;
    size = sizeof flag;
    if (RegQueryValueExA(logon.get(), "LMLogon", nullptr, nullptr, reinterpret_cast<BYTE*>(&flag), &size) !=
            ERROR_SUCCESS ||
        flag == 0) {
        LogLine("Log on to Domain = FALSE\n");
        return;
    }
    LogLine("Log on to Domain = TRUE\n");
    zq::UniqueHkey provider;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\MSNP32\\NetworkProvider", 0, KEY_READ,
                      provider.put()) != ERROR_SUCCESS) {
        LogProblem("No domain server set\n");
        return;
    }
    char domain[256] = {};
    size = sizeof domain - 1;
    if (RegQueryValueExA(provider.get(), "AuthenticatingAgent", nullptr, nullptr, reinterpret_cast<BYTE*>(domain),
                         &size) != ERROR_SUCCESS) {
        LogProblem("No domain entry found\n");
        return;
    }
    LogLine("Domain = %s\n", domain);
}

enum class Dcom { Checked, ReportEnds, ProgramEnds };

Dcom checkDcom(LONG& error) {
    LogLine("\n--- Checking DCOM settings ---\n");
    zq::UniqueModule ole(LoadLibraryA("Ole32.dll"));
    if (!ole) {
        LogProblem("LoadLibrary on Ole32.dll failed: %s\n", zq::crtErrorText(static_cast<long>(GetLastError())).c_str());
        return Dcom::ReportEnds;
    }
    LogLine(GetProcAddress(ole.get(), "CreateObjrefMoniker") != nullptr
                ? "DCOM version supports accessing Java from COM\n"
                : "DCOM version does NOT support accessing Java from COM\n");
    zq::UniqueHkey key;
    error = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOleKey, 0, KEY_READ, key.put());
    if (error != ERROR_SUCCESS) {
        LogProblem("Cannot open registry key \"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Ole\" - is DCOM installed? (%s)\n",
                   zq::crtErrorText(error).c_str());
        return Dcom::ProgramEnds;
    }
    DumpKey(key.get(), "  ");
    return Dcom::Checked;
}

void checkJavaToCom() {
    zq::UniqueHkey key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvik\\BraxMkr", 0, KEY_READ, key.put()) != ERROR_SUCCESS) return;
    LogLine("\n--- Checking Java to COM settings ---\n");
    DumpKey(key.get(), "  ");
}

void TestScmConnection(const char* host) {
    LogLine("Connecting to SCM on %s\n", host);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        LogProblem("Failed to create socket\n");
        return;
    }
    bool connected = false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, "135", &hints, &found) == 0) {
        for (addrinfo* at = found; at != nullptr && !connected; at = at->ai_next) {
            connected = connect(s, at->ai_addr, static_cast<int>(at->ai_addrlen)) == 0;
        }
        freeaddrinfo(found);
    }
    closesocket(s);
    if (connected) {
        LogLine("Connect successful\n");
    } else {
        LogProblem("Failed to connect to SCM\n");
    }
}

void checkNetwork(const ProbeOptions& options) {
    LogLine("\n--- Connecting to SCM ---\n");
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        LogProblem("socket initialization failed\n");
        return;
    }
    TestScmConnection("localhost");
    if (!options.remoteHost.empty()) TestScmConnection(options.remoteHost.c_str());
    LogLine("\n--- IP configuration ---\n");
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    LogLine("Hostname = %s\n", name);
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (const int rc = getaddrinfo(name, nullptr, &hints, &found); rc != 0) {
        LogProblem("Could not get ip addresses(%d)\n", rc);
    } else {
        int index = 0;
        for (addrinfo* at = found; at != nullptr; at = at->ai_next) {
            char address[INET_ADDRSTRLEN] = {};
            const auto* in = reinterpret_cast<const sockaddr_in*>(at->ai_addr);
            inet_ntop(AF_INET, &in->sin_addr, address, sizeof address);
            LogLine("--------\n");
            LogLine("Address %d = %s\n", index++, address);
            TestScmConnection(address);
        }
        freeaddrinfo(found);
    }
    LogLine("\n--- Winsock Information ---\n");
    LogLine("Version: %x\n", static_cast<unsigned>(data.wHighVersion));
    LogLine("Description: %s\n", data.szDescription);
    WSACleanup();
}

void listEnvironment() {
    LogLine("\n--- Environment Variables ---\n");
    char* block = GetEnvironmentStringsA();
    if (block == nullptr) return;
    for (const char* entry = block; *entry != '\0'; entry += std::strlen(entry) + 1) LogLine("%s\n", entry);
    FreeEnvironmentStringsA(block);
}

}  // namespace

void writeBanner(HMODULE texts) {
    LogLine("%s", kWideLine.c_str());
    LogLine("%s", zq::formatText(texts, kBanner, {zq::loadText(texts, kProduct)}).c_str());
    LogLine("%s", kWideLine.c_str());
}

void writeUsage(HMODULE texts) {
    writeBanner(texts);
    for (UINT id = kFirstUsage; id <= kLastUsage; ++id) LogLine("%s", zq::loadText(texts, id).c_str());
}

int writeReport(const ProbeOptions& options, HMODULE texts) {
    writeBanner(texts);
    checkOs();
    checkTime();
    const std::string typeLibrary = options.typeLibrary.empty() ? recordedTypeLibrary() : options.typeLibrary;
    if (!typeLibrary.empty()) checkTypeLibrary(typeLibrary);
    if (!options.progId.empty()) checkProgId(options.progId);
    checkUserName();
    LONG oleError = ERROR_SUCCESS;
    switch (checkDcom(oleError)) {
    case Dcom::ProgramEnds: return static_cast<int>(oleError);
    case Dcom::ReportEnds: return 0;
    case Dcom::Checked: break;
    }
    checkJavaToCom();
    checkNetwork(options);
    listEnvironment();
    return 0;
}

int run(const std::vector<std::string>& args, HMODULE texts) {
    const ProbeOptions options = parseCommandLine(args);
    if (options.usage) {
        writeUsage(texts);
        return 0;
    }
    if (!options.typeLibrary.empty() && GetFileAttributesA(options.typeLibrary.c_str()) == INVALID_FILE_ATTRIBUTES) {
        LogProblem("typelib %s not found\n", options.typeLibrary.c_str());
        return 0;
    }
    std::FILE* file = nullptr;
    if (!options.outputFile.empty()) {
        file = std::fopen(options.outputFile.c_str(), "w");
        if (file == nullptr) {
            LogProblem("%s", zq::formatText(texts, kCannotCreate, {options.outputFile}).c_str());
            return 0;
        }
        SetLogFile(file);
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const int code = writeReport(options, texts);
    CoUninitialize();
    SetLogFile(nullptr);
    if (file != nullptr) std::fclose(file);
    return code;
}

}  // namespace configprobe
