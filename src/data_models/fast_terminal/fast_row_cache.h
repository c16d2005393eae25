// Per-row cache the terminal view draws from: UTF-8 text runs of equal
// style, background runs, a row palette and a hash of the row's cells.
#pragma once

#include <cstdint>
#include <vector>

#include "fast_cell.h"
#include "fast_screen.h"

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
    // The row's text: each cell's character followed by its combining marks;
    // the continuation column of a wide character adds nothing.
    std::vector<uint8_t> text_bytes;
    // Where each column's text starts in text_bytes, one entry per column
    // and one past the last: a column's text is [col_bytes[c], col_bytes[c + 1]),
    // empty for a continuation column. Lets the view put every character at
    // its own column whatever its width.
    std::vector<uint32_t> col_bytes;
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

// Longest run the 16-bit fields of a run can describe: a row wider than this
// (or a run with more bytes) is cut into several runs, never wrapped.
constexpr int64_t ROW_CACHE_MAX_SPAN = 0xFFFF;

// Appends `codepoint` as UTF-8; values past U+10FFFF and surrogates become
// U+FFFD. Returns the number of bytes written.
int row_cache_append_utf8(std::vector<uint8_t>* bytes, uint32_t codepoint);
// Rebuilds the row's runs, bytes, palette and hash from `count` cells
// (any source: a screen row or an expanded scrollback line) and marks it
// valid. Combining marks are looked up in `pool` (nil: none are drawn).
void row_cache_build_from_cells(Row_Cache* rc, const Fast_Cell* cells, int64_t count,
                                const Combining_Pool* pool = nullptr);
void row_cache_build_text_runs(Row_Cache* rc, const Fast_Cell* cells, int64_t count,
                               const Combining_Pool* pool = nullptr);
void row_cache_build_bg_runs(Row_Cache* rc, const Fast_Cell* cells, int64_t count);
// Empties the row's runs and bytes (capacity kept), resets its palette and
// marks it invalid.
void row_cache_reset(Row_Cache* rc);

// Brings one row of the cache up to date with the screen, when the screen's
// dirty bit is set or the cache row is invalid. True when the row was
// rebuilt. The caller holds the terminal's mutex.
bool screen_cache_update_row(Screen_Cache* cache, const Fast_Screen* screen, int64_t row);
// Takes the screen's pending scroll hint (copied to `out`, cleared on the
// screen) and moves the cached rows the same way, so that moved rows need
// no rebuild. False when nothing was moved (no hint, a conflicting hint, an
// empty region); the screen's dirty bits then cover the change.
bool screen_cache_apply_scroll(Screen_Cache* cache, Fast_Screen* screen, Scroll_Hint* out);
// Clears the screen's dirty bit of `row` (out-of-range rows are ignored).
void screen_clear_row_dirty(Fast_Screen* screen, int64_t row);
