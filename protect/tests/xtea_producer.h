// The producer's side of protected reports, for making test inputs: XTEA encipher under
// the same key assembly and little-endian words.
#pragma once

#include <cstdint>
#include <string>

#include "report_decoder.h"

namespace zq::reportcodec::testing {

inline void XteaEncipher(std::uint32_t v[2], const std::uint32_t k[4]) {
    std::uint32_t v0 = v[0], v1 = v[1], sum = 0;
    for (int i = 0; i < 32; ++i) {
        v0 += (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
        sum += 0x9E3779B9u;
        v1 += (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

// header: the 12 bytes before the body; plain is zero-padded to whole blocks.
inline std::string Protect(const std::string& header, std::string plain, const unsigned char fixed[8]) {
    plain.resize((plain.size() + 7) / 8 * 8, '\0');
    unsigned char key[16];
    AssembleKey(reinterpret_cast<const unsigned char*>(header.data()), fixed, key);
    std::uint32_t k[4];
    ti(key, 16, k, 1);
    std::string out = header;
    for (std::size_t i = 0; i < plain.size(); i += 8) {
        std::uint32_t v[2];
        ti(reinterpret_cast<const unsigned char*>(plain.data()) + i, 8, v, 1);
        XteaEncipher(v, k);
        unsigned char block[8];
        tb(v, 8, block, 1);
        out.append(reinterpret_cast<char*>(block), 8);
    }
    return out;
}

}  // namespace zq::reportcodec::testing
