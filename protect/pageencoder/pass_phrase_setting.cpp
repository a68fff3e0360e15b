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
    std::string p(path, n < MAX_PATH ? n : 0);
    std::size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : p.substr(0, slash);
}
}  // namespace

bool LoadPassPhrase(std::string& passPhrase, std::string& where) {
    const char* named = std::getenv(kPassPhraseFileVariable);
    if (named != nullptr && *named != '\0') {
        where = named;
    } else {
        std::string dir = ProgramDirectory();
        where = dir + (dir.find('\\') != std::string::npos ? "\\" : "/") + "pageencoder.passphrase";
    }
    std::string content;
    if (!ReadWholeFile(where, content) || content.empty()) {
        WipeSecret(content.data(), content.size());
        return false;
    }
    passPhrase.swap(content);
    return true;
}

}  // namespace zq::protect
