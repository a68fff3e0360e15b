// The template cipher: single DES in ECB mode over every whole 8-byte block, no chaining,
// no padding, and the 0 to 7 bytes of the tail XORed with their offset.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "growable_buffer.h"

namespace zq::protect {

using DesKeyBytes = std::array<unsigned char, 8>;

enum class CipherDirection { Encipher, Decipher };

// A DES key schedule, wiped when it goes.
class DesKeySchedule {
public:
    explicit DesKeySchedule(const DesKeyBytes& key);
    // The key that OpenSSL's string-to-key function derives from the pass phrase.
    static DesKeySchedule FromPassPhrase(const std::string& passPhrase);
    DesKeySchedule(DesKeySchedule&&) noexcept;
    DesKeySchedule& operator=(DesKeySchedule&&) noexcept;
    ~DesKeySchedule();

    // Single DES in ECB mode over whole 8-byte blocks.
    void EcbBlocks(const unsigned char* in, unsigned char* out, std::size_t blocks, CipherDirection direction) const;

private:
    struct Schedule;
    std::unique_ptr<Schedule> schedule_;
};

DesKeyBytes DesStringToKey(const std::string& passPhrase);

// Output has exactly `size` bytes; `in` and `out` may be the same buffer.
void DesTransformBuffer(const DesKeySchedule& key, const unsigned char* in, unsigned char* out, std::size_t size,
                        CipherDirection direction);

// Holds the pass phrase (wiped when it goes) and the output of the last transform.
class CASDES {
public:
    explicit CASDES(std::string passPhrase);
    virtual ~CASDES();
    // Where enciphering and deciphering start in the input: at its first byte.
    virtual const unsigned char* EncipherStart(const unsigned char* input) const { return input; }
    virtual const unsigned char* DecipherStart(const unsigned char* input) const { return input; }
    // True would copy the input unchanged.
    virtual bool PassThrough() const { return false; }

    // Throws CMMFException when the file cannot be mapped.
    void TransformFile(const std::string& path, CipherDirection direction);
    void TransformMemory(const unsigned char* data, std::size_t size, CipherDirection direction);

    const unsigned char* Output() const { return output_.Data(); }
    std::size_t OutputLength() const { return output_.Length(); }
    void PrependToOutput(const void* data, std::size_t size) { output_.Prepend(data, size); }
    bool WriteOutput(const std::string& path) const { return output_.WriteToFile(path); }
    const CASGrowableBuffer& OutputBuffer() const { return output_; }

private:
    const DesKeySchedule& Key();

    std::string passPhrase_;
    std::unique_ptr<DesKeySchedule> key_;
    CASGrowableBuffer output_{16384};
};

// Wipes a secret so that the compiler cannot drop the store.
void WipeSecret(void* data, std::size_t size);

}  // namespace zq::protect
