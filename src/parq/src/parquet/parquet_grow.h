// A growable block on an explicit allocator, bounded by the per-block cap.
#pragma once

#include <cstdint>
#include <cstring>

#include "arrow_allocator.h"
#include "parquet_error.h"

// Between calls size <= capacity; data belongs to the buffer and must come from allocator, which
// also frees it.
struct Grow_Buffer {
    uint8_t* data;
    int64_t size;
    int64_t capacity;
    Arrow_Allocator allocator;
};

// Doubles the capacity, or takes the exact need if larger: at size 200 and capacity 256, 100 more
// gives 512 but 1000 more gives 1200. On failure the old block is left as it was.
inline bool grow_reserve(Grow_Buffer* b, int64_t more) {
    if (more < 0 || b->size > k_parquet_max_block - more) return false;
    int64_t need = b->size + more;
    if (need <= b->capacity) return true;
    int64_t capacity = b->capacity * 2;
    if (capacity < 256) capacity = 256;
    if (capacity < need) capacity = need;
    if (capacity > k_parquet_max_block) capacity = k_parquet_max_block;
    auto* block = static_cast<uint8_t*>(arrow_alloc(b->allocator, capacity));
    if (!block) return false;
    if (b->size > 0) std::memcpy(block, b->data, size_t(b->size));
    arrow_free(b->allocator, b->data);
    b->data = block;
    b->capacity = capacity;
    return true;
}

// bytes must not point into b->data, since growing frees that block before the copy.
inline bool grow_append(Grow_Buffer* b, const void* bytes, int64_t n) {
    if (!grow_reserve(b, n)) return false;
    if (n > 0) std::memcpy(b->data + b->size, bytes, size_t(n));
    b->size += n;
    return true;
}

inline void grow_free(Grow_Buffer* b) {
    arrow_free(b->allocator, b->data);
    b->data = nullptr;
    b->size = b->capacity = 0;
}
