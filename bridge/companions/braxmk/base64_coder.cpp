/*
 * Encodes bytes to Base64 text and decodes text back, using two buffers the coder owns. Encoding
 * copies the input to bytes_ and writes four characters to text_ for each group of up to three
 * bytes. Decoding puts the text without whitespace in text_ and writes up to three bytes to bytes_
 * for each group. Both directions rewrite both buffers, so a pointer from encodedText or
 * decodedBytes holds only until the next operation.
 */
#include "base64_coder.h"

#include <cstring>
#include <string>

namespace braxmk {

namespace {
const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of a character, or -1. "=" gives -1 as well, so decode refuses padding it has
// not stripped beforehand.
int valueOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

void Base64Coder::prepare(std::vector<unsigned char>& buffer, size_t size) {
    // Always at least one byte more than asked: 4095 gives 4096, but 4096 gives 8192. That spare
    // zero byte terminates the text.
    size_t capacity = (size / 4096 + 1) * 4096;
    if (buffer.size() < capacity) buffer.resize(capacity);
    std::memset(buffer.data(), 0, buffer.size());
}

void Base64Coder::prepareText(size_t size) {
    prepare(text_, size);
    textLength_ = 0;
}

void Base64Coder::prepareBytes(size_t size) {
    prepare(bytes_, size);
    byteLength_ = 0;
}

void Base64Coder::loadBytes(const unsigned char* bytes, size_t length) {
    prepareBytes(length);
    if (length > 0) std::memcpy(bytes_.data(), bytes, length);
    byteLength_ = length;
}

bool Base64Coder::isWhitespace(char c) const { return (c >= 7 && c <= 13) || c == ' '; }

void Base64Coder::loadText(const char* text, size_t length) {
    prepareText(length);
    for (size_t i = 0; i < length; ++i) {
        if (!isWhitespace(text[i])) text_[textLength_++] = static_cast<unsigned char>(text[i]);
    }
}

// Spreads 24 bits over four 6-bit values: "Man" (0x4D 0x61 0x6E) gives 19, 22, 5, 46, which is
// "TWFu".
void Base64Coder::splitGroup(const unsigned char in[3], unsigned char out[4]) {
    out[0] = in[0] >> 2;
    out[1] = static_cast<unsigned char>(((in[0] & 0x03) << 4) | (in[1] >> 4));
    out[2] = static_cast<unsigned char>(((in[1] & 0x0F) << 2) | (in[2] >> 6));
    out[3] = in[2] & 0x3F;
}

// The reverse of splitGroup; the casts drop the bits shifted above the byte.
void Base64Coder::joinGroup(const unsigned char in[4], unsigned char out[3]) {
    out[0] = static_cast<unsigned char>((in[0] << 2) | (in[1] >> 4));
    out[1] = static_cast<unsigned char>((in[1] << 4) | (in[2] >> 2));
    out[2] = static_cast<unsigned char>((in[2] << 6) | in[3]);
}

void Base64Coder::encodeGroup(const unsigned char* in, size_t count, char* out) {
    // Missing bytes count as zero, so the last character of a short group has zeros in its unused
    // bits.
    unsigned char group[3] = {0, 0, 0};
    std::memcpy(group, in, count);
    unsigned char values[4];
    splitGroup(group, values);
    // One input byte gives two characters, two give three; "=" fills the group.
    for (size_t i = 0; i < 4; ++i) out[i] = i <= count ? alphabet[values[i]] : '=';
}

size_t Base64Coder::decodeGroup(const unsigned char values[4], size_t count, unsigned char* out) {
    unsigned char group[3];
    joinGroup(values, group);
    size_t produced = count - 1;  // 4 characters give 3 bytes, 3 give 2, 2 give 1
    std::memcpy(out, group, produced);
    return produced;
}

void Base64Coder::encode(const char* text) {
    encode(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}

void Base64Coder::encode(const unsigned char* bytes, size_t length) {
    // The input may be one of this coder's own buffers, which preparing clears (or moves).
    const std::vector<unsigned char> input(bytes, bytes + length);
    loadBytes(input.data(), length);
    // Four characters for each started group and the terminator. For 4 bytes that is 9, more than
    // twice the length, so the larger of the two is taken.
    size_t needed = (length + 2) / 3 * 4 + 1;
    prepareText(length * 2 > needed ? length * 2 : needed);
    for (size_t i = 0; i < length; i += 3) {
        size_t count = length - i < 3 ? length - i : 3;
        encodeGroup(bytes_.data() + i, count, reinterpret_cast<char*>(text_.data()) + textLength_);
        textLength_ += 4;
    }
}

bool Base64Coder::decode(const char* text) { return decode(text, std::strlen(text)); }

bool Base64Coder::decode(const char* text, size_t length) {
    const std::string source(text, length);  // may be this coder's own text, see encode
    loadText(source.data(), length);
    std::vector<unsigned char> input(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(textLength_));
    prepareBytes(input.size());
    // Padding may only end the text; a group then has two or three characters.
    size_t end = input.size();
    size_t padding = 0;
    // At most two are stripped; a third "=" stays in the input and fails in valueOf.
    while (end > 0 && input[end - 1] == '=' && padding < 2) {
        --end;
        ++padding;
    }
    // "TQ==" has 2 + 2 characters and passes, "TWE==" has 3 + 2 and fails. Text without any
    // padding skips this test.
    if (padding > 0 && (end + padding) % 4 != 0) return false;
    unsigned char values[4];
    size_t count = 0;
    for (size_t i = 0; i < end; ++i) {
        int v = valueOf(input[i]);
        // Bytes decoded up to here stay in bytes_ and byteLength_, so a caller must look at the
        // result before using them.
        if (v < 0) return false;
        values[count++] = static_cast<unsigned char>(v);
        if (count == 4) {
            byteLength_ += decodeGroup(values, 4, bytes_.data() + byteLength_);
            count = 0;
        }
    }
    // A single leftover character carries 6 bits, too few for a byte.
    if (count == 1) return false;
    if (count > 1) {
        for (size_t i = count; i < 4; ++i) values[i] = 0;
        byteLength_ += decodeGroup(values, count, bytes_.data() + byteLength_);
    }
    return true;
}

const unsigned char* Base64Coder::decodedBytes(size_t* length) const {
    if (length != nullptr) *length = byteLength_;
    return bytes_.empty() ? nullptr : bytes_.data();
}

const char* Base64Coder::encodedText() const {
    return text_.empty() ? "" : reinterpret_cast<const char*>(text_.data());
}

}  // namespace braxmk
