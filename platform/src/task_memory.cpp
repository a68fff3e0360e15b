/*
 * Task memory on the C heap, with one process-wide count of live blocks that allocation raises,
 * freeing lowers and liveTaskMemoryBlocks reads.
 */
#include <atomic>
#include <cstdlib>

#include <windows.h>

#include <zqplat/testing.h>

namespace {
// Live blocks, for the leak checks of tests (BSTRs and SAFEARRAYs are task memory too).
std::atomic<long> liveBlocks{0};
}  // namespace

EXTERN_C LPVOID WINAPI CoTaskMemAlloc(SIZE_T size) {
    void* block = std::malloc(size);
    if (block != nullptr) liveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}
EXTERN_C LPVOID WINAPI CoTaskMemRealloc(LPVOID block, SIZE_T size) {
    void* moved = std::realloc(block, size);
    if (block == nullptr && moved != nullptr) liveBlocks.fetch_add(1, std::memory_order_relaxed);
    // A null result for a nonzero size is a failed resize: the old block is still live, so the
    // count stays as it is.
    if (block != nullptr && size == 0 && moved == nullptr) liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    return moved;
}
EXTERN_C void WINAPI CoTaskMemFree(LPVOID block) {
    if (block != nullptr) liveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

long zqplat::liveTaskMemoryBlocks() { return liveBlocks.load(std::memory_order_relaxed); }
