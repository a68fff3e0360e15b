/*
 * Answers performance queries by copying the shared block into the layout of one performance
 * object. The first open maps the block, reads the title indexes from the registry and builds a
 * definition that later collects reuse. Each collect classifies the query, checks the caller's
 * buffer, then writes the definition, followed by an instance and its counters if the block holds
 * a name. The last close releases everything, so a collect outside an open and close pair reports
 * no objects.
 */
#include "counter_provider.h"

#include <cstdint>
#include <cstring>

#include <zq/registry_key.h>

namespace zq::perf {

namespace {

// The counters in the order of their definitions, which is the order of the counter block.
struct CounterDefinition {
    DWORD titleOffset;  // from First Counter and First Help
    PerfCounterSlot PerfSharedBlock::*slot;
    // PERF_COUNTER_COUNTER is shown as a rate per second between two samples,
    // PERF_COUNTER_RAWCOUNT as the value itself.
    DWORD type;
    // A power of ten for the display: -3 draws 5000 as 5.
    LONG scale;
};
// Row i describes both counters[i] of the definition and slots[i] of the data, so the two stay in
// step only through this table. Its order may differ from the shared block's, because slots are
// reached by member pointer.
constexpr CounterDefinition kCounters[kPerfCounterCount] = {
    {2, &PerfSharedBlock::DBHits, PERF_COUNTER_COUNTER, 0},
    {4, &PerfSharedBlock::PageHits, PERF_COUNTER_COUNTER, 0},
    {6, &PerfSharedBlock::ReqQueued, PERF_COUNTER_RAWCOUNT, 0},
    {8, &PerfSharedBlock::ReqRunning, PERF_COUNTER_RAWCOUNT, 0},
    {10, &PerfSharedBlock::ReqTimedOut, PERF_COUNTER_RAWCOUNT, 0},
    {12, &PerfSharedBlock::BytesIn, PERF_COUNTER_COUNTER, -3},
    {14, &PerfSharedBlock::BytesOut, PERF_COUNTER_COUNTER, -3},
    {16, &PerfSharedBlock::AvgQueueTime, PERF_COUNTER_RAWCOUNT, -1},
    {18, &PerfSharedBlock::AvgReqTime, PERF_COUNTER_RAWCOUNT, -1},
    {20, &PerfSharedBlock::AvgDBTime, PERF_COUNTER_RAWCOUNT, -1},
    {22, &PerfSharedBlock::TemplateReqRunning, PERF_COUNTER_COUNTER, 0},
};

// Agrees when one text is the start of the other.
bool agreesWithStart(const WCHAR* name, const char* word) {
    for (; *name != 0 && *word != '\0'; ++name, ++word) {
        if (*name != static_cast<WCHAR>(*word)) return false;
    }
    return true;
}

// Fails with ERROR_INVALID_DATA when the value exists but is not a four-byte REG_DWORD. A longer
// value already fails in the query, since size limits what may be written.
LONG readDword(HKEY key, const char* name, DWORD& value) {
    DWORD type = 0;
    DWORD size = sizeof value;
    LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    if (status != ERROR_SUCCESS) return status;
    return type == REG_DWORD && size == sizeof value ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

// The caller's buffer need not be aligned: every structure is copied in.
template <typename T>
unsigned char* put(unsigned char* at, const T& value) {
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

}  // namespace

// Because a shared start is enough, "Global 2" and "Glob" both count as global. A list of numbers
// agrees with no word and falls through to items.
PerfQueryType ClassifyPerfQuery(const WCHAR* valueName) {
    if (valueName == nullptr || *valueName == 0) return kPerfQueryGlobal;
    if (agreesWithStart(valueName, "Global")) return kPerfQueryGlobal;
    if (agreesWithStart(valueName, "Foreign")) return kPerfQueryForeign;
    if (agreesWithStart(valueName, "Costly")) return kPerfQueryCostly;
    return kPerfQueryItems;
}

bool IsIndexInQueryList(DWORD index, const WCHAR* valueName) {
    if (valueName == nullptr) return false;
    uint64_t number = 0;
    bool digits = false;
    bool valid = true;
    for (const WCHAR* c = valueName;; ++c) {
        // The terminator closes an item just as a blank does, so the last number is compared too.
        // For index 238, "4 238" compares 4, starts again, and matches at the end.
        if (*c == u' ' || *c == 0) {
            // Without the digits test, an empty item between two blanks would match index 0.
            if (digits && valid && number == index) return true;
            if (*c == 0) return false;
            number = 0;
            digits = false;
            valid = true;
        } else if (*c >= u'0' && *c <= u'9') {
            digits = true;
            if (valid) number = number * 10 + static_cast<uint64_t>(*c - u'0');
            // Once an item is too large its number stops growing, so even a very long run of
            // digits cannot overflow the 64-bit sum.
            if (number > UINT32_MAX) valid = false;  // wrapped, it would match by accident
        } else {
            valid = false;
        }
    }
}

void BuildInstanceDefinition(void* destination, void** next, DWORD parentTitleIndex, DWORD parentInstance,
                             LONG uniqueId, const char* name) {
    const size_t chars = std::strlen(name);
    PERF_INSTANCE_DEFINITION instance{};
    // For a two-character name: 24 bytes of structure, then 6 bytes of text and terminator rounded
    // up to 8, so 32 in all. NameLength is the unrounded 6.
    instance.ByteLength = instanceByteLength(chars);
    instance.ParentObjectTitleIndex = parentTitleIndex;
    instance.ParentObjectInstance = parentInstance;
    instance.UniqueID = uniqueId;
    instance.NameOffset = sizeof instance;
    instance.NameLength = static_cast<DWORD>((chars + 1) * sizeof(WCHAR));
    auto* at = static_cast<unsigned char*>(destination);
    unsigned char* end = at + instance.ByteLength;
    at = put(at, instance);
    for (size_t i = 0; i < chars; ++i) at = put(at, static_cast<WCHAR>(static_cast<unsigned char>(name[i])));
    std::memset(at, 0, static_cast<size_t>(end - at));  // the terminator and the padding
    *next = end;
}

// Title indexes are offsets from the service's own bases: with firstCounter 5000, PageHits in row
// 1 is named by title 5004. The total length is the fixed answer size even when no instance
// follows.
PerfObjectDefinition BuildObjectDefinition(DWORD firstCounter, DWORD firstHelp) {
    PerfObjectDefinition d{};
    d.object.TotalByteLength = kPerfAnswerSize;
    d.object.DefinitionLength = sizeof d;
    d.object.HeaderLength = sizeof d.object;
    d.object.ObjectNameTitleIndex = firstCounter;
    d.object.ObjectHelpTitleIndex = firstHelp;
    d.object.DetailLevel = PERF_DETAIL_NOVICE;
    d.object.NumCounters = kPerfCounterCount;
    d.object.DefaultCounter = 0;
    d.object.CodePage = 0;  // instance names are UTF-16
    for (DWORD i = 0; i < kPerfCounterCount; ++i) {
        PERF_COUNTER_DEFINITION& c = d.counters[i];
        c.ByteLength = sizeof c;
        c.CounterNameTitleIndex = firstCounter + kCounters[i].titleOffset;
        c.CounterHelpTitleIndex = firstHelp + kCounters[i].titleOffset;
        c.DefaultScale = kCounters[i].scale;
        c.DetailLevel = PERF_DETAIL_NOVICE;
        c.CounterType = kCounters[i].type;
        c.CounterSize = sizeof(PerfCounterSlot);
        // Counted from the start of the counter block, not of the object: row 0 lies at 8, row 10
        // at 88.
        c.CounterOffset = static_cast<DWORD>(offsetof(PerfCounterData, slots) + i * sizeof(PerfCounterSlot));
    }
    return d;
}

// The count rises only on success, so after a failed first open the next call tries everything
// again. Further opens just count, and keep the definition built by the first.
DWORD CounterProvider::open() {
    if (openCount_ == 0) {
        int opened = OpenPerfSharedBlock(mapping_, mutex_, view_, 1);
        if (opened != kPerfOpened) {
            release();
            return static_cast<DWORD>(opened);
        }
        UniqueHkey key;
        LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPerfServiceKey, 0, KEY_READ, key.put());
        DWORD firstCounter = 0;
        DWORD firstHelp = 0;
        if (status == ERROR_SUCCESS) status = readDword(key.get(), "First Counter", firstCounter);
        if (status == ERROR_SUCCESS) status = readDword(key.get(), "First Help", firstHelp);
        if (status != ERROR_SUCCESS) {
            release();  // a failed open keeps nothing
            return static_cast<DWORD>(status);
        }
        definition_ = BuildObjectDefinition(firstCounter, firstHelp);
    }
    ++openCount_;
    return ERROR_SUCCESS;
}

DWORD CounterProvider::collect(const WCHAR* valueName, void** data, DWORD* byteCount, DWORD* objectCount) {
    if (data == nullptr || byteCount == nullptr || objectCount == nullptr) return ERROR_INVALID_PARAMETER;
    // Each early return goes through here, so the caller sees zero bytes and zero objects, and
    // *data is not moved.
    auto nothing = [&](DWORD result) {
        *byteCount = 0;
        *objectCount = 0;
        return result;
    };
    const PerfSharedBlock* block = perfBlock(view_);
    if (openCount_ == 0 || block == nullptr) return nothing(ERROR_SUCCESS);

    const PerfQueryType query = ClassifyPerfQuery(valueName);
    // Global and costly queries are both answered in full. An item list is answered only if it
    // names this object's title index; counter indexes are not looked at.
    if (query == kPerfQueryForeign ||
        (query == kPerfQueryItems && !IsIndexInQueryList(definition_.object.ObjectNameTitleIndex, valueName))) {
        return nothing(ERROR_SUCCESS);
    }
    // ERROR_MORE_DATA makes the performance library call again with a larger buffer. The full size
    // is required even when there is no instance to report.
    if (*byteCount < kPerfAnswerSize) return nothing(ERROR_MORE_DATA);
    if (*data == nullptr) return nothing(ERROR_INVALID_PARAMETER);

    // The writer may change the name meanwhile: one bounded copy, cut to what the answer holds.
    char name[kPerfMaxInstanceChars + 1] = {};
    // The last element of name is not copied over and stays 0, so the text is terminated even if
    // the block's name is longer.
    std::memcpy(name, block->instanceName, kPerfMaxInstanceChars);

    auto* start = static_cast<unsigned char*>(*data);
    // A copy, because the number of instances varies from call to call while definition_ is kept.
    PerfObjectDefinition definition = definition_;
    definition.object.NumInstances = name[0] != '\0' ? 1 : 0;
    unsigned char* at = put(start, definition);
    if (name[0] != '\0') {
        void* next = nullptr;
        BuildInstanceDefinition(at, &next, 0, 0, PERF_NO_UNIQUE_ID, name);
        at = static_cast<unsigned char*>(next);
        PerfCounterData counters{};
        counters.block.ByteLength = sizeof counters;
        {
            // Copied whether or not the wait obtains the mutex.
            PerfMutexLock lock(mutex_.get());
            // Slots go to a local first, so the mutex is released before the caller's buffer is
            // written. Counter stores do not take the mutex, so the slots may come from slightly
            // different moments.
            for (DWORD i = 0; i < kPerfCounterCount; ++i) counters.slots[i] = block->*kCounters[i].slot;
        }
        at = put(at, counters);
    }
    // Fills up to the promised length. A two-character name uses 504 + 32 + 96 = 632 bytes,
    // leaving 56 to clear; without an instance, 184 are left.
    std::memset(at, 0, static_cast<size_t>(start + kPerfAnswerSize - at));

    *data = start + kPerfAnswerSize;
    *byteCount = kPerfAnswerSize;
    *objectCount = 1;
    return ERROR_SUCCESS;
}

DWORD CounterProvider::close() {
    if (openCount_ == 0) return ERROR_SUCCESS;  // more closes than opens change nothing
    if (--openCount_ == 0) release();
    return ERROR_SUCCESS;
}

// Also called after a failed open, when some of these may still be empty. The view goes before the
// mapping it came from.
void CounterProvider::release() {
    view_.reset();
    mapping_.reset();
    mutex_.reset();
}

}  // namespace zq::perf
