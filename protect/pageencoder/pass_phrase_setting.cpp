/*
 * Finds the pass-phrase file, reads it whole and reports through lookup which path was tried and
 * what went wrong. A non-empty environment variable decides the path; otherwise the file is sought
 * beside the program.
 */
#include "pass_phrase_setting.h"

#include <cstdlib>

#include <windows.h>

#include "des_cipher.h"
#include "file_io.h"

namespace zq::protect {

namespace {
std::string ProgramDirectory() {
    char path[MAX_PATH] = {};
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result of 0 means failure and MAX_PATH a cut-off path; both give an empty string and so
    // the directory ".".
    std::string p(path, n < MAX_PATH ? n : 0);
    std::size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}
}  // namespace

bool LoadPassPhrase(std::string& passPhrase, PassPhraseLookup& lookup) {
    const char* named = std::getenv(kPassPhraseFileVariable);
    bool isNamed = named != nullptr && *named != '\0';
    if (isNamed) {
        lookup.where = named;
    } else {
        std::string dir = ProgramDirectory();
        lookup.where = dir + (dir.find('\\') != std::string::npos ? "\\" : "/") + "pageencoder.passphrase";
    }
    std::string content;
    if (!ReadWholeFile(lookup.where, content)) {
        lookup.problem = FileExists(lookup.where) ? PassPhraseProblem::Unreadable
                         : isNamed                ? PassPhraseProblem::NamedFileMissing
                                                  : PassPhraseProblem::NoFile;
        // A failed read may have left part of the content behind, so it is wiped before returning.
        WipeSecret(content.data(), content.size());
        return false;
    }
    if (content.empty()) {
        lookup.problem = PassPhraseProblem::Empty;
        return false;
    }
    lookup.problem = PassPhraseProblem::None;
    passPhrase.swap(content);
    return true;
}

}  // namespace zq::protect
