// The server's side of the shared counter block: one writer per process, set up and
// cleaned up under the block's mutex, counters stored by single atomic exchanges.
#pragma once

#include <windows.h>

#include <cstddef>

#include <zq/module.h>

#include "perf_shared_block.h"

namespace zq::perf {

// Writes the base name of an executable's path into destination (size bytes, at least 1),
// cut to size - 1 bytes: after the last "\", without a final ".exe" in any case. A path
// whose first byte is NUL or has the high bit set writes nothing. 0 when an argument is
// missing, else 1.
int ExtractProcessBaseName(const char* path, char* destination, size_t size);

// Exchanges value into the slot of the named counter (exact, case-sensitive names); false,
// and nothing changed, for an unknown name.
bool SetCounterByName(PerfSharedBlock& block, const char* name, LONG value);

class CounterWriter {
public:
    // Opens the block for writing and, if the mutex is obtained in time, names this
    // process's executable as the instance and zeroes the counters. Without a block the
    // writer does nothing.
    CounterWriter();
    CounterWriter(const CounterWriter&) = delete;
    CounterWriter& operator=(const CounterWriter&) = delete;

    bool SetCounterByName(const char* name, LONG value) {
        return block() != nullptr && perf::SetCounterByName(*block(), name, value);
    }
    // Empties the instance and the counters, if the mutex is obtained in time.
    void clearInstance();
    PerfSharedBlock* block() const { return perfBlock(view_); }

private:
    UniqueHandle mapping_;
    UniqueHandle mutex_;
    UniqueView view_;
};

}  // namespace zq::perf
