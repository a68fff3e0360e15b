// The named block through which the server's counters reach the performance tools: the
// counter writer in the server's process fills it, the counter provider in whatever process
// reads counters copies it. Both compile in this header and OpenPerfSharedBlock.
#pragma once

#include <windows.h>

#include <cstddef>

#include <zq/module.h>

namespace zq::perf {

// Both sides must name one release year, or they never meet.
#define ZQ_PERF_RELEASE_YEAR "2021"
inline constexpr char kPerfBlockName[] = "ZARQUELLON_" ZQ_PERF_RELEASE_YEAR "_PERF_DATA";
inline constexpr char kPerfMutexName[] = "ZARQUELLON_" ZQ_PERF_RELEASE_YEAR "_PERF_DATA_MUTEX";
inline constexpr DWORD kPerfMutexWaitMs = 1000;
inline constexpr size_t kPerfInstanceNameSize = 64;

// A 32-bit counter in the low half; the writer stores 32 bits only, so the high half stays 0.
// The reader copies whole slots.
struct PerfCounterSlot {
    LONG value;
    LONG high;
};

struct PerfSharedBlock {
    char instanceName[kPerfInstanceNameSize];  // empty: no server instance is running
    PerfCounterSlot PageHits;
    PerfCounterSlot ReqQueued;
    PerfCounterSlot DBHits;
    PerfCounterSlot ReqRunning;
    PerfCounterSlot ReqTimedOut;
    PerfCounterSlot BytesIn;
    PerfCounterSlot BytesOut;
    PerfCounterSlot AvgQueueTime;
    PerfCounterSlot AvgReqTime;
    PerfCounterSlot AvgDBTime;
    PerfCounterSlot TemplateReqRunning;
};
static_assert(sizeof(PerfSharedBlock) == 152);
static_assert(offsetof(PerfSharedBlock, PageHits) == 64);
static_assert(offsetof(PerfSharedBlock, ReqQueued) == 72);
static_assert(offsetof(PerfSharedBlock, DBHits) == 80);
static_assert(offsetof(PerfSharedBlock, ReqRunning) == 88);
static_assert(offsetof(PerfSharedBlock, ReqTimedOut) == 96);
static_assert(offsetof(PerfSharedBlock, BytesIn) == 104);
static_assert(offsetof(PerfSharedBlock, BytesOut) == 112);
static_assert(offsetof(PerfSharedBlock, AvgQueueTime) == 120);
static_assert(offsetof(PerfSharedBlock, AvgReqTime) == 128);
static_assert(offsetof(PerfSharedBlock, AvgDBTime) == 136);
static_assert(offsetof(PerfSharedBlock, TemplateReqRunning) == 144);

// The server's account (the owner) may do anything; the accounts that host performance
// libraries (LocalSystem, LocalService, NetworkService, administrators) may read and write
// the block, and wait for and release the mutex (SYNCHRONIZE | MUTEX_MODIFY_STATE). No NULL
// DACL: nobody else gets in.
inline constexpr char kPerfBlockAccess[] = "D:P(A;;GA;;;OW)(A;;GRGW;;;SY)(A;;GRGW;;;LS)(A;;GRGW;;;NS)(A;;GRGW;;;BA)";
inline constexpr char kPerfMutexAccess[] =
    "D:P(A;;GA;;;OW)(A;;0x00100001;;;SY)(A;;0x00100001;;;LS)(A;;0x00100001;;;NS)(A;;0x00100001;;;BA)";

enum PerfOpenResult : int { kPerfOpened = 0, kPerfNoMapping = 1, kPerfNoView = 2 };

// The rights each side opens the existing objects with: both read the block (the writer
// writes it too) and wait for and release the mutex. Asking for more than the access lists
// grant another account would fail where the other side created them.
inline constexpr DWORD kPerfWriterBlockRights = FILE_MAP_READ | FILE_MAP_WRITE;
inline constexpr DWORD kPerfReaderBlockRights = FILE_MAP_READ;
inline constexpr DWORD kPerfMutexRights = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// The system calls that open and create the objects; the tests record them.
struct PerfObjectCalls {
    HANDLE(WINAPI* openFileMapping)(DWORD access, BOOL inherit, LPCSTR name);
    HANDLE(WINAPI* createFileMapping)(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD sizeHigh,
                                      DWORD sizeLow, LPCSTR name);
    HANDLE(WINAPI* openMutex)(DWORD access, BOOL inherit, LPCSTR name);
    HANDLE(WINAPI* createMutex)(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCSTR name);
};
const PerfObjectCalls& systemPerfObjectCalls();

// Opens the block and its mutex, or creates them where they do not exist yet: the global
// names first, the plain names when the global ones can be neither opened nor made. Clears
// a new block and hands out a view of it: writable for the writer (readOnly 0), read-only
// for the reader (readOnly 1). The caller owns what it gets, whatever the result.
int OpenPerfSharedBlock(UniqueHandle& mapping, UniqueHandle& mutex, UniqueView& view, int readOnly,
                        const PerfObjectCalls& calls = systemPerfObjectCalls());

inline PerfSharedBlock* perfBlock(const UniqueView& view) { return static_cast<PerfSharedBlock*>(view.get()); }

// Holds the block's mutex for a scope when a bounded wait obtains it. A mutex abandoned by
// a dead owner is obtained too (and so released again).
class PerfMutexLock {
public:
    explicit PerfMutexLock(HANDLE mutex, DWORD milliseconds = kPerfMutexWaitMs) : mutex_(mutex) {
        if (mutex_ == nullptr) return;
        DWORD wait = WaitForSingleObject(mutex_, milliseconds);
        owned_ = wait == WAIT_OBJECT_0 || wait == static_cast<DWORD>(WAIT_ABANDONED);
    }
    PerfMutexLock(const PerfMutexLock&) = delete;
    PerfMutexLock& operator=(const PerfMutexLock&) = delete;
    ~PerfMutexLock() {
        if (owned_) ReleaseMutex(mutex_);
    }
    bool owned() const { return owned_; }

private:
    HANDLE mutex_;
    bool owned_ = false;
};

}  // namespace zq::perf
