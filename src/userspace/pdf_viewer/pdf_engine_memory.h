// The engine's memory blocks. The engine grows some arrays by a fixed step:
// the glyphs of a text object gain 36 entries at a time, each by a realloc
// that copies every entry before them, so a page with hundreds of thousands
// of glyphs in one text object took time in the square of their number.
// These blocks carry their capacity, and one that must grow takes at least
// half again its capacity, so growing by a step at a time costs constant
// time per step whatever the allocator underneath does.
#pragma once

#include <cstddef>

// malloc, realloc and free with the engine's meaning: realloc of nothing
// allocates, to size 0 frees and answers nothing; nothing on failure, the
// old block then kept.
void* pdf_engine_block_alloc(size_t size);
void* pdf_engine_block_resize(void* block, size_t size);
void pdf_engine_block_free(void* block);
// The bytes the block can hold without moving.
size_t pdf_engine_block_capacity(const void* block);
