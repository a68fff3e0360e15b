// Deciphers protected report data: XTEA, block by block, under a key made of eight bytes
// of the data and eight fixed bytes shared with the producer of protected reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zq::reportcodec {

inline constexpr std::size_t kHeaderLength = 12;
inline constexpr std::size_t kFixedKeyLength = 8;

// 1 on a big-endian host, 0 on a little-endian one.
int cbo();
// Bytes to little-endian 32-bit words; a final partial word takes the bytes that remain.
void ti(const unsigned char* bytes, std::size_t count, std::uint32_t* words, int bigEndian);
// Words back to little-endian bytes (count bytes).
void tb(const std::uint32_t* words, std::size_t count, unsigned char* bytes, int bigEndian);
// XTEA decipher of one block (v[0], v[1]) in place: 32 cycles.
void d(std::uint32_t v[2], const std::uint32_t k[4]);

// The 16-byte key: part A (input 8..11), the fixed bytes, part B (input 4..7).
void AssembleKey(const unsigned char* input, const unsigned char fixed[kFixedKeyLength], unsigned char key[16]);

enum class DecodeStatus { Ok, ShorterThanHeader, PartialBlock, OutOfMemory };

// The plain bytes of `input`, trailing zero bytes dropped.
DecodeStatus doit(const unsigned char* input, std::size_t length, const unsigned char fixed[kFixedKeyLength],
                  std::vector<unsigned char>& plain);

// Clears a key so that the compiler cannot drop the store.
void WipeKey(void* data, std::size_t size);

}  // namespace zq::reportcodec
