/*
 * Deciphers one protected report in memory. doit checks the length, builds the key with
 * AssembleKey, turns the body into words with ti, runs d over each pair of words and writes the
 * bytes back with tb. Blocks do not depend on each other. The byte order is fixed as
 * little-endian, so cbo only chooses between a plain copy and shifting. doit wipes its own key
 * copies; the caller still has to wipe fixed.
 */
#include "report_decoder.h"

#include <cstring>
#include <new>

namespace zq::reportcodec {

// Looks at the byte at the lowest address: the value 1 is stored as 01 00 00 00 on a little-endian
// host, so first is 1 and the result 0.
int cbo() {
    const std::uint32_t probe = 1;
    unsigned char first;
    std::memcpy(&first, &probe, 1);
    return first == 0 ? 1 : 0;
}

// Bytes 78 56 34 12 become 0x12345678 on either kind of host. words needs room for count / 4
// words, rounded up.
void ti(const unsigned char* bytes, std::size_t count, std::uint32_t* words, int bigEndian) {
    std::size_t whole = count / 4;
    if (!bigEndian) {
        // An empty vector may hand over a null pointer, which memcpy must not get even for zero
        // bytes.
        if (whole != 0) std::memcpy(words, bytes, whole * 4);
    } else {
        for (std::size_t i = 0; i < whole; ++i) {
            const unsigned char* b = bytes + 4 * i;
            words[i] = std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                       std::uint32_t(b[3]) << 24;
        }
    }
    if (std::size_t rest = count % 4) {
        std::uint32_t w = 0;
        // Three remaining bytes 01 02 03 give 0x00030201.
        for (std::size_t j = 0; j < rest; ++j) w |= std::uint32_t(bytes[4 * whole + j]) << (8 * j);
        words[whole] = w;
    }
}

void tb(const std::uint32_t* words, std::size_t count, unsigned char* bytes, int bigEndian) {
    std::size_t whole = count / 4;
    if (!bigEndian) {
        if (whole != 0) std::memcpy(bytes, words, whole * 4);
    } else {
        for (std::size_t i = 0; i < whole; ++i)
            for (int j = 0; j < 4; ++j) bytes[4 * i + j] = static_cast<unsigned char>(words[i] >> (8 * j));
    }
    for (std::size_t j = 0; j < count % 4; ++j) bytes[4 * whole + j] = static_cast<unsigned char>(words[whole] >> (8 * j));
}

void d(std::uint32_t v[2], const std::uint32_t k[4]) {
    const std::uint32_t delta = 0x9E3779B9u;
    // sum starts at 32 times delta modulo 2^32, the value enciphering ends with, and is back at 0
    // after the loop.
    std::uint32_t v0 = v[0], v1 = v[1], sum = 0xC6EF3720u;
    for (int i = 0; i < 32; ++i) {
        // Undoes the enciphering steps in reverse, so v1 comes before v0 and sum changes between
        // them. The first cycle uses k[2], then k[3].
        v1 -= (((v0 << 4) ^ (v0 >> 5)) + v0) ^ (sum + k[(sum >> 11) & 3]);
        sum -= delta;
        v0 -= (((v1 << 4) ^ (v1 >> 5)) + v1) ^ (sum + k[sum & 3]);
    }
    v[0] = v0;
    v[1] = v1;
}

// Reads input up to byte 11, so the header length must be checked before the call. Bytes 0 to 3
// take no part in the key.
void AssembleKey(const unsigned char* input, const unsigned char fixed[kFixedKeyLength], unsigned char key[16]) {
    std::memcpy(key, input + 8, 4);
    std::memcpy(key + 4, fixed, kFixedKeyLength);
    std::memcpy(key + 12, input + 4, 4);
}

void WipeKey(void* data, std::size_t size) {
    volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
    while (size--) *p++ = 0;
}

DecodeStatus doit(const unsigned char* input, std::size_t length, const unsigned char fixed[kFixedKeyLength],
                  std::vector<unsigned char>& plain) {
    plain.clear();
    if (length < kHeaderLength) return DecodeStatus::ShorterThanHeader;
    // A length of 12 leaves an empty body, which is Ok with an empty result; 13 is a PartialBlock.
    std::size_t bodyLength = length - kHeaderLength;
    if (bodyLength % 8 != 0) return DecodeStatus::PartialBlock;
    int bigEndian = cbo();

    unsigned char keyBytes[16];
    std::uint32_t k[4];
    AssembleKey(input, fixed, keyBytes);
    ti(keyBytes, sizeof keyBytes, k, bigEndian);
    WipeKey(keyBytes, sizeof keyBytes);

    std::vector<std::uint32_t> words;
    try {
        // Both buffers are obtained before any deciphering, so a failure leaves only k to wipe.
        words.resize(bodyLength / 4);
        plain.resize(bodyLength);
    } catch (const std::bad_alloc&) {
        WipeKey(k, sizeof k);
        plain.clear();
        return DecodeStatus::OutOfMemory;
    }
    ti(input + kHeaderLength, bodyLength, words.data(), bigEndian);
    for (std::size_t i = 0; i + 1 < words.size(); i += 2) d(&words[i], k);
    WipeKey(k, sizeof k);
    tb(words.data(), bodyLength, plain.data(), bigEndian);

    // The producer pads with zero bytes to whole blocks and sends no length.
    std::size_t end = plain.size();
    while (end != 0 && plain[end - 1] == 0) --end;
    // Plain bytes 41 42 followed by six zeros leave two bytes; a body of zeros only leaves an
    // empty vector.
    plain.resize(end);
    return DecodeStatus::Ok;
}

}  // namespace zq::reportcodec
