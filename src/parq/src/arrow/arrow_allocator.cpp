#include "arrow_allocator.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int64_t k_align = 16;
// The counting allocator keeps the block size in front of the block.
constexpr int64_t k_header = 16;

void* heap_alloc(void*, int64_t size) {
    if (size < 0) return nullptr;
    // glibc's calloc gives 16-byte alignment on 64-bit targets and takes
    // large blocks straight from zeroed pages, so big buffers cost no fill.
    static_assert(alignof(std::max_align_t) >= k_align);
    return std::calloc(1, static_cast<size_t>(size == 0 ? 1 : size));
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
