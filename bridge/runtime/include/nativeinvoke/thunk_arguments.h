// Reads the arguments of a call that reached a slot entry of a ProxyThunk.
//
// The entry leaves the caller's arguments in consecutive 8-byte slots (the first three in
// the caller's home area) and a cursor pointing at argument 1. A floating-point argument
// in position 1 to 3 arrived in xmm1 to xmm3, not in its integer register; the entry keeps
// those registers beside the cursor, and the reader takes such an argument from there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zq::bridge {

// The block a slot entry builds in its frame; the cursor is its first word, so the
// address of the cursor is the address of the block.
struct ThunkCursorBlock {
    const uint64_t* cursor;
    uint64_t xmm[3];  // low 64 bits of xmm1, xmm2, xmm3
    const uint64_t* first;
};
static_assert(offsetof(ThunkCursorBlock, xmm) == 8 && offsetof(ThunkCursorBlock, first) == 32,
              "layout shared with proxy_slot_entries.S");

class ThunkArgumentReader {
public:
    explicit ThunkArgumentReader(void** cursor) : block_(reinterpret_cast<ThunkCursorBlock*>(cursor)) {}

    // Zero-based position of the next argument after the object pointer.
    size_t position() const { return static_cast<size_t>(block_->cursor - block_->first); }

    // An argument passed in an integer register or an 8-byte stack slot: integers of any
    // width (in the low bytes), pointers, and values passed by address.
    uint64_t nextWord() { return *block_->cursor++; }
    void* nextPointer() { return reinterpret_cast<void*>(static_cast<uintptr_t>(nextWord())); }
    double nextDouble() {
        uint64_t bits = nextFloatingBits();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    float nextFloat() {
        uint64_t bits = nextFloatingBits();
        float value;
        std::memcpy(&value, &bits, sizeof value);  // the low 4 bytes, little-endian
        return value;
    }
    void skip() { ++block_->cursor; }

private:
    uint64_t nextFloatingBits() {
        size_t at = position();
        uint64_t bits = at < 3 ? block_->xmm[at] : *block_->cursor;
        ++block_->cursor;
        return bits;
    }

    ThunkCursorBlock* block_;
};

}  // namespace zq::bridge
