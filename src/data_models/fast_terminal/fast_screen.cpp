#include "fast_screen.h"

#include <algorithm>
#include <cstring>

void cells_copy(Fast_Cell* dst, int64_t dst_len, const Fast_Cell* src, int64_t src_len) {
    int64_t n = std::min(dst_len, src_len);
    if (n <= 0 || !dst || !src) return;
    std::memmove(dst, src, size_t(n) * sizeof(Fast_Cell));
}

void cells_fill(Fast_Cell* dst, int64_t count, Fast_Cell value) {
    for (int64_t i = 0; i < count; i++) dst[i] = value;
}

void combining_pool_release_cells(Combining_Pool* pool, const Fast_Cell* cells, int64_t count) {
    if (!cells || count <= 0 || !combining_pool_in_use(pool)) return;
    for (int64_t i = 0; i < count; i++)
        if (cells[i].combining) combining_pool_unref(pool, cells[i].combining);
}

void screen_release_band(Fast_Screen* s, int64_t first, int64_t count, int64_t left, int64_t right) {
    if (!screen_has_arrays(s) || !combining_pool_in_use(&s->combining_pool)) return;
    left = std::max<int64_t>(left, 0);
    right = std::min(right, s->cols - 1);
    int64_t end = std::min(first + count, s->rows);
    for (int64_t r = std::max<int64_t>(first, 0); r < end; r++)
        combining_pool_release_cells(&s->combining_pool, s->cells + r * s->cols + left, right - left + 1);
}

static void screen_free_arrays(Fast_Screen* s) {
    int64_t back = s->slide_rows * s->cols;
    fast_free(s->allocator, s->cells ? s->cells - back : nullptr);
    fast_free(s->allocator, s->line_wrapped ? s->line_wrapped - s->slide_rows : nullptr);
    fast_free(s->allocator, s->protect_dec ? s->protect_dec - back : nullptr);
    fast_free(s->allocator, s->protect_iso ? s->protect_iso - back : nullptr);
    fast_free(s->allocator, s->dirty_rows);
    s->cells = nullptr;
    s->line_wrapped = nullptr;
    s->protect_dec = nullptr;
    s->protect_iso = nullptr;
    s->dirty_rows = nullptr;
    s->dirty_words = 0;
    s->slide_rows = 0;
    s->slack_rows = 0;
}

void screen_normalize(Fast_Screen* s) {
    if (!s || s->slide_rows == 0 || !s->cells) return;
    int64_t back = s->slide_rows * s->cols;
    size_t n = size_t(s->rows * s->cols);
    std::memmove(s->cells - back, s->cells, n * sizeof(Fast_Cell));
    std::memmove(s->protect_dec - back, s->protect_dec, n);
    std::memmove(s->protect_iso - back, s->protect_iso, n);
    std::memmove(s->line_wrapped - s->slide_rows, s->line_wrapped, size_t(s->rows) * sizeof(bool));
    s->cells -= back;
    s->protect_dec -= back;
    s->protect_iso -= back;
    s->line_wrapped -= s->slide_rows;
    s->slide_rows = 0;
}

// Allocates all arrays for rows x cols; when one fails every array stays
// empty, so the screen shows nothing rather than something half-allocated.
static bool screen_alloc_arrays(Fast_Screen* s, int64_t rows, int64_t cols) {
    s->rows = rows > 0 ? rows : 0;
    s->cols = cols > 0 ? cols : 0;
    s->slide_rows = 0;
    s->slack_rows = screen_slack_for(s->rows);
    size_t n = size_t(s->rows) * size_t(s->cols);
    size_t cap_rows = size_t(s->rows + s->slack_rows);
    size_t cap = cap_rows * size_t(s->cols);
    s->cells = fast_alloc_array<Fast_Cell>(s->allocator, cap);
    s->line_wrapped = fast_alloc_array<bool>(s->allocator, cap_rows);
    s->protect_dec = fast_alloc_array<uint8_t>(s->allocator, cap);
    s->protect_iso = fast_alloc_array<uint8_t>(s->allocator, cap);
    s->dirty_words = (s->rows + 63) / 64;
    s->dirty_rows = fast_alloc_array<uint64_t>(s->allocator, size_t(s->dirty_words));
    if (n == 0 || !s->cells || !s->line_wrapped || !s->protect_dec || !s->protect_iso || !s->dirty_rows) {
        screen_free_arrays(s);
        s->rows = 0;
        s->cols = 0;
        return false;
    }
    cells_fill(s->cells, int64_t(n), FAST_BLANK_CELL);
    return true;
}

void screen_init(Fast_Screen* screen, int64_t rows, int64_t cols, Fast_Allocator allocator) {
    screen->allocator = allocator;
    screen->scroll_hint = Scroll_Hint{};
    screen_alloc_arrays(screen, rows, cols);
    combining_pool_init(&screen->combining_pool, allocator);
}

void screen_destroy(Fast_Screen* screen) {
    if (!screen) return;
    screen_free_arrays(screen);
    combining_pool_destroy(&screen->combining_pool);
    screen->rows = 0;
    screen->cols = 0;
    screen->scroll_hint = Scroll_Hint{};
}

void screen_mark_row_dirty(Fast_Screen* screen, int64_t row) {
    if (!screen || !screen->dirty_rows || row < 0 || row >= screen->rows) return;
    screen->dirty_rows[row >> 6] |= uint64_t(1) << (row & 63);
}

bool screen_row_dirty(const Fast_Screen* screen, int64_t row) {
    if (!screen || !screen->dirty_rows || row < 0 || row >= screen->rows) return false;
    return (screen->dirty_rows[row >> 6] >> (row & 63)) & 1;
}

void screen_mark_all_dirty(Fast_Screen* screen) {
    if (!screen || !screen->dirty_rows) return;
    int64_t full = screen->rows / 64;
    for (int64_t w = 0; w < full; w++) screen->dirty_rows[w] = ~uint64_t(0);
    int64_t rest = screen->rows % 64;
    if (rest) screen->dirty_rows[full] |= (uint64_t(1) << rest) - 1;
}

void screen_clear(Fast_Screen* screen) {
    if (!screen_has_arrays(screen)) return;
    size_t n = size_t(screen->rows * screen->cols);
    combining_pool_release_cells(&screen->combining_pool, screen->cells, int64_t(n));
    cells_fill(screen->cells, int64_t(n), FAST_BLANK_CELL);
    std::memset(screen->line_wrapped, 0, size_t(screen->rows) * sizeof(bool));
    std::memset(screen->protect_dec, 0, n);
    std::memset(screen->protect_iso, 0, n);
    screen_mark_all_dirty(screen);
}

static void screen_record_hint(Fast_Screen* s, Scroll_Dir dir, int64_t top, int64_t bottom, int64_t amount) {
    Scroll_Hint& h = s->scroll_hint;
    if (!h.pending) {
        h = Scroll_Hint{true, false, dir, top, bottom, amount};
        return;
    }
    if (h.conflict) return;
    if (h.dir == dir && h.top == top && h.bottom == bottom) {
        h.lines += amount;
        return;
    }
    h.conflict = true;
}

static void screen_move_row(Fast_Screen* s, int64_t dst, int64_t src) {
    int64_t c = s->cols;
    std::memcpy(s->cells + dst * c, s->cells + src * c, size_t(c) * sizeof(Fast_Cell));
    std::memcpy(s->protect_dec + dst * c, s->protect_dec + src * c, size_t(c));
    std::memcpy(s->protect_iso + dst * c, s->protect_iso + src * c, size_t(c));
    s->line_wrapped[dst] = s->line_wrapped[src];
}

static void screen_blank_rows(Fast_Screen* s, int64_t first, int64_t count) {
    int64_t c = s->cols;
    cells_fill(s->cells + first * c, count * c, FAST_BLANK_CELL);
    std::memset(s->protect_dec + first * c, 0, size_t(count * c));
    std::memset(s->protect_iso + first * c, 0, size_t(count * c));
    for (int64_t r = first; r < first + count; r++) {
        s->line_wrapped[r] = false;
        screen_mark_row_dirty(s, r);
    }
}

void screen_scroll_up(Fast_Screen* screen, int64_t lines, int64_t top, int64_t bottom) {
    if (!screen_has_arrays(screen) || lines <= 0) return;
    top = std::max<int64_t>(top, 0);
    bottom = std::min(bottom, screen->rows);
    if (top >= bottom) return;
    int64_t h = bottom - top;
    int64_t amount = h;
    // The rows pushed out of the region are dropped with their combining
    // entries (a caller that keeps them, like the scrollback, holds its own).
    screen_release_band(screen, top, std::min(lines, h), 0, screen->cols - 1);
    if (lines < h && top == 0 && bottom == screen->rows && screen->slack_rows > 0) {
        // Whole-screen scroll: slide the arrays instead of moving the rows.
        int64_t c = screen->cols;
        if (screen->slide_rows + lines > screen->slack_rows) {
            int64_t back = screen->slide_rows * c;
            int64_t moved = h - lines;
            std::memmove(screen->cells - back, screen->cells + lines * c, size_t(moved * c) * sizeof(Fast_Cell));
            std::memmove(screen->protect_dec - back, screen->protect_dec + lines * c, size_t(moved * c));
            std::memmove(screen->protect_iso - back, screen->protect_iso + lines * c, size_t(moved * c));
            std::memmove(screen->line_wrapped - screen->slide_rows, screen->line_wrapped + lines, size_t(moved) * sizeof(bool));
            screen->cells -= back;
            screen->protect_dec -= back;
            screen->protect_iso -= back;
            screen->line_wrapped -= screen->slide_rows;
            screen->slide_rows = 0;
        } else {
            screen->cells += lines * c;
            screen->protect_dec += lines * c;
            screen->protect_iso += lines * c;
            screen->line_wrapped += lines;
            screen->slide_rows += lines;
        }
        screen_mark_all_dirty(screen);
        screen_blank_rows(screen, bottom - lines, lines);
        amount = lines;
    } else if (lines < h) {
        // Whole rows are contiguous, so the region moves with three block
        // copies instead of one copy per row.
        int64_t c = screen->cols;
        int64_t moved = h - lines;
        std::memmove(screen->cells + top * c, screen->cells + (top + lines) * c, size_t(moved * c) * sizeof(Fast_Cell));
        std::memmove(screen->protect_dec + top * c, screen->protect_dec + (top + lines) * c, size_t(moved * c));
        std::memmove(screen->protect_iso + top * c, screen->protect_iso + (top + lines) * c, size_t(moved * c));
        std::memmove(screen->line_wrapped + top, screen->line_wrapped + top + lines, size_t(moved) * sizeof(bool));
        for (int64_t r = top; r < top + moved; r++) screen_mark_row_dirty(screen, r);
        screen_blank_rows(screen, bottom - lines, lines);
        amount = lines;
    } else {
        screen_blank_rows(screen, top, h);
    }
    screen_record_hint(screen, Scroll_Dir::Up, top, bottom, amount);
}

void screen_scroll_down(Fast_Screen* screen, int64_t lines, int64_t top, int64_t bottom) {
    if (!screen_has_arrays(screen) || lines <= 0) return;
    top = std::max<int64_t>(top, 0);
    bottom = std::min(bottom, screen->rows);
    if (top >= bottom) return;
    int64_t h = bottom - top;
    int64_t amount = h;
    screen_release_band(screen, bottom - std::min(lines, h), std::min(lines, h), 0, screen->cols - 1);
    if (lines < h) {
        for (int64_t j = bottom - 1; j >= top + lines; j--) {
            screen_move_row(screen, j, j - lines);
            screen_mark_row_dirty(screen, j);
        }
        screen_blank_rows(screen, top, lines);
        amount = lines;
    } else {
        screen_blank_rows(screen, top, h);
    }
    screen_record_hint(screen, Scroll_Dir::Down, top, bottom, amount);
}

void screen_mend_wide_seam_cells(Fast_Screen* s, int64_t row, int64_t col, const Fast_Cell& blank) {
    if (!screen_has_arrays(s) || row < 0 || row >= s->rows) return;
    Fast_Cell* r = s->cells + row * s->cols;
    bool lead_before = col > 0 && col <= s->cols && r[col - 1].width == 2;
    bool continuation_at = col >= 0 && col < s->cols && r[col].width == 0;
    if (lead_before == continuation_at) return;
    int64_t lone = lead_before ? col - 1 : col;
    int64_t i = row * s->cols + lone;
    if (s->cells[i].combining) combining_pool_unref(&s->combining_pool, s->cells[i].combining);
    s->cells[i] = Fast_Cell{0x20, 0, blank.fg, blank.bg, blank.attrs, 1};
    s->protect_dec[i] = 0;
    s->protect_iso[i] = 0;
    screen_mark_row_dirty(s, row);
}

void screen_resize(Fast_Screen* screen, int64_t new_rows, int64_t new_cols, Fast_Allocator allocator) {
    if (!screen) return;
    if (new_rows == screen->rows && new_cols == screen->cols && screen->cells) return;
    screen_normalize(screen);
    Fast_Screen old = *screen;
    screen->allocator = allocator;
    screen->cells = nullptr;
    screen->line_wrapped = nullptr;
    screen->protect_dec = nullptr;
    screen->protect_iso = nullptr;
    screen->dirty_rows = nullptr;
    if (screen_alloc_arrays(screen, new_rows, new_cols) && screen_has_arrays(&old)) {
        int64_t keep_rows = std::min(old.rows, screen->rows);
        int64_t keep_cols = std::min(old.cols, screen->cols);
        for (int64_t r = 0; r < keep_rows; r++) {
            std::memcpy(screen->cells + r * screen->cols, old.cells + r * old.cols, size_t(keep_cols) * sizeof(Fast_Cell));
            std::memcpy(screen->protect_dec + r * screen->cols, old.protect_dec + r * old.cols, size_t(keep_cols));
            std::memcpy(screen->protect_iso + r * screen->cols, old.protect_iso + r * old.cols, size_t(keep_cols));
            screen->line_wrapped[r] = old.line_wrapped[r];
            // Narrowing can cut a wide character at the new right edge.
            if (keep_cols < old.cols) screen_mend_wide_seam(screen, r, keep_cols, FAST_BLANK_CELL);
        }
    }
    // Cells cut off by the new size, or all of them when the new arrays could
    // not be had, are gone.
    if (screen_has_arrays(&old)) {
        int64_t keep_rows = screen_has_arrays(screen) ? std::min(old.rows, screen->rows) : 0;
        int64_t keep_cols = screen_has_arrays(screen) ? std::min(old.cols, screen->cols) : 0;
        for (int64_t r = 0; r < old.rows; r++) {
            int64_t from = r < keep_rows ? keep_cols : 0;
            combining_pool_release_cells(&screen->combining_pool, old.cells + r * old.cols + from, old.cols - from);
        }
    }
    screen_free_arrays(&old);
    screen_mark_all_dirty(screen);
    screen->scroll_hint = Scroll_Hint{};
}
