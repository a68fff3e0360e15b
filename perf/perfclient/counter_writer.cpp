/*
 * Turns the running executable's path into an instance name and stores named counter values in the
 * shared block. The constructor opens the block, then writes the name and zeroes the slots under
 * the mutex. Later counter stores skip the mutex and rely on atomic exchanges. Clearing writes an
 * empty name, which the reader's collect takes as no running instance.
 */
#include "counter_writer.h"

#include <cstring>

namespace zq::perf {

namespace {

// In the order upDate compares them.
struct CounterName {
    const char* name;
    PerfCounterSlot PerfSharedBlock::*slot;
};
constexpr CounterName kCounters[] = {
    {"PageHits", &PerfSharedBlock::PageHits},
    {"DBHits", &PerfSharedBlock::DBHits},
    {"ReqQueued", &PerfSharedBlock::ReqQueued},
    {"ReqRunning", &PerfSharedBlock::ReqRunning},
    {"ReqTimedOut", &PerfSharedBlock::ReqTimedOut},
    {"BytesIn", &PerfSharedBlock::BytesIn},
    {"BytesOut", &PerfSharedBlock::BytesOut},
    {"AvgQueueTime", &PerfSharedBlock::AvgQueueTime},
    {"AvgReqTime", &PerfSharedBlock::AvgReqTime},
    {"AvgDBTime", &PerfSharedBlock::AvgDBTime},
    {"TemplateReqRunning", &PerfSharedBlock::TemplateReqRunning},
};

bool isExeSuffix(const char* text) {
    const char* exe = ".exe";
    for (; *exe != '\0'; ++text, ++exe) {
        // Folds ASCII capitals only, so the result does not depend on the locale. A text shorter
        // than ".exe" fails at its terminator and is not read further.
        char c = *text >= 'A' && *text <= 'Z' ? static_cast<char>(*text - 'A' + 'a') : *text;
        if (c != *exe) return false;
    }
    return *text == '\0';
}

// The instance name and every counter slot, all eight bytes of each.
void writeInstance(PerfSharedBlock& block, const char (&name)[kPerfInstanceNameSize]) {
    std::memcpy(block.instanceName, name, sizeof block.instanceName);
    // Takes the slots to start right after the name, so instanceName has to stay the first member
    // of the block.
    std::memset(reinterpret_cast<char*>(&block) + sizeof block.instanceName, 0,
                sizeof block - sizeof block.instanceName);
}

}  // namespace

int ExtractProcessBaseName(const char* path, char* destination, size_t size) {
    if (path == nullptr || destination == nullptr || size == 0) return 0;
    const auto first = static_cast<unsigned char>(path[0]);
    if (first == 0 || (first & 0x80) != 0) return 1;
    const char* lastSlash = nullptr;
    const char* lastDot = nullptr;
    const char* end = path;
    for (; *end != '\0'; ++end) {
        if (*end == '\\') lastSlash = end;
        // A dot at the very start of the path is no extension: ".exe" stays ".exe", while
        // "C:\srv\Zq.EXE" gives "Zq".
        if (*end == '.' && end != path) lastDot = end;
    }
    const char* start = lastSlash != nullptr ? lastSlash + 1 : path;
    if (lastDot != nullptr && isExeSuffix(lastDot)) end = lastDot;
    size_t length = static_cast<size_t>(end - start);
    if (length > size - 1) length = size - 1;  // never past the name field
    std::memcpy(destination, start, length);
    destination[length] = '\0';
    return 1;
}

bool SetCounterByName(PerfSharedBlock& block, const char* name, LONG value) {
    for (const CounterName& counter : kCounters) {
        // The first letter settles most comparisons without a call.
        if (name[0] == counter.name[0] && std::strcmp(name, counter.name) == 0) {
            // Replaces the value part of the slot only, and without the mutex, so a store can land
            // while another thread holds it.
            InterlockedExchange(&(block.*counter.slot).value, value);
            return true;
        }
    }
    return false;
}

CounterWriter::CounterWriter() {
    // A failed open may already have filled some handles. Dropping them all leaves block() empty,
    // which the other methods test.
    if (OpenPerfSharedBlock(mapping_, mutex_, view_, 0) != kPerfOpened) {
        view_.reset();
        mutex_.reset();
        mapping_.reset();
        return;
    }
    char path[MAX_PATH + 1] = {};
    // The buffer is zeroed and one byte longer than the size passed, so the path ends in a NUL
    // even when cut. If the call fails, the path and then the name stay empty.
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    char name[kPerfInstanceNameSize] = {};
    ExtractProcessBaseName(path, name, sizeof name);
    PerfMutexLock lock(mutex_.get());
    if (lock.owned()) writeInstance(*block(), name);
}

void CounterWriter::clearInstance() {
    if (block() == nullptr) return;
    PerfMutexLock lock(mutex_.get());
    if (lock.owned()) writeInstance(*block(), {});
}

}  // namespace zq::perf
