/*
 * Builds and parses the two encoded template layouts. The encoder uses the header builders, the
 * timestamp and the digest; DecodeTemplate reverses both layouts with the same constants and field
 * width. Format 1 has a plain header holding its own size, followed by the enciphered body. Format
 * 2 has a marker and an MD5 digest in the clear, followed by an enciphered block with its own
 * header and the body.
 */
#include "template_format.h"

#include <cstdio>
#include <cstring>

#include <openssl/evp.h>

#include "des_cipher.h"

#include <zq/local_time.h>

namespace zq::protect {

// 57 becomes "57", eight spaces and a line feed, 11 bytes in all. A number wider than ten
// characters would lengthen the field and break readers that rely on kNumberFieldLength.
std::string NumberField(long value) {
    char field[32];
    int n = std::snprintf(field, sizeof field, "%-10li\n", value);
    return std::string(field, static_cast<std::size_t>(n));
}

std::string FormatTimestamp(const std::tm& t) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Noon to 12:59 is PM; midnight's hour reads 12.
    int hour = t.tm_hour;
    const char* suffix = hour >= 12 ? "PM" : "AM";
    if (hour > 12) hour -= 12;
    if (hour == 0) hour = 12;
    // The asctime layout ("%.3s %.3s%3d %.2d:%.2d:%.2d"), without asctime's shared buffer.
    char text[81];
    // The double remainder keeps an out-of-range index inside the table: a weekday of -1 becomes
    // 6, "Sat".
    std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %s", kDays[(t.tm_wday % 7 + 7) % 7],
                  kMonths[(t.tm_mon % 12 + 12) % 12], t.tm_mday, hour, t.tm_min, t.tm_sec, suffix);
    return text;
}

std::tm CurrentLocalTime() { return zq::localTimeNow(); }

// The size test comes first because data is null for an empty mapped file.
bool IsEncodedTemplate(const unsigned char* data, std::size_t size) {
    return size >= kHeaderText.size() && std::memcmp(data, kHeaderText.data(), kHeaderText.size()) == 0;
}

Md5Digest TemplateDigest(const unsigned char* data, std::size_t size) {
    Md5Digest digest{};
    unsigned int length = 0;
    static const unsigned char kNothing = 0;
    // Empty input is hashed through a valid pointer, with size still 0.
    EVP_Digest(size != 0 ? data : &kNothing, size, digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

std::string Version1Header(const std::string& customHeader) {
    std::string header(kHeaderText);
    // The size counts the whole plain header, its own field and the end byte included. With custom
    // header "abc" it is 42 + 11 + 3 + 1 = 57, so the enciphered body starts at offset 57.
    long size = static_cast<long>(kHeaderText.size() + kNumberFieldLength + customHeader.size() + 1);
    header += NumberField(size);
    header += customHeader;
    header += kEndOfHeader;
    return header;
}

std::string Version2InnerHeader(const std::string& timestamp, const std::string& customHeader) {
    std::string header(kVersionFieldName);
    // Each value follows its length: 1 for the text "2", then 22 for a timestamp such as "Sun Sep
    // 16 01:03:52 PM", then the custom header's length, which may be 0.
    header += NumberField(1);
    header += '2';
    header += NumberField(static_cast<long>(timestamp.size()));
    header += timestamp;
    header += NumberField(static_cast<long>(customHeader.size()));
    header += customHeader;
    header += kEndOfHeader;
    return header;
}

namespace {

// Reads one "%-10i\n" field at pos; false when it is not one.
bool ReadNumberField(const std::string& s, std::size_t& pos, std::size_t& value) {
    if (pos + kNumberFieldLength > s.size() || s[pos + kNumberFieldLength - 1] != '\n') return false;
    value = 0;
    std::size_t i = pos;
    for (; i < pos + 10 && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10 + static_cast<std::size_t>(s[i] - '0');
    // A field without a leading digit is refused, and after the digits only spaces may follow: "12
    // 3" fails. pos moves only on success.
    if (i == pos) return false;
    for (; i < pos + 10; ++i)
        if (s[i] != ' ') return false;
    pos += kNumberFieldLength;
    return true;
}

bool ReadText(const std::string& s, std::size_t& pos, std::size_t length, std::string& out) {
    // Written as a subtraction so that a huge length cannot overflow. It needs pos <= s.size(),
    // which ReadNumberField guarantees after success.
    if (length > s.size() - pos) return false;
    out = s.substr(pos, length);
    pos += length;
    return true;
}

// Works in place on a copy that begins at `from`, so the tail's XOR offsets count from there, as
// they did when enciphering.
std::string Decipher(const std::string& passPhrase, const std::string& s, std::size_t from) {
    std::string plain = s.substr(from);
    DesTransformBuffer(DesKeySchedule::FromPassPhrase(passPhrase), reinterpret_cast<const unsigned char*>(plain.data()),
                       reinterpret_cast<unsigned char*>(plain.data()), plain.size(), CipherDirection::Decipher);
    return plain;
}

}  // namespace

// out is cleared first and version is set only once parsing has succeeded, though other fields may
// be filled when the result is false. A digest mismatch in format 2 does not fail the call;
// callers must look at digestMatches.
bool DecodeTemplate(const std::string& passPhrase, const std::string& s, DecodedTemplate& out) {
    out = DecodedTemplate{};
    if (!IsEncodedTemplate(reinterpret_cast<const unsigned char*>(s.data()), s.size())) return false;
    std::size_t pos = kHeaderText.size();
    // Format 1 has a digit at this position, so the marker tells the formats apart.
    if (s.compare(pos, kVersion2Marker.size(), kVersion2Marker) == 0) {
        if (s.size() < kVersion2BodyOffset) return false;
        Md5Digest digest = TemplateDigest(reinterpret_cast<const unsigned char*>(s.data()) + kVersion2BodyOffset,
                                          s.size() - kVersion2BodyOffset);
        out.digestMatches = std::memcmp(digest.data(), s.data() + pos + kVersion2Marker.size(), kDigestLength) == 0;
        std::string inner = Decipher(passPhrase, s, kVersion2BodyOffset);
        std::size_t p = 0, n = 0;
        std::string versionText;
        if (inner.compare(0, kVersionFieldName.size(), kVersionFieldName) != 0) return false;
        p = kVersionFieldName.size();
        if (!ReadNumberField(inner, p, n) || !ReadText(inner, p, n, versionText) || versionText != "2") return false;
        if (!ReadNumberField(inner, p, n) || !ReadText(inner, p, n, out.timestamp)) return false;
        if (!ReadNumberField(inner, p, n) || !ReadText(inner, p, n, out.customHeader)) return false;
        if (p >= inner.size() || inner[p] != kEndOfHeader) return false;
        out.body = inner.substr(p + 1);
        out.version = 2;
        return true;
    }
    std::size_t headerSize = 0;
    if (!ReadNumberField(s, pos, headerSize)) return false;
    // pos is 53 here, so the smallest header is 54 bytes, with an empty custom header. The end
    // byte must sit at headerSize - 1; for a size of 57 the custom header is bytes 53 to 55.
    if (headerSize < pos + 1 || headerSize > s.size() || s[headerSize - 1] != kEndOfHeader) return false;
    out.customHeader = s.substr(pos, headerSize - 1 - pos);
    out.body = Decipher(passPhrase, s, headerSize);
    out.version = 1;
    // Format 1 carries no digest, so there is nothing that could mismatch.
    out.digestMatches = true;
    return true;
}

}  // namespace zq::protect
