/*
 * Turns a plain template into an enciphered one and writes it to a new file or over the input.
 * EncodeTemplate turns away input that is already encoded or cannot be mapped, then picks the
 * format by version text. Both formats build the whole result in memory, enciphering first and
 * prepending the plain header afterwards, and end in Write. Calling EncodeTemplateV1 or
 * EncodeTemplateV2 directly bypasses the check for encoded input.
 */
#include "encode_template.h"

#include "des_cipher.h"
#include "file_io.h"
#include "same_path.h"
#include "template_file.h"
#include "template_format.h"

namespace zq::protect {

TemplateEncoder::TemplateEncoder(std::string passPhrase, EncoderHooks hooks)
    : passPhrase_(std::move(passPhrase)), hooks_(std::move(hooks)) {
    if (!hooks_.localTime) hooks_.localTime = CurrentLocalTime;
    if (!hooks_.writeFile)
        hooks_.writeFile = [](const CASGrowableBuffer& b, const std::string& path) { return b.WriteToFile(path); };
}

TemplateEncoder::~TemplateEncoder() { WipeSecret(passPhrase_.data(), passPhrase_.size()); }

int TemplateEncoder::EncodeTemplate(const std::string& input, const std::string& output,
                                    const std::string& customHeader, const std::string& version) {
    // The mapping ends with this block, before the input may have to be replaced; Windows refuses
    // to replace a file that is still mapped.
    try {
        TemplateFile file(input);
        if (file.IsEncoded()) return 0;
    } catch (const CMMFException&) {
        return 0;
    }
    // A version text other than "1" or "2" falls through to 0 with nothing written.
    if (version == "1") return EncodeTemplateV1(input, output, customHeader);
    if (version == "2") return EncodeTemplateV2(input, output, customHeader);
    return 0;
}

int TemplateEncoder::EncodeTemplateV1(const std::string& input, const std::string& output,
                                      const std::string& customHeader) {
    CASDES des(passPhrase_);
    try {
        des.TransformFile(input, CipherDirection::Encipher);
    } catch (const CMMFException&) {
        return 0;
    }
    std::string header = Version1Header(customHeader);
    des.PrependToOutput(header.data(), header.size());
    return Write(input, output, des.OutputBuffer());
}

int TemplateEncoder::EncodeTemplateV2(const std::string& input, const std::string& output,
                                      const std::string& customHeader) {
    // The inner header is enciphered together with the template, so DES blocks and tail offsets
    // count from the header's first byte, not from the template's.
    std::string inner = Version2InnerHeader(FormatTimestamp(hooks_.localTime()), customHeader);
    CASGrowableBuffer plain(inner.size() + 16384);
    plain.Append(inner.data(), inner.size());
    try {
        CASMemoryMappedFile file(input);
        plain.Append(file.Data(), file.Length());
    } catch (const CMMFException&) {
        return 0;
    }
    CASDES des(passPhrase_);
    des.TransformMemory(plain.Data(), plain.Length(), CipherDirection::Encipher);
    // The digest covers the enciphered bytes, so it can be checked without the pass phrase. It
    // must be taken before PrependToOutput shifts the plain header in front of them.
    Md5Digest digest = TemplateDigest(des.Output(), des.OutputLength());
    std::string header(kHeaderText);
    header += kVersion2Marker;
    header.append(reinterpret_cast<const char*>(digest.data()), digest.size());
    des.PrependToOutput(header.data(), header.size());
    return Write(input, output, des.OutputBuffer());
}

int TemplateEncoder::Write(const std::string& input, const std::string& output, const CASGrowableBuffer& content) {
    if (SamePath(input, output)) return WriteInPlace(input, content);
    return hooks_.writeFile(content, output) ? 1 : 0;
}

// The new file is written beside the old one and then moved over it, so that a failed
// write leaves the original template as it was.
int TemplateEncoder::WriteInPlace(const std::string& input, const CASGrowableBuffer& content) {
    // The mode is read before anything changes, since both the failure path and the success path
    // restore it.
    int mode = 0;
    if (!FileMode(input, mode)) return 0;
    std::string temporary = TemporaryNameBeside(input);
    if (!hooks_.writeFile(content, temporary)) {
        RemoveFile(temporary);
        return 0;
    }
    // Owner read and write first: a read-only original could not be replaced.
    SetFileMode(input, 0600);
    if (!ReplaceFileWith(temporary, input)) {
        SetFileMode(input, mode);
        RemoveFile(temporary);
        return 0;
    }
    // The file now at this path is the temporary one with its own mode, so the original's bits are
    // put on it, for example 0444 for a read-only template.
    SetFileMode(input, mode);
    return 1;
}

}  // namespace zq::protect
