// The eight fixed key bytes are a secret shared with the producer of protected reports: a
// setting read from a file, never a constant of the library, never shown.
#pragma once

#include <string>

#include "report_decoder.h"

namespace zq::reportcodec {

inline constexpr const char* kKeyFileVariable = "ZQ_REPORTCODEC_KEY_FILE";

// The file named by ZQ_REPORTCODEC_KEY_FILE, else reportcodec.key beside the library,
// holding the eight bytes as 16 hexadecimal digits. Read once per process; false (and
// `where` says where it was looked for) when it is missing or malformed.
bool LoadFixedKey(unsigned char fixed[kFixedKeyLength], std::string& where);

// 16 hexadecimal digits, blanks and line ends around them allowed.
bool ParseFixedKey(const std::string& text, unsigned char fixed[kFixedKeyLength]);

}  // namespace zq::reportcodec
