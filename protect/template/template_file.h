// A template's bytes, mapped, and whether they are already encoded.
#pragma once

#include <string>

#include "memory_mapped_file.h"

namespace zq::protect {

class TemplateFile {
public:
    // Throws CMMFException when the file cannot be mapped.
    explicit TemplateFile(const std::string& path) : file_(path) {}
    const unsigned char* Data() const { return file_.Data(); }
    std::size_t Length() const { return file_.Length(); }
    bool IsEncoded() const;

private:
    CASMemoryMappedFile file_;
};

}  // namespace zq::protect
