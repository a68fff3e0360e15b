/*
 * Provides whole-file reads and writes, replacement, removal and permission handling, with
 * failures reported as false. Writing, replacing and the process id have a Win32 and a POSIX
 * version; the rest uses calls common to both. To replace a file, a caller takes a name from
 * TemporaryNameBeside, fills it with WriteWholeFile and moves it with ReplaceFileWith.
 */
#include "file_io.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cstdio>

#ifdef _WIN32
#include <windows.h>
#include <process.h>

#include <zq/module.h>
#else
#include <fcntl.h>
#include <unistd.h>

#include "posix_fd.h"
#endif

namespace zq::protect {

#ifdef _WIN32

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    zq::UniqueHandle file(h);
    auto* p = static_cast<const char*>(data);
    while (size != 0) {
        // WriteFile takes a 32-bit count, so larger data goes out in pieces of at most 1 GiB: 2.5
        // GiB takes at least three calls.
        DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        // A successful call that wrote nothing also counts as failure, or the loop might never
        // end.
        if (!WriteFile(file.get(), p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

bool ReplaceFileWith(const std::string& from, const std::string& to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

static int ProcessId() { return _getpid(); }

#else

bool WriteWholeFile(const std::string& path, const void* data, std::size_t size) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (!fd) return false;
    auto* p = static_cast<const char*>(data);
    while (size != 0) {
        // write may accept fewer bytes than asked, so the loop moves on by what was taken.
        ssize_t n = ::write(fd.get(), p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    // Some file systems report a failed write only at close, so its result counts. release() gives
    // up ownership first, which prevents a second close.
    return ::close(fd.release()) == 0;
}

bool ReplaceFileWith(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}

static int ProcessId() { return static_cast<int>(::getpid()); }

#endif

bool ReadWholeFile(const std::string& path, std::string& content) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    content.clear();
    char chunk[4096];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) != 0) content.append(chunk, n);
    // fread returns 0 both at the end and on an error; only ferror tells them apart. After an
    // error, content holds what was read so far.
    bool ok = std::ferror(f) == 0;
    std::fclose(f);
    return ok;
}

bool FileMode(const std::string& path, int& mode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    // Drops the file type bits: 0100644 becomes 0644.
    mode = static_cast<int>(st.st_mode & 07777);
    return true;
}

bool SetFileMode(const std::string& path, int mode) { return ::chmod(path.c_str(), mode) == 0; }

bool RemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool FileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The process id separates processes and the atomic counter separates calls within one: for
// "a.tpl" in process 41 the first name is "a.tpl.zqtmp41_0".
std::string TemporaryNameBeside(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".zqtmp" + std::to_string(ProcessId()) + "_" + std::to_string(counter++);
}

}  // namespace zq::protect
