/*
 * Runs the two client steps of an NTLM exchange through a security package's function table.
 * negotiate starts without an input token and returns the first token with the context it opened;
 * authenticate takes that context over, feeds it the server's challenge and returns the second
 * token. Each step uses its own output buffer of package.maxToken bytes, and a failure carries the
 * raw status.
 */
#include "token_exchange.h"

#include <algorithm>

namespace authshim {
namespace {

constexpr ULONG kNegotiateFlags = ISC_REQ_DELEGATE | ISC_REQ_MUTUAL_AUTH | ISC_REQ_USE_DCE_STYLE;

// One output token buffer of the package's largest token size.
class OutputToken {
public:
    // buffer_ points into bytes_ and descriptor_ at buffer_, so the members must stay declared in
    // this order and the object must not be copied.
    explicit OutputToken(ULONG size) : bytes_(size), buffer_{size, SECBUFFER_TOKEN, bytes_.data()} {}
    OutputToken(const OutputToken&) = delete;
    OutputToken& operator=(const OutputToken&) = delete;
    SecBufferDesc* descriptor() { return &descriptor_; }
    // The bytes the call reported.
    Token take() {
        // The call sets cbBuffer to the length it wrote: 13 of 2888 bytes leaves a token of 13.
        // The minimum keeps a larger report from growing the token.
        bytes_.resize(std::min<size_t>(buffer_.cbBuffer, bytes_.size()));
        return std::move(bytes_);
    }

private:
    Token bytes_;
    SecBuffer buffer_;
    SecBufferDesc descriptor_{SECBUFFER_VERSION, 1, &buffer_};
};

}  // namespace

std::variant<Failure, Negotiation> negotiate(const SecurityPackage& package) {
    auto context = std::make_unique<SecurityContext>(package.table);
    OutputToken output(package.maxToken);
    CredHandle credentials = package.credentials;
    ULONG attributes = 0;
    TimeStamp expiry{};
    SECURITY_STATUS status = package.table->InitializeSecurityContextA(
        &credentials, nullptr, nullptr, kNegotiateFlags, 0, SECURITY_NETWORK_DREP, nullptr, 0, context->handle(),
        output.descriptor(), &attributes, &expiry);
    // A call that did not fail made a context, even one that completed at once.
    if (status >= 0) context->made();
    // SEC_E_OK ends here too, because the caller needs a context that still awaits the challenge.
    if (status != SEC_I_CONTINUE_NEEDED) return Failure{kNegotiateFailed, static_cast<DWORD>(status)};
    return Negotiation{output.take(), std::move(context)};
}

std::variant<Failure, Token> authenticate(const SecurityPackage& package, std::unique_ptr<SecurityContext> context,
                                          const void* challenge, ULONG challengeLength) {
    SecBuffer inputBuffer{challengeLength, SECBUFFER_TOKEN, const_cast<void*>(challenge)};
    SecBufferDesc input{SECBUFFER_VERSION, 1, &inputBuffer};
    OutputToken output(package.maxToken);
    CredHandle credentials = package.credentials;
    ULONG attributes = 0;
    TimeStamp expiry{};
    // The same handle goes in as the old and the new context, so the context is updated in place.
    SECURITY_STATUS status = package.table->InitializeSecurityContextA(
        &credentials, context->handle(), nullptr, 0, 0, SECURITY_NETWORK_DREP, &input, 0, context->handle(),
        output.descriptor(), &attributes, &expiry);
    if (status != SEC_E_OK) return Failure{kAuthenticateFailed, static_cast<DWORD>(status)};
    return output.take();
}

}  // namespace authshim
