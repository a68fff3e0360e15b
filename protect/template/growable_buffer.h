// Byte buffer for an encoded template: the enciphered body is built first and the plain
// header prepended afterwards, so both ends must grow cheaply.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zq::protect {

class CASGrowableBuffer {
public:
    explicit CASGrowableBuffer(std::size_t initialCapacity = 16384);

    void Append(const void* data, std::size_t size);
    void Prepend(const void* data, std::size_t size);
    void Reset() { length_ = 0; }
    void SetLength(std::size_t length);
    // A zero byte after the content, not counted in the length.
    void Terminate();
    // Creates or truncates the file (no sharing while written); false when it fails.
    bool WriteToFile(const std::string& path) const;

    unsigned char* Data() { return storage_.data(); }
    const unsigned char* Data() const { return storage_.data(); }
    std::size_t Length() const { return length_; }
    std::size_t Capacity() const { return storage_.size(); }

private:
    void Reserve(std::size_t needed);

    std::vector<unsigned char> storage_;
    std::size_t length_ = 0;
    std::size_t step_;
};

}  // namespace zq::protect
