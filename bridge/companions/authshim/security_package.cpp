#include "security_package.h"

#include <zq/module.h>

namespace authshim {
namespace {

SEC_CHAR kNtlm[] = "NTLM";

}  // namespace

std::optional<Failure> loadSecurityPackage(SecurityPackage& package) {
    // Kept loaded for the life of the process: the table points into it.
    HMODULE library = LoadLibraryA("SECURITY");
    if (library == nullptr) library = LoadLibraryA("Secur32");
    if (library == nullptr) return Failure{kNoPackageLibrary, GetLastError()};

    auto init = zq::procAddress<INIT_SECURITY_INTERFACE_A>(library, SECURITY_ENTRYPOINT_ANSIA);
    if (init == nullptr) return Failure{kNoInitEntry, GetLastError()};
    PSecurityFunctionTableA table = init();
    if (table == nullptr) return Failure{kNoFunctionTable, GetLastError()};

    CredHandle credentials{};
    TimeStamp expiry{};
    SECURITY_STATUS status = table->AcquireCredentialsHandleA(nullptr, kNtlm, SECPKG_CRED_OUTBOUND, nullptr, nullptr,
                                                              nullptr, nullptr, &credentials, &expiry);
    if (status != SEC_E_OK) return Failure{kNoCredentials, static_cast<DWORD>(status)};

    PSecPkgInfoA info = nullptr;
    status = table->QuerySecurityPackageInfoA(kNtlm, &info);
    if (status != SEC_E_OK || info == nullptr) {
        table->FreeCredentialsHandle(&credentials);  // the library will not load: nothing may stay held
        return Failure{kNoPackageInfo, static_cast<DWORD>(status)};
    }
    // Only the token size is kept; the block goes back to the package at once.
    package = {table, credentials, info->cbMaxToken};
    table->FreeContextBuffer(info);
    return std::nullopt;
}

}  // namespace authshim
