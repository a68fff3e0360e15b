// The template pass phrase is a secret shared with the server's template reader: it lives
// in a settings file, never in the program, and is never shown.
#pragma once

#include <string>

namespace zq::protect {

inline constexpr const char* kPassPhraseFileVariable = "ZQ_PAGEENCODER_PASSPHRASE_FILE";

// What is wrong with the setting, for a message that says so.
enum class PassPhraseProblem {
    None,
    NoFile,          // no variable, and no pageencoder.passphrase beside the program
    NamedFileMissing,  // the variable names a file that does not exist
    Unreadable,      // the file exists but cannot be read
    Empty,
};

// Where the pass phrase was looked for, and what was wrong there.
struct PassPhraseLookup {
    std::string where;
    PassPhraseProblem problem = PassPhraseProblem::None;
};

// The file named by ZQ_PAGEENCODER_PASSPHRASE_FILE, else pageencoder.passphrase beside the
// program; its bytes are the pass phrase. Fills `lookup` in either case; true when the
// pass phrase was read.
bool LoadPassPhrase(std::string& passPhrase, PassPhraseLookup& lookup);

}  // namespace zq::protect
