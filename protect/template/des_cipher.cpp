// The template format fixes single DES and libdes's string-to-key; OpenSSL keeps them only
// as deprecated low-level calls.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "des_cipher.h"

#include <algorithm>

#include <openssl/crypto.h>
#include <openssl/des.h>

#include "memory_mapped_file.h"

namespace zq::protect {

// Defined here rather than in the header, so that users of DesKeySchedule need no OpenSSL headers.
struct DesKeySchedule::Schedule {
    DES_key_schedule ks;
};

void WipeSecret(void* data, std::size_t size) { OPENSSL_cleanse(data, size); }

DesKeySchedule::DesKeySchedule(const DesKeyBytes& key) : schedule_(std::make_unique<Schedule>()) {
    DES_cblock block;
    std::copy(key.begin(), key.end(), block);
    // The unchecked call skips the parity and weak-key tests, so the key is used whatever its
    // eight bytes are.
    DES_set_key_unchecked(&block, &schedule_->ks);
    OPENSSL_cleanse(block, sizeof block);
}

// A move hands over the pointer and leaves the source's schedule_ null: the source may be
// destroyed or assigned to, but EcbBlocks would dereference null.
DesKeySchedule::DesKeySchedule(DesKeySchedule&&) noexcept = default;
DesKeySchedule& DesKeySchedule::operator=(DesKeySchedule&&) noexcept = default;

DesKeySchedule::~DesKeySchedule() {
    if (schedule_) OPENSSL_cleanse(&schedule_->ks, sizeof schedule_->ks);
}

// The pass phrase goes in as a C string, so characters after an embedded zero byte have no effect
// on the key.
DesKeyBytes DesStringToKey(const std::string& passPhrase) {
    DES_cblock block;
    DES_string_to_key(passPhrase.c_str(), &block);
    DesKeyBytes key;
    std::copy(std::begin(block), std::end(block), key.begin());
    OPENSSL_cleanse(block, sizeof block);
    return key;
}

DesKeySchedule DesKeySchedule::FromPassPhrase(const std::string& passPhrase) {
    DesKeyBytes key = DesStringToKey(passPhrase);
    DesKeySchedule schedule(key);
    OPENSSL_cleanse(key.data(), key.size());
    return schedule;
}

void DesKeySchedule::EcbBlocks(const unsigned char* in, unsigned char* out, std::size_t blocks,
                               CipherDirection direction) const {
    int enc = direction == CipherDirection::Encipher ? DES_ENCRYPT : DES_DECRYPT;
    // DES_ecb_encrypt reads its whole input block before it writes: in may equal out. Its
    // input type is not const-qualified, although it only reads.
    auto* input = const_cast<unsigned char*>(in);
    for (std::size_t i = 0; i < blocks; ++i)
        DES_ecb_encrypt(reinterpret_cast<const_DES_cblock*>(input + 8 * i), reinterpret_cast<DES_cblock*>(out + 8 * i),
                        &schedule_->ks, enc);
}

// With 21 bytes, whole is 16: two blocks go through DES and bytes 16 to 20 are XORed with 0x10 to
// 0x14. XOR undoes itself, so the tail loop needs no direction. Offsets count from `in`, so
// deciphering must start at the same byte as enciphering did.
void DesTransformBuffer(const DesKeySchedule& key, const unsigned char* in, unsigned char* out, std::size_t size,
                        CipherDirection direction) {
    std::size_t whole = size - size % 8;
    key.EcbBlocks(in, out, whole / 8, direction);
    // The tail stays outside DES: each byte XORed with the low byte of its offset.
    for (std::size_t i = whole; i < size; ++i) out[i] = static_cast<unsigned char>(in[i] ^ (i & 0xFF));
}

CASDES::CASDES(std::string passPhrase) : passPhrase_(std::move(passPhrase)) {}

CASDES::~CASDES() { OPENSSL_cleanse(passPhrase_.data(), passPhrase_.size()); }

// Derives the schedule on the first call and keeps it; passPhrase_ does not change after
// construction, so it cannot go stale.
const DesKeySchedule& CASDES::Key() {
    if (!key_) key_ = std::make_unique<DesKeySchedule>(DesKeySchedule::FromPassPhrase(passPhrase_));
    return *key_;
}

void CASDES::TransformMemory(const unsigned char* data, std::size_t size, CipherDirection direction) {
    output_.Reset();
    output_.SetLength(size);
    // An empty mapped file has a null data pointer; returning here leaves an empty output and
    // derives no key.
    if (size == 0) return;
    const unsigned char* start = direction == CipherDirection::Encipher ? EncipherStart(data) : DecipherStart(data);
    if (PassThrough()) {
        std::copy(start, start + size, output_.Data());
        return;
    }
    DesTransformBuffer(Key(), start, output_.Data(), size, direction);
}

// The mapping only has to last for the call, because the result is written to output_. If mapping
// throws, the previous output is still there.
void CASDES::TransformFile(const std::string& path, CipherDirection direction) {
    CASMemoryMappedFile file(path);
    TransformMemory(file.Data(), file.Length(), direction);
}

}  // namespace zq::protect
