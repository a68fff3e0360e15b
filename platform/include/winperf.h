// The structures a performance-counter provider answers with, in their Windows x64 layout:
// the title fields that hold text pointers on 32-bit Windows are 32-bit numbers there.
#pragma once

#include <windows.h>

#define PERF_DETAIL_NOVICE 100
#define PERF_NO_UNIQUE_ID (-1)
#define PERF_NO_INSTANCES (-1)

// Counter types: a 32-bit count shown as a rate per second, and a 32-bit plain number.
#define PERF_COUNTER_COUNTER 0x10410400
#define PERF_COUNTER_RAWCOUNT 0x00010000

typedef struct _PERF_OBJECT_TYPE {
    DWORD TotalByteLength;
    DWORD DefinitionLength;
    DWORD HeaderLength;
    DWORD ObjectNameTitleIndex;
    DWORD ObjectNameTitle;
    DWORD ObjectHelpTitleIndex;
    DWORD ObjectHelpTitle;
    DWORD DetailLevel;
    DWORD NumCounters;
    LONG DefaultCounter;
    LONG NumInstances;
    DWORD CodePage;
    LARGE_INTEGER PerfTime;
    LARGE_INTEGER PerfFreq;
} PERF_OBJECT_TYPE, *PPERF_OBJECT_TYPE;
static_assert(sizeof(PERF_OBJECT_TYPE) == 64);

typedef struct _PERF_COUNTER_DEFINITION {
    DWORD ByteLength;
    DWORD CounterNameTitleIndex;
    DWORD CounterNameTitle;
    DWORD CounterHelpTitleIndex;
    DWORD CounterHelpTitle;
    LONG DefaultScale;
    DWORD DetailLevel;
    DWORD CounterType;
    DWORD CounterSize;
    DWORD CounterOffset;
} PERF_COUNTER_DEFINITION, *PPERF_COUNTER_DEFINITION;
static_assert(sizeof(PERF_COUNTER_DEFINITION) == 40);

typedef struct _PERF_INSTANCE_DEFINITION {
    DWORD ByteLength;
    DWORD ParentObjectTitleIndex;
    DWORD ParentObjectInstance;
    LONG UniqueID;
    DWORD NameOffset;
    DWORD NameLength;
} PERF_INSTANCE_DEFINITION, *PPERF_INSTANCE_DEFINITION;
static_assert(sizeof(PERF_INSTANCE_DEFINITION) == 24);

typedef struct _PERF_COUNTER_BLOCK {
    DWORD ByteLength;
} PERF_COUNTER_BLOCK, *PPERF_COUNTER_BLOCK;
static_assert(sizeof(PERF_COUNTER_BLOCK) == 4);
