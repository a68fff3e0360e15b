// The encoded template format the server's template reader relies on, byte for byte.
#pragma once

#include <array>
#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace zq::protect {

inline constexpr std::string_view kHeaderText{"Oskiver Zarqu Ellon Template\nHeader Size: "};
inline constexpr std::string_view kVersion2Marker{"New Version"};
inline constexpr std::string_view kVersionFieldName{"Version Number"};
inline constexpr char kEndOfHeader = 0x1A;
inline constexpr std::size_t kNumberFieldLength = 11;
inline constexpr std::size_t kDigestLength = 16;
// Offset of the enciphered inner block of a format 2 file.
inline constexpr std::size_t kVersion2BodyOffset = kHeaderText.size() + kVersion2Marker.size() + kDigestLength;

// "%-10i\n": the number left-justified in ten columns, then a line feed.
std::string NumberField(long value);

// "Sun Sep 16 01:03:52 PM": the asctime text's first 19 characters and a 12-hour suffix.
std::string FormatTimestamp(const std::tm& localTime);
std::tm CurrentLocalTime();

bool IsEncodedTemplate(const unsigned char* data, std::size_t size);

using Md5Digest = std::array<unsigned char, kDigestLength>;
Md5Digest TemplateDigest(const unsigned char* data, std::size_t size);

// The plain header of a format 1 file: header text, header size, custom header, 0x1A.
std::string Version1Header(const std::string& customHeader);
// The inner block's header of a format 2 file, up to and with its 0x1A.
std::string Version2InnerHeader(const std::string& timestamp, const std::string& customHeader);

// A parsed encoded template, as the server's reader sees it.
struct DecodedTemplate {
    int version = 0;
    std::string customHeader;
    std::string timestamp;
    std::string body;
    bool digestMatches = false;
};

// False when the bytes are not an encoded template of either format.
bool DecodeTemplate(const std::string& passPhrase, const std::string& encoded, DecodedTemplate& out);

}  // namespace zq::protect
