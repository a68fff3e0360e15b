// The eight fixed key bytes are a secret shared with the producer of protected reports: a
// setting read from a file, never a constant of the library, never shown.
#pragma once

#include <string>

#include "report_decoder.h"

namespace zq::reportcodec {

inline constexpr const char* kKeyFileVariable = "ZQ_REPORTCODEC_KEY_FILE";

// What is wrong with the key setting, for a message that says so.
enum class KeyProblem {
    None,
    NoFile,            // no variable, and no reportcodec.key beside the library
    NamedFileMissing,  // the variable names a file that does not exist
    Unreadable,        // the file exists but cannot be read
    Malformed,         // not 16 hexadecimal digits
};

// The file named by ZQ_REPORTCODEC_KEY_FILE, else reportcodec.key beside the library,
// holding the eight bytes as 16 hexadecimal digits. Read once per process; `where` says
// where it was looked for.
KeyProblem LoadFixedKey(unsigned char fixed[kFixedKeyLength], std::string& where);

// 16 hexadecimal digits, blanks and line ends around them allowed.
bool ParseFixedKey(const std::string& text, unsigned char fixed[kFixedKeyLength]);

}  // namespace zq::reportcodec
