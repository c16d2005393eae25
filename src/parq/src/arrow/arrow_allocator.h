// Explicit allocators for column data. Every array, reader and decoder takes
// one, so a caller can bound or measure what reading a file costs.
#pragma once

#include <cstdint>

// alloc returns a zero-filled block aligned to 16 bytes, or null; free takes
// null as a no-op. user is passed back unchanged.
struct Arrow_Allocator {
    void* (*alloc)(void* user, int64_t size);
    void (*free)(void* user, void* block);
    void* user;
};

// The process heap.
Arrow_Allocator arrow_heap_allocator();

// A heap allocator that counts live bytes, remembers the peak and refuses
// any request that would take the live total above cap (cap <= 0: no cap).
struct Arrow_Counting_State {
    int64_t live;
    int64_t peak;
    int64_t cap;
    int64_t refused;
    int64_t blocks;
};
Arrow_Allocator arrow_counting_allocator(Arrow_Counting_State* state);

void* arrow_alloc(Arrow_Allocator allocator, int64_t size);
void arrow_free(Arrow_Allocator allocator, void* block);
