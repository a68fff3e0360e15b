// Encodes one template file into either format, to a new file or over itself.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "growable_buffer.h"

namespace zq::protect {

struct EncoderHooks {
    // Local time for format 2's timestamp (default: the clock).
    std::function<std::tm()> localTime;
    // Writes the finished file (default: the buffer's own write).
    std::function<bool(const CASGrowableBuffer&, const std::string&)> writeFile;
};

class TemplateEncoder {
public:
    explicit TemplateEncoder(std::string passPhrase, EncoderHooks hooks = {});
    ~TemplateEncoder();
    TemplateEncoder(const TemplateEncoder&) = delete;
    TemplateEncoder& operator=(const TemplateEncoder&) = delete;

    // 1 when the encoded file was written, else 0; shows nothing itself.
    int EncodeTemplate(const std::string& input, const std::string& output, const std::string& customHeader,
                       const std::string& version);
    int EncodeTemplateV1(const std::string& input, const std::string& output, const std::string& customHeader);
    int EncodeTemplateV2(const std::string& input, const std::string& output, const std::string& customHeader);

private:
    int Write(const std::string& input, const std::string& output, const CASGrowableBuffer& content);
    int WriteInPlace(const std::string& input, const CASGrowableBuffer& content);

    std::string passPhrase_;
    EncoderHooks hooks_;
};

}  // namespace zq::protect
