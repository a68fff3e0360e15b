// The two token calls of an NTLM authentication over the package, without Java.
#pragma once

#include <memory>
#include <variant>
#include <vector>

#include "failure.h"
#include "security_context.h"
#include "security_package.h"

namespace authshim {

using Token = std::vector<unsigned char>;

struct Negotiation {
    Token token;
    std::unique_ptr<SecurityContext> context;  // for the authenticate call
};

// The first token (negotiate) and the context it opened. The package must ask to continue;
// any other status is a failure that leaves no context behind.
std::variant<Failure, Negotiation> negotiate(const SecurityPackage& package);

// The second token (authenticate) answering the server's challenge. The context is deleted
// whatever the outcome.
std::variant<Failure, Token> authenticate(const SecurityPackage& package, std::unique_ptr<SecurityContext> context,
                                          const void* challenge, ULONG challengeLength);

}  // namespace authshim
