// A JVM process stand-in for native mode: enters a JVM object in the running object table
// under a new GUID and writes that GUID as the JVM key's `uuid`, as the Java side's
// registerJvm does, then serves newInstance until its stop event is set (or it is killed).
//   braxmk_stand_in_jvm_process <JVM name>
// The stop event is "ZqStandInJvmStop-<JVM name>".
#include <objbase.h>
#include <oleauto.h>
#include <rpc.h>
#include <windows.h>
#include <zq/bridge_registry.h>
#include <zq/registry_key.h>

#include <string>

#include "fake_jvm.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string jvmName = argv[1];
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return 3;
    HANDLE stop = CreateEventA(nullptr, TRUE, FALSE, ("ZqStandInJvmStop-" + jvmName).c_str());
    FakeJvm jvm;
    GUID uuid{};
    RPC_CSTR text = nullptr;
    if (CoCreateGuid(&uuid) != S_OK || UuidToStringA(&uuid, &text) != RPC_S_OK) return 4;
    std::string uuidText = reinterpret_cast<char*>(text);
    RpcStringFreeA(&text);
    DWORD cookie = 0;
    if (FAILED(RegisterActiveObject(static_cast<IUnknown*>(static_cast<braxmk::IBraxoniaJvm2*>(&jvm)), uuid,
                                    ACTIVEOBJECT_STRONG, &cookie))) {
        return 5;
    }
    {
        zq::UniqueHkey key;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, zq::bridge::jvmKeyPath(jvmName).c_str(), 0, KEY_ALL_ACCESS, key.put()) !=
                ERROR_SUCCESS ||
            zq::bridge::writeText(key.get(), zq::bridge::uuidValue, uuidText) != ERROR_SUCCESS) {
            return 6;
        }
    }
    WaitForSingleObject(stop, 120000);
    RevokeActiveObject(cookie, nullptr);
    CloseHandle(stop);
    CoUninitialize();
    return 0;
}
