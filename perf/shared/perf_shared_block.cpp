#include "perf_shared_block.h"

// After windows.h, as on Windows.
#include <sddl.h>

#include <cstring>
#include <string>

namespace zq::perf {

namespace {

// Inheritable handles under the given access list (the creator's default one if the list
// cannot be built).
class Security {
public:
    explicit Security(const char* sddl) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
            descriptor_.reset(descriptor);
        }
        attributes_.nLength = sizeof attributes_;
        attributes_.lpSecurityDescriptor = descriptor_.get();
        attributes_.bInheritHandle = TRUE;
    }
    SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

private:
    UniqueLocalMemory descriptor_;
    SECURITY_ATTRIBUTES attributes_{};
};

// The global name first; without the right to create global objects, the plain name.
template <typename Create>
HANDLE createGlobalFirst(const char* baseName, Create create) {
    const std::string global = std::string("Global\\") + baseName;
    HANDLE h = create(global.c_str());
    return h != nullptr ? h : create(baseName);
}

}  // namespace

int OpenPerfSharedBlock(UniqueHandle& mapping, UniqueHandle& mutex, UniqueView& view, int readOnly) {
    Security blockSecurity(kPerfBlockAccess);
    Security mutexSecurity(kPerfMutexAccess);

    SetLastError(ERROR_SUCCESS);
    mapping.reset(createGlobalFirst(kPerfBlockName, [&](const char* name) {
        return CreateFileMappingA(INVALID_HANDLE_VALUE, blockSecurity.attributes(), PAGE_READWRITE, 0,
                                  sizeof(PerfSharedBlock), name);
    }));
    if (!mapping) return kPerfNoMapping;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;

    mutex.reset(createGlobalFirst(kPerfMutexName, [&](const char* name) {
        return CreateMutexA(mutexSecurity.attributes(), FALSE, name);
    }));
    // Goes on whether or not the wait obtains the mutex.
    PerfMutexLock lock(mutex.get());

    if (!existed) {
        UniqueView clearing(MapViewOfFile(mapping.get(), FILE_MAP_WRITE, 0, 0, 0));
        if (!clearing) return kPerfNoView;
        std::memset(clearing.get(), 0, sizeof(PerfSharedBlock));
    }
    view.reset(MapViewOfFile(mapping.get(), readOnly ? FILE_MAP_READ : FILE_MAP_WRITE, 0, 0, 0));
    return view ? kPerfOpened : kPerfNoView;
}

}  // namespace zq::perf
