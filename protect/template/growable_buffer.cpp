/*
 * Keeps content in a vector whose size is the capacity, while length_ counts the bytes in use.
 * Growing operations call Reserve before touching storage, which may move it and invalidate
 * pointers from Data().
 */
#include "growable_buffer.h"

#include <cstring>

#include "file_io.h"

namespace zq::protect {

CASGrowableBuffer::CASGrowableBuffer(std::size_t initialCapacity)
    : storage_(initialCapacity == 0 ? 1 : initialCapacity), step_(2 * storage_.size()) {}

// Starting from 16384 bytes, step_ is 32768: a need of 16384 already grows storage to 32768 and
// doubles step_ to 65536.
void CASGrowableBuffer::Reserve(std::size_t needed) {
    if (needed < storage_.size()) return;
    storage_.resize(step_ * (needed / step_ + 1));
    step_ *= 2;
}

void CASGrowableBuffer::Append(const void* data, std::size_t size) {
    Reserve(length_ + size);
    if (size != 0) std::memcpy(storage_.data() + length_, data, size);
    length_ += size;
}

void CASGrowableBuffer::Prepend(const void* data, std::size_t size) {
    Reserve(length_ + size);
    if (size == 0) return;
    std::memmove(storage_.data() + size, storage_.data(), length_);
    std::memcpy(storage_.data(), data, size);
    length_ += size;
}

void CASGrowableBuffer::SetLength(std::size_t length) {
    Reserve(length);
    length_ = length;
}

void CASGrowableBuffer::Terminate() {
    Reserve(length_ + 1);
    storage_[length_] = 0;
}

bool CASGrowableBuffer::WriteToFile(const std::string& path) const {
    return WriteWholeFile(path, storage_.data(), length_);
}

}  // namespace zq::protect
