// Connection identifiers: 8 characters over a 64-character alphabet from 6 random bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace sockrelay {

constexpr std::size_t kConnectionIdLength = 8;
using ConnectionIdBytes = std::array<unsigned char, 6>;

// The 6 bytes as a 48-bit number, byte 0 lowest; character j is bits 6j..6j+5.
std::string EncodeConnectionId(const ConnectionIdBytes& bytes);

// From APR's random source; nothing when the source fails.
std::optional<std::string> GenerateConnectionId();

}  // namespace sockrelay
