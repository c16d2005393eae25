// The engine's memory blocks: see the header.
#include "pdf_engine_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// The head keeps the block's start as aligned as malloc's.
struct alignas(16) Block_Head {
    size_t capacity;
};

constexpr size_t HEAD = sizeof(Block_Head);

Block_Head* head_of(void* block) { return static_cast<Block_Head*>(block) - 1; }

}  // namespace

void* pdf_engine_block_alloc(size_t size) {
    if (size > SIZE_MAX - HEAD) return nullptr;
    auto* h = static_cast<Block_Head*>(std::malloc(HEAD + size));
    if (h == nullptr) return nullptr;
    h->capacity = size;
    return h + 1;
}

void pdf_engine_block_free(void* block) {
    if (block) std::free(head_of(block));
}

size_t pdf_engine_block_capacity(const void* block) {
    return block ? (static_cast<const Block_Head*>(block) - 1)->capacity : 0;
}

void* pdf_engine_block_resize(void* block, size_t size) {
    if (block == nullptr) return pdf_engine_block_alloc(size);
    if (size == 0) {
        pdf_engine_block_free(block);
        return nullptr;
    }
    Block_Head* h = head_of(block);
    // Shrinking keeps the block unless it would leave most of it unused.
    if (size <= h->capacity && size >= h->capacity / 4) return block;
    size_t capacity = size;
    if (size > h->capacity && h->capacity <= (SIZE_MAX - HEAD) / 2)
        capacity = std::max(size, h->capacity + h->capacity / 2);
    if (capacity > SIZE_MAX - HEAD) return nullptr;
    auto* moved = static_cast<Block_Head*>(std::realloc(h, HEAD + capacity));
    if (moved == nullptr) return nullptr;
    moved->capacity = capacity;
    return moved + 1;
}
