// The encoder's message texts, exactly as users and their scripts know them.
#pragma once

namespace zq::protect::messages {

inline constexpr const char* kUsage =
    "pageencoder Template Encryption Utility\nOskiver Corp.\n\nUsage:\tpageencoder infile [outfile] [/r] [/q] [/h "
    "\"This is a header...\"] /v \"2\" \n\n\tinfile\tsource file(s) to encrypt\n\toutfile\tfile(s) to save to (can "
    "be omitted for in-place encryption)\n\t/r\toptional parameter that enables recursive directory "
    "processing\n\t/q\toptional parameter that suppresses warning messages\n\t/h\toptional parameter that allows a "
    "custom header to be prepended to the encrypted file\n\t/v\tmandatory parameter that allows encryption using a "
    "specified version number\n\n";
inline constexpr const char* kHeaderOmitted = "The encryption header was ommitted";
inline constexpr const char* kVersionOmitted = "The version number was ommitted";
inline constexpr const char* kIncorrectSwitch = "An incorrect switch was passed";
inline constexpr const char* kTooManyParameters = "Too many parameters were passed";
inline constexpr const char* kOutFileInvalid = "The OutFile directory \"%s\" is not valid";
inline constexpr const char* kFileDoesNotExist = "The specified file(s) \"%s\" does not exist";
inline constexpr const char* kInFileInvalid = "The path given to the InFile is not valid.";
inline constexpr const char* kCouldNotEncrypt =
    "The file you provided could not be encrypted. Make sure that \r\nthe directory path specified for the OutFile "
    "exists, \r\nthe file is not already encrypted, and \r\nthe version is correct";
inline constexpr const char* kInPlaceWarning =
    "You have specified encryption in place which will destroy your original files\nPlease make sure that you have "
    "backups of all your important files in a separate directory\nIf not please exit at this point and make the "
    "backups before continuing\nDo you want to continue?\n";
// Texts of this build's own safeguards.
inline constexpr const char* kOutFileWrittenTwice =
    "The OutFile \"%s\" would receive more than one encrypted file. Put a \"*\" in the OutFile name so that every "
    "file gets its own name";
inline constexpr const char* kNoPassPhrase =
    "The template pass phrase is not configured. Put it in the file \"%s\" or name its file in the environment "
    "variable ZQ_PAGEENCODER_PASSPHRASE_FILE";

}  // namespace zq::protect::messages
