// Storage for the names and strings of one document. Everything in it is
// released at once when the document's tree is cleared, instead of one free
// per string.
#pragma once

#include <cstddef>
#include <string_view>

struct VXUI_String_Arena_Block {
    VXUI_String_Arena_Block* next;
    size_t size;  // usable bytes after the block header
    size_t used;
};

struct VXUI_String_Arena {
    VXUI_String_Arena_Block* first = nullptr;
    VXUI_String_Arena_Block* current = nullptr;
    size_t minimum_block_size = 0;  // 1 MiB when left 0
};

// Blocks double from the first one's size up to the largest: a state
// whose document holds a few names costs a few KiB, a large one still
// takes few blocks.
inline constexpr size_t VXUI_STRING_ARENA_FIRST_BLOCK = 4u << 10;
inline constexpr size_t VXUI_STRING_ARENA_BLOCK = 1u << 20;

// Obtains the first block; false when it cannot be had.
bool vxui_string_arena_init(VXUI_String_Arena* arena);
// Space for `size` bytes aligned to `align`; nullptr only when out of memory.
void* vxui_string_arena_alloc(VXUI_String_Arena* arena, size_t size, size_t align);
// A copy of `text` that lives until the next reset.
std::string_view vxui_string_arena_copy(VXUI_String_Arena* arena, std::string_view text);
// Releases every string: all blocks but the first go back to the system, the
// used part of the first is zeroed and reused.
void vxui_string_arena_reset(VXUI_String_Arena* arena);
void vxui_string_arena_destroy(VXUI_String_Arena* arena);
