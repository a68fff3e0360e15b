// The template pass phrase is a secret shared with the server's template reader: it lives
// in a settings file, never in the program, and is never shown.
#pragma once

#include <string>

namespace zq::protect {

inline constexpr const char* kPassPhraseFileVariable = "ZQ_PAGEENCODER_PASSPHRASE_FILE";

// The file named by ZQ_PAGEENCODER_PASSPHRASE_FILE, else pageencoder.passphrase beside the
// program; its bytes are the pass phrase. False (and `where` says where it was looked
// for) when it is missing or empty.
bool LoadPassPhrase(std::string& passPhrase, std::string& where);

}  // namespace zq::protect
