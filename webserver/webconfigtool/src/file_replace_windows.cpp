/*
 * Replaces a file by filling a new one in the same folder and swapping it in with ReplaceFileA.
 * The TemporaryFile guard deletes the new file on each early return, until keep() disarms it. The
 * inner block limits the handle's life, so the file is no longer held open when it is swapped or
 * deleted.
 */
#include <windows.h>

#include <algorithm>

#include "file_replace.h"
#include "temporary_file.h"
#include "zq/module.h"

namespace zq::webconfig {

namespace {

std::string failure(const std::string& what) { return what + " (error " + std::to_string(GetLastError()) + ")"; }

}  // namespace

bool replaceFileContents(const std::string& path, std::string_view bytes, std::string& reason) {
    const size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    char name[MAX_PATH];
    if (GetTempFileNameA(folder.c_str(), "zqw", 0, name) == 0) {
        reason = failure("cannot create a new file in " + folder);
        return false;
    }
    TemporaryFile replacement(name);
    {
        // GetTempFileNameA has already created the file empty, hence TRUNCATE_EXISTING. Share mode
        // 0 keeps others out while it is written.
        HANDLE raw = CreateFileA(name, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE) {
            reason = failure("cannot open " + replacement.path());
            return false;
        }
        UniqueHandle file(raw);
        while (!bytes.empty()) {
            // WriteFile counts in 32 bits, so data goes in pieces of at most 1 MiB: 2.5 MiB takes
            // pieces of 1, 1 and 0.5.
            DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
            DWORD written = 0;
            if (!WriteFile(file.get(), bytes.data(), chunk, &written, nullptr) || written == 0) {
                reason = failure("cannot write " + replacement.path());
                return false;
            }
            bytes.remove_prefix(written);
        }
        if (!FlushFileBuffers(file.get())) {
            reason = failure("cannot flush " + replacement.path());
            return false;
        }
    }
    // ReplaceFile keeps the old file's security, attributes and creation time.
    if (!ReplaceFileA(path.c_str(), name, nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr)) {
        reason = failure("cannot replace " + path);
        return false;
    }
    replacement.keep();
    return true;
}

}  // namespace zq::webconfig
