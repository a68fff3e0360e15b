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

// The object under the global name, else under the plain one: opened where it exists,
// made where it does not. A global object this account may not open, or may not make
// (without the right to create global objects), sends it on to the plain name.
template <typename Open, typename Create>
HANDLE openOrCreate(const char* baseName, Open open, Create create, bool& existed) {
    for (const std::string& name : {std::string("Global\\") + baseName, std::string(baseName)}) {
        SetLastError(ERROR_SUCCESS);
        if (HANDLE h = open(name.c_str())) {
            existed = true;
            return h;
        }
        if (GetLastError() != ERROR_FILE_NOT_FOUND) continue;
        SetLastError(ERROR_SUCCESS);
        if (HANDLE h = create(name.c_str())) {
            existed = GetLastError() == ERROR_ALREADY_EXISTS;
            return h;
        }
        // Another side may have made it in between, under an access list of its own.
        if (HANDLE h = open(name.c_str())) {
            existed = true;
            return h;
        }
    }
    return nullptr;
}

}  // namespace

const PerfObjectCalls& systemPerfObjectCalls() {
    static const PerfObjectCalls calls{OpenFileMappingA, CreateFileMappingA, OpenMutexA, CreateMutexA};
    return calls;
}

int OpenPerfSharedBlock(UniqueHandle& mapping, UniqueHandle& mutex, UniqueView& view, int readOnly,
                        const PerfObjectCalls& calls) {
    Security blockSecurity(kPerfBlockAccess);
    Security mutexSecurity(kPerfMutexAccess);

    bool existed = false;
    const DWORD blockRights = readOnly ? kPerfReaderBlockRights : kPerfWriterBlockRights;
    mapping.reset(openOrCreate(
        kPerfBlockName, [&](const char* name) { return calls.openFileMapping(blockRights, TRUE, name); },
        [&](const char* name) {
            return calls.createFileMapping(INVALID_HANDLE_VALUE, blockSecurity.attributes(), PAGE_READWRITE, 0,
                                           sizeof(PerfSharedBlock), name);
        },
        existed));
    if (!mapping) return kPerfNoMapping;

    bool mutexExisted = false;
    mutex.reset(openOrCreate(
        kPerfMutexName, [&](const char* name) { return calls.openMutex(kPerfMutexRights, TRUE, name); },
        [&](const char* name) { return calls.createMutex(mutexSecurity.attributes(), FALSE, name); }, mutexExisted));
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
