// Per-row cache the terminal view draws from: UTF-8 text runs of equal
// style, background runs, a row palette and a hash of the row's cells.
#pragma once

#include <cstdint>
#include <vector>

#include "fast_cell.h"

struct Text_Run {
    uint16_t start_col;
    uint16_t col_span;
    uint32_t byte_offset;
    uint16_t byte_len;
    uint16_t style_id;
};

struct BG_Run {
    uint16_t start_col;
    uint16_t col_span;
    Packed_Color bg;
    uint16_t _pad;
};

struct Row_Cache {
    std::vector<Text_Run> text_runs;
    std::vector<uint8_t> text_bytes;
    std::vector<BG_Run> bg_runs;
    Cell_Style_Palette style_palette;
    uint64_t row_hash;
    int64_t dirty_start;
    int64_t dirty_end;
    bool valid;
    Fast_Allocator allocator;
};

struct Screen_Cache {
    Row_Cache* row_caches;
    int64_t rows;
    int64_t cols;
    std::vector<Row_Cache> scroll_scratch;
    Fast_Allocator allocator;
};

void row_cache_init(Row_Cache* rc, Fast_Allocator allocator);
void row_cache_destroy(Row_Cache* rc);
void screen_cache_init(Screen_Cache* cache, int64_t rows, int64_t cols, Fast_Allocator allocator);
void screen_cache_destroy(Screen_Cache* cache);
void screen_cache_resize(Screen_Cache* cache, int64_t new_rows, int64_t new_cols);
