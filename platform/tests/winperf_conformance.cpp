// The provider structures: the same x64 layout and constants from the system's header
// (Windows build) and from ours (Linux build).
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, as on Windows.
#include <winperf.h>

#include <cstddef>

namespace {

// Checks each size and offset against a fixed number, so a changed member type or packing fails
// under its own label. In PERF_OBJECT_TYPE the 4-byte members climb in steps of 4 up to CodePage
// at 44, PerfTime, 8 bytes wide, follows at 48 without padding, PerfFreq sits at 56, and 56 + 8
// gives the size 64. ObjectHelpTitleIndex at 20, right after ObjectNameTitle at 16, shows that the
// title takes 4 bytes on x64 and not a pointer's 8.
TEST(WinPerf, StructuresHaveTheX64Layout) {
    struct Field {
        size_t actual;
        size_t expected;
        // Printed when the row fails. Two rows are called DetailLevel; the expected value tells
        // them apart, 28 for the object and 24 for the counter definition.
        const char* name;
    } fields[] = {
        {sizeof(PERF_OBJECT_TYPE), 64, "sizeof PERF_OBJECT_TYPE"},
        {offsetof(PERF_OBJECT_TYPE, TotalByteLength), 0, "TotalByteLength"},
        {offsetof(PERF_OBJECT_TYPE, DefinitionLength), 4, "DefinitionLength"},
        {offsetof(PERF_OBJECT_TYPE, HeaderLength), 8, "HeaderLength"},
        {offsetof(PERF_OBJECT_TYPE, ObjectNameTitleIndex), 12, "ObjectNameTitleIndex"},
        {offsetof(PERF_OBJECT_TYPE, ObjectNameTitle), 16, "ObjectNameTitle"},
        {offsetof(PERF_OBJECT_TYPE, ObjectHelpTitleIndex), 20, "ObjectHelpTitleIndex"},
        {offsetof(PERF_OBJECT_TYPE, ObjectHelpTitle), 24, "ObjectHelpTitle"},
        {offsetof(PERF_OBJECT_TYPE, DetailLevel), 28, "DetailLevel"},
        {offsetof(PERF_OBJECT_TYPE, NumCounters), 32, "NumCounters"},
        {offsetof(PERF_OBJECT_TYPE, DefaultCounter), 36, "DefaultCounter"},
        {offsetof(PERF_OBJECT_TYPE, NumInstances), 40, "NumInstances"},
        {offsetof(PERF_OBJECT_TYPE, CodePage), 44, "CodePage"},
        {offsetof(PERF_OBJECT_TYPE, PerfTime), 48, "PerfTime"},
        {offsetof(PERF_OBJECT_TYPE, PerfFreq), 56, "PerfFreq"},
        {sizeof(PERF_COUNTER_DEFINITION), 40, "sizeof PERF_COUNTER_DEFINITION"},
        {offsetof(PERF_COUNTER_DEFINITION, CounterNameTitleIndex), 4, "CounterNameTitleIndex"},
        {offsetof(PERF_COUNTER_DEFINITION, CounterNameTitle), 8, "CounterNameTitle"},
        {offsetof(PERF_COUNTER_DEFINITION, CounterHelpTitleIndex), 12, "CounterHelpTitleIndex"},
        {offsetof(PERF_COUNTER_DEFINITION, CounterHelpTitle), 16, "CounterHelpTitle"},
        {offsetof(PERF_COUNTER_DEFINITION, DefaultScale), 20, "DefaultScale"},
        {offsetof(PERF_COUNTER_DEFINITION, DetailLevel), 24, "DetailLevel"},
        {offsetof(PERF_COUNTER_DEFINITION, CounterType), 28, "CounterType"},
        {offsetof(PERF_COUNTER_DEFINITION, CounterSize), 32, "CounterSize"},
        {offsetof(PERF_COUNTER_DEFINITION, CounterOffset), 36, "CounterOffset"},
        {sizeof(PERF_INSTANCE_DEFINITION), 24, "sizeof PERF_INSTANCE_DEFINITION"},
        {offsetof(PERF_INSTANCE_DEFINITION, ParentObjectTitleIndex), 4, "ParentObjectTitleIndex"},
        {offsetof(PERF_INSTANCE_DEFINITION, ParentObjectInstance), 8, "ParentObjectInstance"},
        {offsetof(PERF_INSTANCE_DEFINITION, UniqueID), 12, "UniqueID"},
        {offsetof(PERF_INSTANCE_DEFINITION, NameOffset), 16, "NameOffset"},
        {offsetof(PERF_INSTANCE_DEFINITION, NameLength), 20, "NameLength"},
        {sizeof(PERF_COUNTER_BLOCK), 4, "sizeof PERF_COUNTER_BLOCK"},
    };
    // EXPECT_EQ does not stop the loop, so one run reports every row that differs.
    for (const Field& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
}

TEST(WinPerf, ConstantsHaveTheSystemValues) {
    // The cast gives both sides the same unsigned type, so the comparison does not mix signed and
    // unsigned values.
    EXPECT_EQ(static_cast<DWORD>(PERF_COUNTER_COUNTER), 0x10410400u);
    EXPECT_EQ(static_cast<DWORD>(PERF_COUNTER_RAWCOUNT), 0x00010000u);
    EXPECT_EQ(PERF_DETAIL_NOVICE, 100);
    // Both markers are -1 but belong to different members: this one goes into UniqueID, the next
    // into NumInstances.
    EXPECT_EQ(PERF_NO_UNIQUE_ID, -1);
    EXPECT_EQ(PERF_NO_INSTANCES, -1);
}

}  // namespace
