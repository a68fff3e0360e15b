// The encoder's message texts, exactly as users and their scripts know them.
#pragma once

namespace zq::protect::messages {

// Calls /v mandatory, but ParseParam does not throw when it is absent; versionGiven then simply
// stays false.
inline constexpr const char* kUsage =
    "pageencoder Template Encryption Utility\nOskiver Corp.\n\nUsage:\tpageencoder infile [outfile] [/r] [/q] [/h "
    "\"This is a header...\"] /v \"2\" \n\n\tinfile\tsource file(s) to encrypt\n\toutfile\tfile(s) to save to (can "
    "be omitted for in-place encryption)\n\t/r\toptional parameter that enables recursive directory "
    "processing\n\t/q\toptional parameter that suppresses warning messages\n\t/h\toptional parameter that allows a "
    "custom header to be prepended to the encrypted file\n\t/v\tmandatory parameter that allows encryption using a "
    "specified version number\n\n";
// Thrown by ParseParam when /h is the last argument, so no value can follow; the next text does
// the same for /v.
inline constexpr const char* kHeaderOmitted = "The encryption header was ommitted";
inline constexpr const char* kVersionOmitted = "The version number was ommitted";
inline constexpr const char* kIncorrectSwitch = "An incorrect switch was passed";
// Thrown at the third value that neither /h nor /v has claimed, as only an input and an output
// path are accepted.
inline constexpr const char* kTooManyParameters = "Too many parameters were passed";
// Holds one %s for the directory, so it must be formatted with exactly one string before it is
// shown.
inline constexpr const char* kOutFileInvalid = "The OutFile directory \"%s\" is not valid";
inline constexpr const char* kFileDoesNotExist = "The specified file(s) \"%s\" does not exist";
inline constexpr const char* kInFileInvalid = "The path given to the InFile is not valid.";
inline constexpr const char* kCouldNotEncrypt =
    "The file you provided could not be encrypted. Make sure that \r\nthe directory path specified for the OutFile "
    "exists, \r\nthe file is not already encrypted, and \r\nthe version is correct";
// Worded as a question, so it needs MessageKind::Confirm, whose box offers Yes and No; the other
// kinds offer only OK.
inline constexpr const char* kInPlaceWarning =
    "You have specified encryption in place which will destroy your original files\nPlease make sure that you have "
    "backups of all your important files in a separate directory\nIf not please exit at this point and make the "
    "backups before continuing\nDo you want to continue?\n";
// Texts of this build's own safeguards: what is wrong with the pass-phrase setting, one per
// PassPhraseProblem.
inline constexpr const char* kNoPassPhraseFile =
    "The template pass phrase is not configured: there is no file \"%s\". Put the pass phrase in that file or "
    "name its file in the environment variable ZQ_PAGEENCODER_PASSPHRASE_FILE";
// The %s here and in the other pass-phrase texts stands for the file's path, which LoadPassPhrase
// leaves in lookup.where even when it fails. This text fits only a path taken from the variable,
// as it tells the user to correct that.
inline constexpr const char* kPassPhraseFileMissing =
    "The pass-phrase file \"%s\" named by ZQ_PAGEENCODER_PASSPHRASE_FILE does not exist. Create it or correct the "
    "variable";
inline constexpr const char* kPassPhraseFileUnreadable =
    "The pass-phrase file \"%s\" could not be read. Make it readable for the account that runs pageencoder";
inline constexpr const char* kPassPhraseFileEmpty =
    "The pass-phrase file \"%s\" is empty. Put the template pass phrase in it";

}  // namespace zq::protect::messages
