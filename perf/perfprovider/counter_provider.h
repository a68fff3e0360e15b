// The reader's side of the shared counter block: one performance object of eleven
// counters and at most one instance, the running server, answered to the performance
// library in the provider form it loads for a service.
#pragma once

#include <windows.h>
// After windows.h, as on Windows.
#include <winperf.h>

#include <cstddef>

#include <zq/module.h>

#include "perf_shared_block.h"

namespace zq::perf {

// The installer names the service with the same release year as the block.
inline constexpr char kPerfServiceKey[] =
    "SYSTEM\\CurrentControlSet\\Services\\Zarquellon " ZQ_PERF_RELEASE_YEAR " Application Server\\Performance";

inline constexpr DWORD kPerfCounterCount = 11;

struct PerfObjectDefinition {
    PERF_OBJECT_TYPE object;
    PERF_COUNTER_DEFINITION counters[kPerfCounterCount];
};
static_assert(sizeof(PERF_OBJECT_TYPE) == 64);
static_assert(sizeof(PERF_COUNTER_DEFINITION) == 40);
static_assert(sizeof(PerfObjectDefinition) == 504);
static_assert(offsetof(PerfObjectDefinition, counters) == 64);

// The counter block: its length, then the eleven slots at offsets 8 to 88.
struct PerfCounterData {
    PERF_COUNTER_BLOCK block;
    DWORD unused;
    PerfCounterSlot slots[kPerfCounterCount];
};
static_assert(sizeof(PERF_INSTANCE_DEFINITION) == 24);
static_assert(sizeof(PerfCounterData) == 96);
static_assert(offsetof(PerfCounterData, slots) == 8);

// Every answer has this length, so the name is cut to what fits: the instance definition
// (24 bytes, then the UTF-16 name and its terminator padded to 8 bytes) between the object
// definition and the counter block.
inline constexpr DWORD kPerfAnswerSize = 688;
inline constexpr size_t kPerfMaxInstanceChars = 31;
inline constexpr DWORD instanceByteLength(size_t chars) {
    return static_cast<DWORD>(sizeof(PERF_INSTANCE_DEFINITION) + ((chars + 1) * sizeof(WCHAR) + 7) / 8 * 8);
}
static_assert(sizeof(PerfObjectDefinition) + instanceByteLength(kPerfMaxInstanceChars) + sizeof(PerfCounterData) ==
              kPerfAnswerSize);
static_assert(kPerfAnswerSize % 8 == 0);

enum PerfQueryType : int { kPerfQueryGlobal = 1, kPerfQueryItems = 2, kPerfQueryForeign = 3, kPerfQueryCostly = 4 };

// What the performance library asks for, from the value name it queries.
PerfQueryType ClassifyPerfQuery(const WCHAR* valueName);

// True when the blank-separated decimal list holds index; an item with any other
// character, or too large for 32 bits, holds nothing.
bool IsIndexInQueryList(DWORD index, const WCHAR* valueName);

// Writes an instance definition and its name (each byte widened to one UTF-16 unit, then a
// 0 unit, zero-padded to 8 bytes) at destination, which needs instanceByteLength(strlen(name))
// bytes, and gives the position after them.
void BuildInstanceDefinition(void* destination, void** next, DWORD parentTitleIndex, DWORD parentInstance,
                             LONG uniqueId, const char* name);

PerfObjectDefinition BuildObjectDefinition(DWORD firstCounter, DWORD firstHelp);

// The provider's process-wide state; the performance library serialises its calls.
class CounterProvider {
public:
    DWORD open();
    DWORD collect(const WCHAR* valueName, void** data, DWORD* byteCount, DWORD* objectCount);
    DWORD close();

private:
    void release();

    int openCount_ = 0;
    UniqueHandle mapping_;
    UniqueHandle mutex_;
    UniqueView view_;
    PerfObjectDefinition definition_{};
};

}  // namespace zq::perf
