/*
 * Maps a whole file read-only in the constructor and unmaps it in the destructor, once for Win32
 * and once for POSIX. Each failing step throws CMMFException with the system's error code and a
 * fixed text. The file handles are closed when the constructor ends; the view stays valid without
 * them.
 */
#include "memory_mapped_file.h"

#ifdef _WIN32
#include <windows.h>

#include <zq/module.h>
#else
#include <cerrno>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posix_fd.h"
#endif

namespace zq::protect {

namespace {
constexpr const char* kOpenFailed = "Error attempting to open file to be mapped.";
constexpr const char* kSizeFailed = "Error attempting to determine size of file to be mapped.";
constexpr const char* kMappingFailed = "Error attempting to create file mapping.";
constexpr const char* kViewFailed = "Error attempting to map view of file.";
}  // namespace

#ifdef _WIN32

CASMemoryMappedFile::CASMemoryMappedFile(const std::string& path) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) throw CMMFException(GetLastError(), kOpenFailed);
    zq::UniqueHandle file(h);
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.get(), &size)) throw CMMFException(GetLastError(), kSizeFailed);
    // Windows cannot map an empty file, so the members keep their null and 0 defaults.
    if (size.QuadPart == 0) return;
    // Matters in a 32-bit build, where a file's size may not fit in size_t.
    if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX) throw CMMFException(ERROR_FILE_TOO_LARGE, kSizeFailed);
    zq::UniqueHandle mapping(CreateFileMappingA(file.get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping) throw CMMFException(GetLastError(), kMappingFailed);
    void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) throw CMMFException(GetLastError(), kViewFailed);
    // Set only after the last step that can throw: a constructor that throws does not run the
    // destructor, so no view may exist before then.
    view_ = static_cast<const unsigned char*>(view);
    length_ = static_cast<std::size_t>(size.QuadPart);
}

CASMemoryMappedFile::~CASMemoryMappedFile() {
    if (view_ != nullptr) UnmapViewOfFile(view_);
}

#else

CASMemoryMappedFile::CASMemoryMappedFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw CMMFException(errno, kOpenFailed);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) throw CMMFException(errno, kSizeFailed);
    // open with O_RDONLY succeeds on a directory, so anything but a regular file is turned away
    // here.
    if (!S_ISREG(st.st_mode)) throw CMMFException(EISDIR, kSizeFailed);
    // mmap rejects a length of 0, so an empty file ends here without a view.
    if (st.st_size == 0) return;
    void* view = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd.get(), 0);
    // mmap signals failure with MAP_FAILED, which is not null.
    if (view == MAP_FAILED) throw CMMFException(errno, kViewFailed);
    view_ = static_cast<const unsigned char*>(view);
    length_ = static_cast<std::size_t>(st.st_size);
}

CASMemoryMappedFile::~CASMemoryMappedFile() {
    if (view_ != nullptr) ::munmap(const_cast<unsigned char*>(view_), length_);
}

#endif

}  // namespace zq::protect
