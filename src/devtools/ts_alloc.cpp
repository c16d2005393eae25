/*
 * Backs the store's allocator interface with the C heap, keeping no state.
 */
#include "ts_alloc.h"

#include <cstdlib>

namespace {

void* heap_alloc(void*, size_t size, size_t align) {
    if (align < alignof(void*)) align = alignof(void*);
    if (size == 0) size = 1;
    if (size > SIZE_MAX - align) return nullptr;
    // aligned_alloc wants a multiple of align: 20 bytes at 16 become 32.
    size = (size + align - 1) / align * align;
    return std::aligned_alloc(align, size);
}

void heap_free(void*, void* block) { std::free(block); }

}  // namespace

TS_Allocator ts_heap_allocator() { return {heap_alloc, heap_free, nullptr}; }
