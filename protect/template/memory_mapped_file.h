// A whole file mapped read-only, for enciphering it without a copy.
#pragma once

#include <cstddef>
#include <string>

namespace zq::protect {

class CMMFException {
public:
    CMMFException(unsigned long code, const char* text) : code_(code), text_(text) {}
    unsigned long Code() const { return code_; }
    const char* Text() const { return text_; }

private:
    unsigned long code_;
    const char* text_;
};

class CASMemoryMappedFile {
public:
    // Opens an existing file for reading (others may read it too); throws CMMFException.
    explicit CASMemoryMappedFile(const std::string& path);
    CASMemoryMappedFile(const CASMemoryMappedFile&) = delete;
    CASMemoryMappedFile& operator=(const CASMemoryMappedFile&) = delete;
    ~CASMemoryMappedFile();

    // No view for an empty file: Data() is null and Length() 0.
    const unsigned char* Data() const { return view_; }
    std::size_t Length() const { return length_; }

private:
    const unsigned char* view_ = nullptr;
    std::size_t length_ = 0;
};

}  // namespace zq::protect
