/*
 * Finds, reads and checks the fixed key bytes and keeps them for the life of the process.
 * LoadFixedKey chooses the file, parses its text with ParseFixedKey into the shared KeyCache and
 * copies the bytes out, all file and cache access happening under the cache's mutex.
 */
#include "report_key.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zq::reportcodec {

namespace {

// dladdr names the module that contains LoadFixedKey, so the folder is the library's own and not
// that of the program that loaded it.
std::string LibraryDirectory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&LoadFixedKey), &info) == 0 || info.dli_fname == nullptr) return ".";
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// fixed means something only while loaded is true; mutex guards both.
struct KeyCache {
    std::mutex mutex;
    bool loaded = false;
    unsigned char fixed[kFixedKeyLength] = {};
};

KeyCache& Cache() {
    static KeyCache cache;
    return cache;
}

}  // namespace

bool ParseFixedKey(const std::string& text, unsigned char fixed[kFixedKeyLength]) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    std::size_t end = text.find_last_not_of(" \t\r\n");
    // end is the index of the last digit, hence the + 1. Blanks between digits fail in HexValue.
    // On false, fixed may already be partly overwritten.
    if (begin == std::string::npos || end - begin + 1 != 2 * kFixedKeyLength) return false;
    for (std::size_t i = 0; i < kFixedKeyLength; ++i) {
        int hi = HexValue(text[begin + 2 * i]), lo = HexValue(text[begin + 2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        fixed[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return true;
}

KeyProblem LoadFixedKey(unsigned char fixed[kFixedKeyLength], std::string& where) {
    const char* named = std::getenv(kKeyFileVariable);
    // A variable that is set but empty counts as not set.
    bool isNamed = named != nullptr && *named != '\0';
    where = isNamed ? std::string(named) : LibraryDirectory() + "/reportcodec.key";
    KeyCache& cache = Cache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    // A failed attempt leaves loaded false, so the next call tries the file again; after a success
    // the file is not read again.
    if (!cache.loaded) {
        std::FILE* f = std::fopen(where.c_str(), "rb");
        if (f == nullptr) {
            // The open failed, so stat separates a file that exists from one that does not.
            struct stat st {};
            return ::stat(where.c_str(), &st) == 0 ? KeyProblem::Unreadable
                   : isNamed                      ? KeyProblem::NamedFileMissing
                                                  : KeyProblem::NoFile;
        }
        char buffer[64];
        std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        bool readFailed = std::ferror(f) != 0;
        std::fclose(f);
        std::string text(buffer, n);
        WipeKey(buffer, sizeof buffer);
        // A completely filled buffer may mean a longer file, so it counts as malformed; at most 63
        // bytes are accepted. A partial parse into the cache does not count, as loaded stays
        // false.
        bool ok = !readFailed && n < sizeof buffer && ParseFixedKey(text, cache.fixed);
        WipeKey(text.data(), text.size());
        // Tested first, because ok is false after a failed read as well.
        if (readFailed) return KeyProblem::Unreadable;
        if (!ok) return KeyProblem::Malformed;
        cache.loaded = true;
    }
    std::memcpy(fixed, cache.fixed, kFixedKeyLength);
    return KeyProblem::None;
}

}  // namespace zq::reportcodec
