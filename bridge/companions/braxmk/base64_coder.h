// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) over two owned
// buffers: bytes (decoding's output, encoding's input) and text (encoding's output).
#pragma once

#include <cstddef>
#include <vector>

namespace braxmk {

class Base64Coder {
public:
    Base64Coder() = default;
    Base64Coder(const Base64Coder&) = delete;
    Base64Coder& operator=(const Base64Coder&) = delete;
    virtual ~Base64Coder() = default;

    // Any input may be the coder's own text or bytes (decoding what it encoded).
    virtual void encode(const char* text);
    virtual void encode(const unsigned char* bytes, size_t length);
    // False for a character outside the alphabet or a misplaced "=".
    virtual bool decode(const char* text);
    virtual bool decode(const char* text, size_t length);
    virtual const unsigned char* decodedBytes(size_t* length) const;
    virtual const char* encodedText() const;  // NUL-terminated

protected:
    virtual void prepareText(size_t size);
    virtual void prepareBytes(size_t size);
    virtual void loadText(const char* text, size_t length);
    virtual void loadBytes(const unsigned char* bytes, size_t length);
    virtual void encodeGroup(const unsigned char* in, size_t count, char* out);
    virtual size_t decodeGroup(const unsigned char values[4], size_t count, unsigned char* out);
    virtual void splitGroup(const unsigned char in[3], unsigned char out[4]);
    virtual void joinGroup(const unsigned char in[4], unsigned char out[3]);
    virtual bool isWhitespace(char c) const;

private:
    // Buffers grow to the next multiple of 4096 above the size asked and are zero-filled
    // each time they are prepared, so the text is always terminated.
    static void prepare(std::vector<unsigned char>& buffer, size_t size);

    std::vector<unsigned char> bytes_;
    size_t byteLength_ = 0;
    std::vector<unsigned char> text_;
    size_t textLength_ = 0;
};

}  // namespace braxmk
