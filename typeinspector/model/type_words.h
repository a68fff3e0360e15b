// Type words: a VARTYPE in bits 16 to 31 and the parameter (or element) flags in bits
// 0 to 15, as the type information gives them. Their Java type code and their text.
#pragma once

#include <cstdint>
#include <string>

namespace typeinspector {

// Parameter flags of the type information.
enum ParamFlag : std::uint16_t {
    kIn = 1,
    kOut = 2,
    kLcid = 4,
    kRetval = 8,
    kOptional = 16,
    kHasDefault = 32,
};

// Invoke kinds, as they sit in bits 16 to 23 of a method's invoke word.
enum InvokeKind : std::uint16_t {
    kInvokeMethod = 1,
    kInvokePropertyGet = 2,
    kInvokePropertyPut = 4,
    kInvokePropertyPutRef = 8,
};

inline constexpr std::int32_t typeWord(std::uint16_t vartype, std::uint16_t flags) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(vartype) << 16) | flags);
}
inline constexpr std::uint16_t vartypeOf(std::int32_t word) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(word) >> 16);
}
inline constexpr std::uint16_t flagsOf(std::int32_t word) {
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(word) & 0xFFFF);
}

std::int32_t javaTypeCode(std::int32_t typeWord);

// The attribute part ("[in, out] ", or nothing) followed by the Java-flavoured type name.
std::string typeText(std::int32_t typeWord);

}  // namespace typeinspector
