// The NTLM package as authshim uses it for the life of the library: the security function
// table of the package library, outbound credentials of the current user, and the largest
// token the package makes (it sizes every output buffer).
#pragma once

#include <windows.h>
#include <security.h>  // SECURITY_WIN32 comes from the build

#include <optional>

#include "failure.h"

namespace authshim {

struct SecurityPackage {
    PSecurityFunctionTableA table = nullptr;
    CredHandle credentials{};
    ULONG maxToken = 0;
};

// Loads "SECURITY" (else "Secur32") and fills package; on failure nothing is left acquired.
std::optional<Failure> loadSecurityPackage(SecurityPackage& package);

}  // namespace authshim
