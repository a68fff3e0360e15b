/*
 * Turns six random bytes into the eight-character identifiers that key the relay's maps, or gives
 * none when the random source fails.
 */
#include "connection_id.h"

#include <apr_general.h>

namespace sockrelay {

namespace {
constexpr char kAlphabet[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
}

std::string EncodeConnectionId(const ConnectionIdBytes& bytes) {
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) number |= std::uint64_t{bytes[i]} << (8 * i);
    std::string id(kConnectionIdLength, '.');
    // Lowest bits come first: bytes 1,0,0,0,0,0 give "/" and then seven dots.
    for (std::size_t j = 0; j < kConnectionIdLength; ++j) id[j] = kAlphabet[(number >> (6 * j)) & 63];
    return id;
}

std::optional<std::string> GenerateConnectionId() {
    ConnectionIdBytes bytes{};
    if (apr_generate_random_bytes(bytes.data(), bytes.size()) != APR_SUCCESS) return std::nullopt;
    return EncodeConnectionId(bytes);
}

}  // namespace sockrelay
