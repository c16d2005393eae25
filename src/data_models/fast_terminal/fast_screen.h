// The character grid: rows x cols cells with per-row wrap flags, per-cell
// protection masks, a dirty-row bitmap and the pending scroll hint.
#pragma once

#include <cstdint>

#include "fast_cell.h"

enum class Scroll_Dir : int64_t { Up = 0, Down = 1 };

struct Scroll_Hint {
    bool pending;
    bool conflict;
    Scroll_Dir dir;
    int64_t top;
    int64_t bottom;  // one past the last row
    int64_t lines;
};

struct Fast_Screen {
    Fast_Cell* cells;  // rows x cols, row-major
    int64_t rows;
    int64_t cols;
    bool* line_wrapped;
    uint8_t* protect_dec;
    uint8_t* protect_iso;
    uint64_t* dirty_rows;
    int64_t dirty_words;
    Combining_Pool combining_pool;
    Scroll_Hint scroll_hint;
    Fast_Allocator allocator;
    // The row arrays are allocated with spare rows below the visible ones. A
    // scroll of the whole screen slides the arrays down by the scrolled rows
    // instead of moving every cell, and only when the spare rows run out are
    // the rows moved back to the start. `cells` etc. always point at row 0.
    int64_t slide_rows;
    int64_t slack_rows;
};

// Spare rows allocated below a screen of `rows` rows; the alternate buffers
// use the same, so the two can be exchanged.
inline int64_t screen_slack_for(int64_t rows) { return rows; }
// Moves the rows back to the start of their allocation (slide 0).
void screen_normalize(Fast_Screen* screen);

void screen_init(Fast_Screen* screen, int64_t rows, int64_t cols, Fast_Allocator allocator);
void screen_destroy(Fast_Screen* screen);
void screen_mark_row_dirty(Fast_Screen* screen, int64_t row);
void screen_mark_all_dirty(Fast_Screen* screen);
bool screen_row_dirty(const Fast_Screen* screen, int64_t row);
void screen_clear(Fast_Screen* screen);
void screen_scroll_up(Fast_Screen* screen, int64_t lines, int64_t top, int64_t bottom);
void screen_scroll_down(Fast_Screen* screen, int64_t lines, int64_t top, int64_t bottom);
void screen_resize(Fast_Screen* screen, int64_t new_rows, int64_t new_cols, Fast_Allocator allocator);

// The row's cells, or nullptr when the row is off the screen or the arrays are empty.
inline Fast_Cell* screen_row(Fast_Screen* s, int64_t row) {
    if (!s || !s->cells || row < 0 || row >= s->rows) return nullptr;
    return s->cells + row * s->cols;
}
inline bool screen_has_arrays(const Fast_Screen* s) {
    return s && s->cells && s->line_wrapped && s->protect_dec && s->protect_iso;
}

// A wide character is a lead cell (width 2) with its continuation cell
// (width 0) right of it. An operation that wrote cells on one side of the seam
// before column `col` may have separated the two; the half left alone would
// show as garbage, so it becomes a space in the colours and attributes of
// `blank`. Only the two cells at the seam are looked at.
void screen_mend_wide_seam_cells(Fast_Screen* s, int64_t row, int64_t col, const Fast_Cell& blank);
inline void screen_mend_wide_seam(Fast_Screen* s, int64_t row, int64_t col, const Fast_Cell& blank) {
    const Fast_Cell* r = s->cells + row * s->cols;
    bool lead_before = col > 0 && col <= s->cols && r[col - 1].width == 2;
    bool continuation_at = col >= 0 && col < s->cols && r[col].width == 0;
    if (lead_before != continuation_at) screen_mend_wide_seam_cells(s, row, col, blank);
}

// Cells about to be overwritten or dropped give back their combining entries.
void combining_pool_release_cells(Combining_Pool* pool, const Fast_Cell* cells, int64_t count);
// The same for rows first .. first + count - 1, columns left .. right of the screen.
void screen_release_band(Fast_Screen* s, int64_t first, int64_t count, int64_t left, int64_t right);

void cells_copy(Fast_Cell* dst, int64_t dst_len, const Fast_Cell* src, int64_t src_len);
void cells_fill(Fast_Cell* dst, int64_t count, Fast_Cell value);
