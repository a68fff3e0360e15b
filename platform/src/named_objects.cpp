// Page-file-backed file mappings and mutexes, named or not. A named object is a POSIX
// shared memory object, so processes of the same user meet in it as Windows processes
// meet in a named section or mutex. Every handle holds a shared flock on its own open of
// the object; the last handle to close finds no other lock and removes the name, so the
// next creator starts from zeros, as Windows does when the last handle goes (a view left
// over keeps only its own memory). A process that dies loses its locks with its
// descriptors: an object that nobody holds is taken as new.
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <sddl.h>
#include <windows.h>

#include "kernel_objects.h"

namespace zqplat {
namespace {

// The objects of one test (or, by default, one user) apart from everybody else's.
std::string objectNamespace() {
    if (const char* ns = std::getenv("ZQ_OBJECT_NAMESPACE"); ns != nullptr && *ns != '\0') return ns;
    return "u" + std::to_string(getuid());
}

// "Global\" names have their own namespace; "Local\" is the same as no prefix. Mappings
// and mutexes keep apart (Windows would refuse a mutex under a mapping's name).
std::optional<std::string> sharedName(char kind, const char* name) {
    std::string text = name;
    char scope = 'l';
    if (text.rfind("Global\\", 0) == 0) {
        scope = 'g';
        text.erase(0, 7);
    } else if (text.rfind("Local\\", 0) == 0) {
        text.erase(0, 6);
    }
    std::string result = "/zq." + objectNamespace() + "." + kind + scope + ".";
    for (unsigned char c : text) {
        if (c == '/' || c == '%' || c < 0x20) {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            result += escaped;
        } else {
            result += static_cast<char>(c);
        }
    }
    if (result.size() > 250) return std::nullopt;
    return result;
}

// Creating, opening and removing names take turns across processes.
class NamespaceLock {
public:
    NamespaceLock() {
        std::string path = "/zq." + objectNamespace() + ".lock";
        fd_ = shm_open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    NamespaceLock(const NamespaceLock&) = delete;
    NamespaceLock& operator=(const NamespaceLock&) = delete;
    ~NamespaceLock() {
        if (fd_ >= 0) close(fd_);  // releases the lock
    }

private:
    int fd_;
};

DWORD errorFromErrno(int e) {
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES: case EPERM: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: case ENOSPC: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
    }
}

// One open of a shared object. `fresh` tells the creator to set it up.
struct SharedOpen {
    int fd = -1;
    bool fresh = false;
};

// Under the namespace lock: creates or opens the object and takes this handle's shared
// lock. An existing object that no handle holds is left over from a dead process.
std::optional<SharedOpen> openShared(const std::string& name, bool create, off_t size) {
    SharedOpen result;
    if (create) {
        result.fd = shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        result.fresh = result.fd >= 0;
    }
    if (!result.fresh) {
        if (create && errno != EEXIST) {
            SetLastError(errorFromErrno(errno));
            return std::nullopt;
        }
        result.fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (result.fd < 0) {
            SetLastError(errorFromErrno(errno));
            return std::nullopt;
        }
        if (flock(result.fd, LOCK_EX | LOCK_NB) == 0) {
            if (!create) {
                shm_unlink(name.c_str());
                close(result.fd);
                SetLastError(ERROR_FILE_NOT_FOUND);
                return std::nullopt;
            }
            result.fresh = true;
            ftruncate(result.fd, 0);  // clears what the dead process left
        }
    }
    if (result.fresh && ftruncate(result.fd, size) != 0) {
        int e = errno;
        shm_unlink(name.c_str());
        close(result.fd);
        SetLastError(errorFromErrno(e));
        return std::nullopt;
    }
    flock(result.fd, LOCK_SH);
    return result;
}

// Under the namespace lock: gives up this handle's lock and removes the name when no other
// handle holds the object.
void closeShared(const std::string& name, int fd) {
    flock(fd, LOCK_UN);
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) shm_unlink(name.c_str());
    close(fd);
}

class FileMapping final : public KernelObject {
public:
    FileMapping(std::string name, int fd, size_t size, bool writable)
        : name_(std::move(name)), fd_(fd), size_(size), writable_(writable) {}
    ~FileMapping() override {
        if (name_.empty()) {
            close(fd_);
        } else {
            NamespaceLock lock;
            closeShared(name_, fd_);
        }
    }
    DWORD wait(DWORD) override {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    int fd() const { return fd_; }
    size_t size() const { return size_; }
    bool writable() const { return writable_; }

private:
    std::string name_;  // empty: unnamed
    int fd_;
    size_t size_;
    bool writable_;
};

// A recursive, process-shared, robust mutex in its own page: the owner's thread ending
// without releasing it abandons it, as on Windows.
class Mutex final : public KernelObject {
public:
    Mutex(std::string name, int fd, pthread_mutex_t* mutex) : name_(std::move(name)), fd_(fd), mutex_(mutex) {}
    ~Mutex() override {
        munmap(mutex_, sizeof(pthread_mutex_t));
        if (!name_.empty()) {
            NamespaceLock lock;
            closeShared(name_, fd_);
        }
    }
    static void initialise(pthread_mutex_t* mutex) {
        pthread_mutexattr_t attr;
        pthread_mutexattr_init(&attr);
        pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
        pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
        pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
        pthread_mutex_init(mutex, &attr);
        pthread_mutexattr_destroy(&attr);
    }
    DWORD wait(DWORD milliseconds) override {
        int rc;
        if (milliseconds == INFINITE) {
            rc = pthread_mutex_lock(mutex_);
        } else if (milliseconds == 0) {
            rc = pthread_mutex_trylock(mutex_);
        } else {
            timespec until{};
            clock_gettime(CLOCK_MONOTONIC, &until);
            until.tv_sec += milliseconds / 1000;
            until.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
            if (until.tv_nsec >= 1000000000L) {
                until.tv_sec += 1;
                until.tv_nsec -= 1000000000L;
            }
            rc = pthread_mutex_clocklock(mutex_, CLOCK_MONOTONIC, &until);
        }
        switch (rc) {
        case 0: return WAIT_OBJECT_0;
        case EBUSY: case ETIMEDOUT: return WAIT_TIMEOUT;
        case EOWNERDEAD:
            pthread_mutex_consistent(mutex_);
            return WAIT_ABANDONED;
        default:
            SetLastError(ERROR_INVALID_HANDLE);
            return WAIT_FAILED;
        }
    }
    BOOL unlock() {
        if (pthread_mutex_unlock(mutex_) != 0) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        return TRUE;
    }

private:
    std::string name_;  // empty: unnamed, no descriptor
    int fd_;
    pthread_mutex_t* mutex_;
};

template <typename T>
T* objectAs(HANDLE h) {
    T* typed = (h == nullptr || h == INVALID_HANDLE_VALUE) ? nullptr : dynamic_cast<T*>(static_cast<KernelObject*>(h));
    if (typed == nullptr) SetLastError(ERROR_INVALID_HANDLE);
    return typed;
}

// The length of every view, for UnmapViewOfFile.
std::mutex viewsMutex;
std::map<const void*, size_t>& views() {
    static auto* all = new std::map<const void*, size_t>();
    return *all;
}

}  // namespace
}  // namespace zqplat

using zqplat::FileMapping;
using zqplat::KernelObject;
using zqplat::Mutex;
using zqplat::NamespaceLock;

EXTERN_C HANDLE WINAPI CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh,
                                          DWORD sizeLow, LPCSTR name) {
    if (file != INVALID_HANDLE_VALUE) {  // file-backed mappings are not needed here
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
    if (size == 0 || (protect != PAGE_READWRITE && protect != PAGE_READONLY)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool writable = protect == PAGE_READWRITE;
    if (name == nullptr) {
        int fd = memfd_create("zq-mapping", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) {
            if (fd >= 0) close(fd);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
        SetLastError(ERROR_SUCCESS);
        return static_cast<KernelObject*>(new FileMapping({}, fd, size, writable));
    }
    auto shared = zqplat::sharedName('m', name);
    if (!shared) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    NamespaceLock lock;
    auto opened = zqplat::openShared(*shared, true, static_cast<off_t>(size));
    if (!opened) return nullptr;
    struct stat st {};
    fstat(opened->fd, &st);
    SetLastError(opened->fresh ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return static_cast<KernelObject*>(new FileMapping(*shared, opened->fd, static_cast<size_t>(st.st_size), writable));
}

EXTERN_C HANDLE WINAPI OpenFileMappingA(DWORD access, BOOL, LPCSTR name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto shared = zqplat::sharedName('m', name);
    if (!shared) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    NamespaceLock lock;
    auto opened = zqplat::openShared(*shared, false, 0);
    if (!opened) return nullptr;
    struct stat st {};
    fstat(opened->fd, &st);
    bool writable = (access & FILE_MAP_WRITE) != 0;
    return static_cast<KernelObject*>(new FileMapping(*shared, opened->fd, static_cast<size_t>(st.st_size), writable));
}

EXTERN_C LPVOID WINAPI MapViewOfFile(HANDLE h, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes) {
    FileMapping* mapping = zqplat::objectAs<FileMapping>(h);
    if (mapping == nullptr) return nullptr;
    uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
    bool write = (access & FILE_MAP_WRITE) != 0;
    if (write && !mapping->writable()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    if (offset % 65536 != 0 || offset >= mapping->size() || bytes > mapping->size() - offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    size_t length = bytes != 0 ? bytes : mapping->size() - offset;
    void* view = mmap(nullptr, length, write ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, mapping->fd(),
                      static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(zqplat::viewsMutex);
    zqplat::views()[view] = length;
    return view;
}

EXTERN_C BOOL WINAPI UnmapViewOfFile(LPCVOID view) {
    size_t length = 0;
    {
        std::lock_guard<std::mutex> lock(zqplat::viewsMutex);
        auto it = zqplat::views().find(view);
        if (it == zqplat::views().end()) {
            SetLastError(ERROR_INVALID_ADDRESS);
            return FALSE;
        }
        length = it->second;
        zqplat::views().erase(it);
    }
    munmap(const_cast<void*>(view), length);
    return TRUE;
}

namespace {

// A mutex, named or not; an existing named one is opened, a missing one made only when
// create is set. The last error says which (ERROR_ALREADY_EXISTS for an existing one).
HANDLE namedMutex(LPCSTR name, bool create, BOOL initialOwner) {
    std::string shared;
    int fd = -1;
    bool fresh = true;
    std::optional<NamespaceLock> lock;
    if (name != nullptr) {
        auto named = zqplat::sharedName('x', name);
        if (!named) {
            SetLastError(ERROR_FILENAME_EXCED_RANGE);
            return nullptr;
        }
        shared = *named;
        lock.emplace();
        auto opened = zqplat::openShared(shared, create, sizeof(pthread_mutex_t));
        if (!opened) return nullptr;
        fd = opened->fd;
        fresh = opened->fresh;
    }
    void* memory = fd >= 0 ? mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                           : mmap(nullptr, sizeof(pthread_mutex_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        if (fd >= 0) zqplat::closeShared(shared, fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* mutex = static_cast<pthread_mutex_t*>(memory);
    if (fresh) Mutex::initialise(mutex);
    auto* object = new Mutex(shared, fd, mutex);
    lock.reset();
    // An existing mutex is opened, not taken: the initial owner flag applies to a new one.
    if (fresh && initialOwner) object->wait(INFINITE);
    SetLastError(fresh ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS);
    return static_cast<KernelObject*>(object);
}

}  // namespace

EXTERN_C HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    return namedMutex(name, true, initialOwner);
}

// Every handle may wait and release: the objects belong to their user alone.
EXTERN_C HANDLE WINAPI OpenMutexA(DWORD, BOOL, LPCSTR name) {
    if (name == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    DWORD previous = GetLastError();
    HANDLE h = namedMutex(name, false, FALSE);
    if (h != nullptr) SetLastError(previous);
    return h;
}

EXTERN_C BOOL WINAPI ReleaseMutex(HANDLE h) {
    Mutex* mutex = zqplat::objectAs<Mutex>(h);
    return mutex != nullptr && mutex->unlock();
}

EXTERN_C BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD revision,
                                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                                          PULONG size) {
    if (text == nullptr || descriptor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (revision != SDDL_REVISION_1) {
        SetLastError(ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    size_t length = std::strlen(text) + 1;
    void* copy = LocalAlloc(LMEM_FIXED, length);
    if (copy == nullptr) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    std::memcpy(copy, text, length);
    *descriptor = copy;
    if (size != nullptr) *size = static_cast<ULONG>(length);
    return TRUE;
}
