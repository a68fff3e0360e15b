/*
 * Replaces a file by writing a complete copy beside it and renaming that over the old one. A
 * TemporaryFile guard removes the copy on each failing path until keep() releases it. The order is
 * fixed: write, set the mode, flush, close, rename, so the old name never leads to a half-written
 * file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_replace.h"
#include "temporary_file.h"

namespace zq::webconfig {

namespace {

std::string failure(const std::string& what) { return what + " (" + std::strerror(errno) + ")"; }

}  // namespace

bool replaceFileContents(const std::string& path, std::string_view bytes, std::string& reason) {
    struct stat old{};
    if (stat(path.c_str(), &old) != 0) {
        reason = failure("cannot read the attributes of " + path);
        return false;
    }
    // Same folder means same file system, which rename needs. mkstemp fills in the X's within
    // name, so the guard below must be made afterwards.
    std::string name = path + ".XXXXXX";
    int fd = mkstemp(name.data());
    if (fd < 0) {
        reason = failure("cannot create a new file beside " + path);
        return false;
    }
    TemporaryFile replacement(name);
    bool ok = true;
    while (ok && !bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written <= 0) {
            if (written < 0 && errno == EINTR) continue;
            reason = failure("cannot write " + name);
            ok = false;
        } else {
            bytes.remove_prefix(static_cast<size_t>(written));
        }
    }
    // mkstemp creates the file readable by its owner alone; the old permission bits are carried
    // over.
    if (ok && fchmod(fd, old.st_mode & 07777) != 0) {
        reason = failure("cannot set the mode of " + name);
        ok = false;
    }
    if (ok && fsync(fd) != 0) {
        reason = failure("cannot flush " + name);
        ok = false;
    }
    if (close(fd) != 0 && ok) {
        reason = failure("cannot close " + name);
        ok = false;
    }
    if (ok && rename(name.c_str(), path.c_str()) != 0) {
        reason = failure("cannot replace " + path);
        ok = false;
    }
    if (ok) replacement.keep();
    return ok;
}

}  // namespace zq::webconfig
