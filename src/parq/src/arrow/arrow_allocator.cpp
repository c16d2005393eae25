#include "arrow_allocator.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

namespace {

constexpr int64_t k_align = 16;
// The counting allocator keeps the block size in front of the block.
constexpr int64_t k_header = 16;

// Blocks from this size on are column buffers filled once from start to
// end; they are worth backing with huge pages.
constexpr int64_t k_huge_page = int64_t(2) << 20;
constexpr int64_t k_huge_block = 2 * k_huge_page;

// Asks for huge pages on the whole 2 MiB runs inside a large block. Filling
// a column touches every page of its buffers once, and with small pages
// that is one fault and one TLB miss per 4 KiB. Pages are still only
// committed when first touched, so a block sized from a lying count costs
// address space rather than memory.
void advise_huge_pages(void* block, int64_t size) {
    if (size < k_huge_block) return;
    auto start = (reinterpret_cast<uintptr_t>(block) + k_huge_page - 1) & ~uintptr_t(k_huge_page - 1);
    auto end = (reinterpret_cast<uintptr_t>(block) + uintptr_t(size)) & ~uintptr_t(k_huge_page - 1);
    if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
}

void* heap_alloc(void*, int64_t size) {
    if (size < 0) return nullptr;
    // glibc's calloc gives 16-byte alignment on 64-bit targets and takes
    // large blocks straight from zeroed pages, so big buffers cost no fill.
    static_assert(alignof(std::max_align_t) >= k_align);
    void* block = std::calloc(1, static_cast<size_t>(size == 0 ? 1 : size));
    if (block) advise_huge_pages(block, size);
    return block;
}

void heap_free(void*, void* block) { std::free(block); }

void* counting_alloc(void* user, int64_t size) {
    auto* state = static_cast<Arrow_Counting_State*>(user);
    if (size < 0 || size > INT64_MAX / 2) return nullptr;
    if (state->cap > 0 && state->live + size > state->cap) {
        state->refused++;
        return nullptr;
    }
    auto* raw = static_cast<unsigned char*>(heap_alloc(nullptr, size + k_header));
    if (!raw) return nullptr;
    std::memcpy(raw, &size, sizeof size);
    state->live += size;
    state->blocks++;
    if (state->live > state->peak) state->peak = state->live;
    return raw + k_header;
}

void counting_free(void* user, void* block) {
    if (!block) return;
    auto* state = static_cast<Arrow_Counting_State*>(user);
    auto* raw = static_cast<unsigned char*>(block) - k_header;
    int64_t size = 0;
    std::memcpy(&size, raw, sizeof size);
    state->live -= size;
    state->blocks--;
    std::free(raw);
}

}  // namespace

Arrow_Allocator arrow_heap_allocator() { return Arrow_Allocator{heap_alloc, heap_free, nullptr}; }

Arrow_Allocator arrow_counting_allocator(Arrow_Counting_State* state) {
    return Arrow_Allocator{counting_alloc, counting_free, state};
}

void* arrow_alloc(Arrow_Allocator allocator, int64_t size) {
    if (!allocator.alloc) return nullptr;
    return allocator.alloc(allocator.user, size);
}

void arrow_free(Arrow_Allocator allocator, void* block) {
    if (block && allocator.free) allocator.free(allocator.user, block);
}
