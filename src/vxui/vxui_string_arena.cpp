/*
 * Carves strings out of a chain of malloc'd blocks by advancing a used count, so single strings
 * are never freed. Allocation looks only at the current block and appends a bigger one when the
 * request does not fit. Reset cuts the chain back to its first block, which ends the life of every
 * view handed out before.
 */
#include "vxui_string_arena.h"

#include <cstdlib>
#include <cstring>

namespace {

VXUI_String_Arena_Block* new_block(size_t size) {
    auto* b = static_cast<VXUI_String_Arena_Block*>(std::malloc(sizeof(VXUI_String_Arena_Block) + size));
    if (!b) return nullptr;
    b->next = nullptr;
    b->size = size;
    b->used = 0;
    return b;
}

unsigned char* block_bytes(VXUI_String_Arena_Block* b) {
    return reinterpret_cast<unsigned char*>(b + 1);
}

}  // namespace

bool vxui_string_arena_init(VXUI_String_Arena* arena) {
    if (arena->minimum_block_size == 0) arena->minimum_block_size = VXUI_STRING_ARENA_BLOCK;
    arena->first = new_block(VXUI_STRING_ARENA_FIRST_BLOCK);
    arena->current = arena->first;
    return arena->first != nullptr;
}

void* vxui_string_arena_alloc(VXUI_String_Arena* arena, size_t size, size_t align) {
    if (align == 0) align = 1;
    VXUI_String_Arena_Block* b = arena->current;
    if (b) {
        // Rounds up to a power-of-two alignment: used 13 with align 8 gives (13 + 7) & ~7 = 16.
        size_t at = (b->used + align - 1) & ~(align - 1);
        if (at + size <= b->size) {
            b->used = at + size;
            return block_bytes(b) + at;
        }
    }
    // The extra align bytes leave room for the padding computed below.
    size_t want = size + align;
    const size_t grown = b ? b->size * 2 : VXUI_STRING_ARENA_FIRST_BLOCK;
    // minimum_block_size caps the doubling: after a 4096-byte block comes 8192, but a 20000-byte
    // string with align 1 gets 20001.
    const size_t step = grown < arena->minimum_block_size ? grown : arena->minimum_block_size;
    if (want < step) want = step;
    VXUI_String_Arena_Block* fresh = new_block(want);
    if (!fresh) return nullptr;
    if (b) b->next = fresh;
    else arena->first = fresh;
    arena->current = fresh;
    size_t at = (reinterpret_cast<uintptr_t>(block_bytes(fresh)) % align) == 0
                    ? 0
                    : align - reinterpret_cast<uintptr_t>(block_bytes(fresh)) % align;
    fresh->used = at + size;
    return block_bytes(fresh) + at;
}

std::string_view vxui_string_arena_copy(VXUI_String_Arena* arena, std::string_view text) {
    if (text.empty()) return {};
    char* p = static_cast<char*>(vxui_string_arena_alloc(arena, text.size() + 1, 1));
    // A failed allocation yields an empty view, just as empty text does.
    if (!p) return {};
    std::memcpy(p, text.data(), text.size());
    // The terminator lies outside the returned length.
    p[text.size()] = '\0';
    return {p, text.size()};
}

void vxui_string_arena_reset(VXUI_String_Arena* arena) {
    if (!arena->first) return;
    VXUI_String_Arena_Block* b = arena->first->next;
    while (b) {
        VXUI_String_Arena_Block* next = b->next;
        std::free(b);
        b = next;
    }
    // Must precede clearing used, which gives the length to zero.
    std::memset(block_bytes(arena->first), 0, arena->first->used);
    arena->first->used = 0;
    arena->first->next = nullptr;
    arena->current = arena->first;
}

void vxui_string_arena_destroy(VXUI_String_Arena* arena) {
    VXUI_String_Arena_Block* b = arena->first;
    while (b) {
        VXUI_String_Arena_Block* next = b->next;
        std::free(b);
        b = next;
    }
    arena->first = arena->current = nullptr;
}
