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

// Row storage: `rows` slots of `cols` cells each, with the wrap flag and the
// protection bytes of each slot beside it. Screen row r lives in slot
// `row_slot[r]`: a scroll reorders that map and never moves a cell, so its
// cost does not depend on the width. Read rows through screen_row_read and
// write them through screen_row and its siblings, never by r * cols.
struct Fast_Screen {
    Fast_Cell* cells;  // rows x cols, slot after slot
    int64_t rows;
    int64_t cols;
    bool* line_wrapped;    // one per slot
    uint8_t* protect_dec;  // one per cell, slot after slot
    uint8_t* protect_iso;
    uint64_t* dirty_rows;  // one bit per screen row
    int64_t dirty_words;
    int32_t* row_slot;    // one per screen row
    // One per slot: the cells from this column on are blank cells without
    // protection. A slot with 0 here and no wrap flag is a blank row.
    int32_t* slot_used;
    Combining_Pool combining_pool;
    // Underline colours (SGR 58) cells refer to by a one-byte index; entry
    // 0 stands for the text's own colour. Entries are never taken back.
    std::vector<Packed_Color> underline_colors;
    Scroll_Hint scroll_hint;
    Fast_Allocator allocator;
    // Cells written to make rows blank since creation: what scrolling and
    // clearing really cost, readable by tests and benchmarks.
    uint64_t cells_blanked;
};

void screen_init(Fast_Screen* screen, int64_t rows, int64_t cols, Fast_Allocator allocator);
// The index cells use for an underline colour: 0 for the default colour,
// and also once all 255 entries are taken.
uint8_t screen_underline_color_index(Fast_Screen* screen, Packed_Color color);
void screen_destroy(Fast_Screen* screen);
// Inline: the printing path marks a row per stretch of text.
inline void screen_mark_row_dirty(Fast_Screen* screen, int64_t row) {
    if (!screen || !screen->dirty_rows || row < 0 || row >= screen->rows) return;
    screen->dirty_rows[row >> 6] |= uint64_t(1) << (row & 63);
}
void screen_mark_all_dirty(Fast_Screen* screen);
bool screen_row_dirty(const Fast_Screen* screen, int64_t row);
void screen_clear(Fast_Screen* screen);
void screen_scroll_up(Fast_Screen* screen, int64_t lines, int64_t top, int64_t bottom);
void screen_scroll_down(Fast_Screen* screen, int64_t lines, int64_t top, int64_t bottom);
void screen_resize(Fast_Screen* screen, int64_t new_rows, int64_t new_cols, Fast_Allocator allocator);

inline bool screen_has_arrays(const Fast_Screen* s) {
    return s && s->cells && s->line_wrapped && s->protect_dec && s->protect_iso && s->row_slot && s->slot_used;
}
inline bool screen_row_on(const Fast_Screen* s, int64_t row) { return s && s->cells && s->row_slot && row >= 0 && row < s->rows; }
// Slot of a screen row; the row must be on the screen.
inline int64_t screen_slot(const Fast_Screen* s, int64_t row) { return s->row_slot[row]; }

// The row's cells for reading, or nullptr when the row is off the screen or
// the arrays are empty.
inline const Fast_Cell* screen_row_read(const Fast_Screen* s, int64_t row) {
    if (!screen_row_on(s, row)) return nullptr;
    return s->cells + screen_slot(s, row) * s->cols;
}
// Notes that columns below `end` of the slot may now hold something.
inline void screen_slot_touch(Fast_Screen* s, int64_t slot, int64_t end) {
    if (!s->slot_used) return;
    int64_t e = end < s->cols ? end : s->cols;
    if (s->slot_used[slot] < e) s->slot_used[slot] = int32_t(e);
}
// The row's cells for writing, columns below `end` (all by default): the
// row is no longer known to be blank there.
inline Fast_Cell* screen_row(Fast_Screen* s, int64_t row, int64_t end = INT64_MAX) {
    if (!screen_row_on(s, row)) return nullptr;
    int64_t slot = screen_slot(s, row);
    screen_slot_touch(s, slot, end);
    return s->cells + slot * s->cols;
}
inline const uint8_t* screen_row_protect_dec_read(const Fast_Screen* s, int64_t row) {
    return screen_row_on(s, row) && s->protect_dec ? s->protect_dec + screen_slot(s, row) * s->cols : nullptr;
}
inline const uint8_t* screen_row_protect_iso_read(const Fast_Screen* s, int64_t row) {
    return screen_row_on(s, row) && s->protect_iso ? s->protect_iso + screen_slot(s, row) * s->cols : nullptr;
}
inline uint8_t* screen_row_protect_dec(Fast_Screen* s, int64_t row, int64_t end = INT64_MAX) {
    if (!screen_row_on(s, row) || !s->protect_dec) return nullptr;
    int64_t slot = screen_slot(s, row);
    screen_slot_touch(s, slot, end);
    return s->protect_dec + slot * s->cols;
}
inline uint8_t* screen_row_protect_iso(Fast_Screen* s, int64_t row, int64_t end = INT64_MAX) {
    if (!screen_row_on(s, row) || !s->protect_iso) return nullptr;
    int64_t slot = screen_slot(s, row);
    screen_slot_touch(s, slot, end);
    return s->protect_iso + slot * s->cols;
}
inline bool screen_row_wrapped(const Fast_Screen* s, int64_t row) {
    return screen_row_on(s, row) && s->line_wrapped && s->line_wrapped[screen_slot(s, row)];
}
inline void screen_set_row_wrapped(Fast_Screen* s, int64_t row, bool wrapped) {
    if (!screen_row_on(s, row) || !s->line_wrapped) return;
    s->line_wrapped[screen_slot(s, row)] = wrapped;
}
// Columns of the row that may hold something: every cell from there on is a
// blank cell without protection. The full width when nothing is known.
inline int64_t screen_row_used(const Fast_Screen* s, int64_t row) {
    if (!screen_row_on(s, row)) return 0;
    return s->slot_used ? s->slot_used[screen_slot(s, row)] : s->cols;
}
// Whether the row is known to hold only blank cells without protection or
// wrap flag. False means "not known", not "not blank".
inline bool screen_row_blank(const Fast_Screen* s, int64_t row) {
    return screen_row_on(s, row) && s->slot_used && s->slot_used[screen_slot(s, row)] == 0 && !screen_row_wrapped(s, row);
}
// Marks rows first .. first + count - 1 dirty.
void screen_mark_rows_dirty(Fast_Screen* screen, int64_t first, int64_t count);
// Makes the row blank (cells, protection, wrap flag), giving back its
// combining entries; a row known to be blank costs nothing. Does not mark it dirty.
void screen_blank_row(Fast_Screen* screen, int64_t row);

// One slot of a row store (the screen's or the inactive buffers of the
// parser) made blank: only its columns that may hold something are written,
// and their combining entries go back to `pool` when that is given. Returns
// the number of cells written.
int64_t row_store_blank_slot(Fast_Cell* cells, bool* wrapped, uint8_t* protect_dec, uint8_t* protect_iso, int32_t* slot_used,
                             int64_t slot, int64_t cols, Combining_Pool* pool);

// A wide character is a lead cell (width 2) with its continuation cell
// (width 0) right of it. An operation that wrote cells on one side of the seam
// before column `col` may have separated the two; the half left alone would
// show as garbage, so it becomes a space in the colours and attributes of
// `blank`. Only the two cells at the seam are looked at.
void screen_mend_wide_seam_cells(Fast_Screen* s, int64_t row, int64_t col, const Fast_Cell& blank);
// Whether the seam before column `col` of the row's cells `r` separates a
// wide character's halves.
inline bool screen_wide_seam_broken(const Fast_Cell* r, int64_t cols, int64_t col) {
    bool lead_before = col > 0 && col <= cols && r[col - 1].width == 2;
    bool continuation_at = col >= 0 && col < cols && r[col].width == 0;
    return lead_before != continuation_at;
}
inline void screen_mend_wide_seam(Fast_Screen* s, int64_t row, int64_t col, const Fast_Cell& blank) {
    const Fast_Cell* r = screen_row_read(s, row);
    if (r && screen_wide_seam_broken(r, s->cols, col)) screen_mend_wide_seam_cells(s, row, col, blank);
}

// Cells about to be overwritten or dropped give back their combining entries.
void combining_pool_release_cells(Combining_Pool* pool, const Fast_Cell* cells, int64_t count);
// The same for rows first .. first + count - 1, columns left .. right of the screen.
void screen_release_band(Fast_Screen* s, int64_t first, int64_t count, int64_t left, int64_t right);

void cells_copy(Fast_Cell* dst, int64_t dst_len, const Fast_Cell* src, int64_t src_len);
void cells_fill(Fast_Cell* dst, int64_t count, Fast_Cell value);
