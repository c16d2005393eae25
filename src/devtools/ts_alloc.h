// The allocator the time-series store is made with. Rings and wheels keep the
// allocator that made them and free through it, so a caller can bound or
// fail their memory.
#pragma once

#include <cstddef>
#include <cstdint>

struct TS_Allocator {
    // A block of size bytes aligned to align (a power of two), or nullptr.
    void* (*alloc)(void* user, size_t size, size_t align);
    void (*free)(void* user, void* block);
    void* user;
};

// The process heap.
TS_Allocator ts_heap_allocator();

inline void* ts_alloc(const TS_Allocator& a, size_t size, size_t align) {
    return a.alloc ? a.alloc(a.user, size, align) : nullptr;
}
inline void ts_free(const TS_Allocator& a, void* block) {
    if (block && a.free) a.free(a.user, block);
}

// count elements of T with the given alignment; nullptr when the size
// overflows or the allocation fails.
template <class T>
T* ts_alloc_array(const TS_Allocator& a, int64_t count, size_t align) {
    if (count <= 0 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(T)) return nullptr;
    return static_cast<T*>(ts_alloc(a, static_cast<size_t>(count) * sizeof(T), align));
}
