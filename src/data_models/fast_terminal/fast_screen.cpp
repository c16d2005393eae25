/*
 * Stores the terminal's cells in slots and finds a visible row's slot through row_slot, so a
 * scroll rotates slot numbers instead of moving cells. slot_used bounds the leading part of a slot
 * that needs blanking, which keeps clearing cheap. Cells refer to combining marks by pool index,
 * so code that drops cells releases those references before overwriting them or freeing the
 * arrays. Scrolls mark their region dirty and also record a hint, from which a cache can move its
 * rows instead of rebuilding them.
 */
#include "fast_screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Copies as many cells as both lengths allow, and the ranges may overlap. Combining indices are
// copied as they are without taking references, so the caller has to settle the pool's counts.
void cells_copy(Fast_Cell* dst, int64_t dst_len, const Fast_Cell* src, int64_t src_len) {
    int64_t n = std::min(dst_len, src_len);
    if (n <= 0 || !dst || !src) return;
    std::memmove(dst, src, size_t(n) * sizeof(Fast_Cell));
}

void cells_fill(Fast_Cell* dst, int64_t count, Fast_Cell value) {
    for (int64_t i = 0; i < count; i++) dst[i] = value;
}

// Drops one reference for each cell that has marks but leaves the index in the cell. Overwrite or
// discard the cells afterwards, since a second call would release the same references again.
void combining_pool_release_cells(Combining_Pool* pool, const Fast_Cell* cells, int64_t count) {
    if (!cells || count <= 0 || !combining_pool_in_use(pool)) return;
    for (int64_t i = 0; i < count; i++)
        if (cells[i].combining) combining_pool_unref(pool, cells[i].combining);
}

// Both column bounds are inclusive, while rows run from first for count rows. The cells keep their
// contents, so the caller is expected to overwrite them.
void screen_release_band(Fast_Screen* s, int64_t first, int64_t count, int64_t left, int64_t right) {
    if (!screen_has_arrays(s) || !combining_pool_in_use(&s->combining_pool)) return;
    left = std::max<int64_t>(left, 0);
    right = std::min(right, s->cols - 1);
    int64_t end = std::min(first + count, s->rows);
    for (int64_t r = std::max<int64_t>(first, 0); r < end; r++) {
        // Columns past the used part hold no marks to release. With left 2, right 9 and 5 columns
        // used, last is 4 and three cells are visited.
        int64_t last = std::min(right, screen_row_used(s, r) - 1);
        if (last >= left) combining_pool_release_cells(&s->combining_pool, screen_row_read(s, r) + left, last - left + 1);
    }
}

// Resets one slot and returns how many cells it had to rewrite. Only the first slot_used columns
// are touched, so the rest must already be blank: whoever writes further right has to raise
// slot_used. A null pool skips the release of combining marks.
int64_t row_store_blank_slot(Fast_Cell* cells, bool* wrapped, uint8_t* protect_dec, uint8_t* protect_iso, int32_t* slot_used,
                             int64_t slot, int64_t cols, Combining_Pool* pool) {
    // Cleared ahead of the early return, because a slot with no used cells can still carry a wrap
    // flag.
    wrapped[slot] = false;
    int64_t used = std::min<int64_t>(slot_used[slot], cols);
    if (used <= 0) return 0;
    Fast_Cell* row = cells + slot * cols;
    // Must come before the fill, which wipes the indices it reads.
    if (pool) combining_pool_release_cells(pool, row, used);
    cells_fill(row, used, FAST_BLANK_CELL);
    std::memset(protect_dec + slot * cols, 0, size_t(used));
    std::memset(protect_iso + slot * cols, 0, size_t(used));
    slot_used[slot] = 0;
    return used;
}

// Does not mark the row dirty; the callers here mark the affected rows themselves. cells_blanked
// grows by the number of cells actually rewritten, so a row with nothing used adds nothing.
void screen_blank_row(Fast_Screen* s, int64_t row) {
    if (!screen_has_arrays(s) || row < 0 || row >= s->rows) return;
    int64_t slot = screen_slot(s, row);
    if (s->slot_used[slot] == 0) {
        s->line_wrapped[slot] = false;
        return;
    }
    Combining_Pool* pool = combining_pool_in_use(&s->combining_pool) ? &s->combining_pool : nullptr;
    s->cells_blanked += uint64_t(
        row_store_blank_slot(s->cells, s->line_wrapped, s->protect_dec, s->protect_iso, s->slot_used, slot, s->cols, pool));
}

// Leaves rows and cols as they were; a caller that keeps using the screen has to set them to match
// the missing arrays.
static void screen_free_arrays(Fast_Screen* s) {
    fast_free(s->allocator, s->cells);
    fast_free(s->allocator, s->line_wrapped);
    fast_free(s->allocator, s->protect_dec);
    fast_free(s->allocator, s->protect_iso);
    fast_free(s->allocator, s->dirty_rows);
    fast_free(s->allocator, s->row_slot);
    fast_free(s->allocator, s->slot_used);
    s->cells = nullptr;
    s->line_wrapped = nullptr;
    s->protect_dec = nullptr;
    s->protect_iso = nullptr;
    s->dirty_rows = nullptr;
    s->dirty_words = 0;
    s->row_slot = nullptr;
    s->slot_used = nullptr;
}

// Allocates all arrays for rows x cols, every row blank in the slot of the
// same number; when one fails every array stays empty, so the screen shows
// nothing rather than something half-allocated.
static bool screen_alloc_arrays(Fast_Screen* s, int64_t rows, int64_t cols) {
    s->rows = rows > 0 ? rows : 0;
    s->cols = cols > 0 ? cols : 0;
    size_t n = size_t(s->rows) * size_t(s->cols);
    // Slot numbers and used counts are stored as int32_t, so larger sizes are turned into the
    // failure case below.
    if (s->rows > INT32_MAX || s->cols > INT32_MAX) n = 0;
    s->cells = fast_alloc_array<Fast_Cell>(s->allocator, n);
    s->line_wrapped = fast_alloc_array<bool>(s->allocator, size_t(s->rows));
    s->protect_dec = fast_alloc_array<uint8_t>(s->allocator, n);
    s->protect_iso = fast_alloc_array<uint8_t>(s->allocator, n);
    // Rounds up to whole words: 64 rows need one, 65 need two.
    s->dirty_words = (s->rows + 63) / 64;
    s->dirty_rows = fast_alloc_array<uint64_t>(s->allocator, size_t(s->dirty_words));
    s->row_slot = fast_alloc_array<int32_t>(s->allocator, size_t(s->rows));
    s->slot_used = fast_alloc_array<int32_t>(s->allocator, size_t(s->rows));
    // A size of zero in either direction also ends here, leaving a 0 x 0 screen without arrays.
    if (n == 0 || !s->cells || !s->line_wrapped || !s->protect_dec || !s->protect_iso || !s->dirty_rows || !s->row_slot ||
        !s->slot_used) {
        screen_free_arrays(s);
        s->rows = 0;
        s->cols = 0;
        return false;
    }
    cells_fill(s->cells, int64_t(n), FAST_BLANK_CELL);
    for (int64_t r = 0; r < s->rows; r++) s->row_slot[r] = int32_t(r);
    return true;
}

// Meant for a screen that owns no arrays yet, since the pointers are overwritten without being
// freed. A failed allocation is not reported; it shows as a screen of 0 rows and 0 columns.
void screen_init(Fast_Screen* screen, int64_t rows, int64_t cols, Fast_Allocator allocator) {
    screen->allocator = allocator;
    screen->scroll_hint = Scroll_Hint{};
    screen->cells_blanked = 0;
    screen_alloc_arrays(screen, rows, cols);
    combining_pool_init(&screen->combining_pool, allocator);
}

// Maps a colour to a one-byte index, adding it on first use. Index 0 stands for no colour, which
// is why the table starts with a filler entry and the search starts at 1.
uint8_t screen_underline_color_index(Fast_Screen* s, Packed_Color color) {
    if (!s || packed_color_kind(color) == 0) return 0;
    std::vector<Packed_Color>& table = s->underline_colors;
    if (table.empty()) table.push_back(0);
    for (size_t i = 1; i < table.size(); i++)
        if (table[i] == color) return uint8_t(i);
    // With 256 entries, index 255 is taken and another would not fit the byte, so further new
    // colours get 0.
    if (table.size() > 255) return 0;
    table.push_back(color);
    return uint8_t(table.size() - 1);
}

void screen_destroy(Fast_Screen* screen) {
    if (!screen) return;
    screen_free_arrays(screen);
    combining_pool_destroy(&screen->combining_pool);
    screen->rows = 0;
    screen->cols = 0;
    screen->scroll_hint = Scroll_Hint{};
}

void screen_mark_rows_dirty(Fast_Screen* screen, int64_t first, int64_t count) {
    if (!screen || !screen->dirty_rows) return;
    // Taken from the unclamped first, so rows above the screen use up part of count: first -2 with
    // count 5 marks rows 0 to 2.
    int64_t end = std::min(first + count, screen->rows);
    first = std::max<int64_t>(first, 0);
    while (first < end) {
        int64_t word = first >> 6;
        int64_t bit = first & 63;
        // Works one word at a time: rows 60 to 69 take 4 bits of word 0, then 6 bits of word 1.
        int64_t take = std::min<int64_t>(64 - bit, end - first);
        // A shift by 64 is undefined for a 64-bit value, so a full word gets its mask directly.
        uint64_t mask = take == 64 ? ~uint64_t(0) : ((uint64_t(1) << take) - 1) << bit;
        screen->dirty_rows[word] |= mask;
        first += take;
    }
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
    // Only bits of existing rows are set; 70 rows fill word 0 and 6 bits of word 1. When rows is a
    // multiple of 64 there is no word at this index, hence the test.
    if (rest) screen->dirty_rows[full] |= (uint64_t(1) << rest) - 1;
}

// Rows already blank are skipped, so clearing a mostly empty screen costs
// what it changes.
void screen_clear(Fast_Screen* screen) {
    if (!screen_has_arrays(screen)) return;
    for (int64_t r = 0; r < screen->rows; r++) screen_blank_row(screen, r);
    screen_mark_all_dirty(screen);
}

// Merges scrolls until the hint is taken. Two one-line scrolls of the same region in the same
// direction become one of 2 lines, and the sum may exceed the region's height. Any other mix
// cannot be told as a single move and sets conflict, which then sticks until the hint is replaced.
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

// Rows leave a region at one end and come back blank at the other: the
// slots of rows top .. bottom - 1 rotate by `lines` (up: towards the top),
// and the slots that wrapped round are blanked. No cell moves.
static void screen_rotate_region(Fast_Screen* s, int64_t lines, int64_t top, int64_t bottom, bool up) {
    // Needs 0 < lines < bottom - top; both scroll functions handle taller scrolls without coming
    // here.
    int32_t* map = s->row_slot;
    if (lines == 1) {
        // The common line feed: one entry goes round, the rest shift by one.
        size_t moved = size_t(bottom - top - 1) * sizeof(int32_t);
        // Saved first, because the memmove overwrites this entry.
        int32_t wrapped = up ? map[top] : map[bottom - 1];
        if (up)
            std::memmove(map + top, map + top + 1, moved);
        else
            std::memmove(map + top + 1, map + top, moved);
        map[up ? bottom - 1 : top] = wrapped;
    } else if (up) {
        // Slots 0 1 2 3 4 rotated up by 2 become 2 3 4 0 1, and rows 3 and 4 are then blanked.
        std::rotate(map + top, map + top + lines, map + bottom);
    } else {
        // Rotated down by 2, the same slots become 3 4 0 1 2, and rows 0 and 1 are blanked.
        std::rotate(map + top, map + bottom - lines, map + bottom);
    }
    int64_t first = up ? bottom - lines : top;
    for (int64_t r = first; r < first + lines; r++) screen_blank_row(s, r);
}

// bottom is exclusive, and the region is cut to the screen. Scrolling by the region's height or
// more leaves nothing to keep, so its rows are blanked in place without touching the map.
void screen_scroll_up(Fast_Screen* screen, int64_t lines, int64_t top, int64_t bottom) {
    if (!screen_has_arrays(screen) || lines <= 0) return;
    top = std::max<int64_t>(top, 0);
    bottom = std::min(bottom, screen->rows);
    if (top >= bottom) return;
    int64_t h = bottom - top;
    int64_t amount = std::min(lines, h);
    // The rows pushed out of the region are dropped with their combining
    // entries (a caller that keeps them, like the scrollback, holds its own).
    if (lines < h) {
        screen_rotate_region(screen, lines, top, bottom, true);
    } else {
        for (int64_t r = top; r < bottom; r++) screen_blank_row(screen, r);
    }
    // The whole region is marked although the hint describes the move, so a reader that cannot use
    // the hint still redraws correctly.
    screen_mark_rows_dirty(screen, top, h);
    screen_record_hint(screen, Scroll_Dir::Up, top, bottom, amount);
}

// The mirror of screen_scroll_up: blank rows enter at top, and the rows at the bottom end are
// dropped with their marks.
void screen_scroll_down(Fast_Screen* screen, int64_t lines, int64_t top, int64_t bottom) {
    if (!screen_has_arrays(screen) || lines <= 0) return;
    top = std::max<int64_t>(top, 0);
    bottom = std::min(bottom, screen->rows);
    if (top >= bottom) return;
    int64_t h = bottom - top;
    int64_t amount = std::min(lines, h);
    if (lines < h) {
        screen_rotate_region(screen, lines, top, bottom, false);
    } else {
        for (int64_t r = top; r < bottom; r++) screen_blank_row(screen, r);
    }
    screen_mark_rows_dirty(screen, top, h);
    screen_record_hint(screen, Scroll_Dir::Down, top, bottom, amount);
}

// Repairs a wide character cut at the boundary just left of col. Either its first half stands
// alone at col - 1 or its second half at col, and that cell becomes a space in the colours and
// attributes of blank. col may equal the width, which covers a character cut by the right edge.
void screen_mend_wide_seam_cells(Fast_Screen* s, int64_t row, int64_t col, const Fast_Cell& blank) {
    if (!screen_has_arrays(s) || row < 0 || row >= s->rows) return;
    const Fast_Cell* r = screen_row_read(s, row);
    if (!screen_wide_seam_broken(r, s->cols, col)) return;
    const bool lead_before = col > 0 && col <= s->cols && r[col - 1].width == 2;
    int64_t lone = lead_before ? col - 1 : col;
    Fast_Cell& cell = screen_row(s, row, lone + 1)[lone];
    // Has to precede the assignment below, which erases the index.
    if (cell.combining) combining_pool_unref(&s->combining_pool, cell.combining);
    cell = Fast_Cell{0x20, 0, blank.fg, blank.bg, blank.attrs, 1};
    screen_row_protect_dec(s, row, lone + 1)[lone] = 0;
    screen_row_protect_iso(s, row, lone + 1)[lone] = 0;
    screen_mark_row_dirty(s, row);
}

void screen_resize(Fast_Screen* screen, int64_t new_rows, int64_t new_cols, Fast_Allocator allocator) {
    if (!screen) return;
    // A screen without cells is let through even at the same size, so the allocation can be tried
    // again.
    if (new_rows == screen->rows && new_cols == screen->cols && screen->cells) return;
    // old takes over the array pointers, while the combining pool in use remains the one in
    // screen. Copied cells therefore keep valid indices and need no new references.
    Fast_Screen old = *screen;
    screen->allocator = allocator;
    screen->cells = nullptr;
    screen->line_wrapped = nullptr;
    screen->protect_dec = nullptr;
    screen->protect_iso = nullptr;
    screen->dirty_rows = nullptr;
    screen->row_slot = nullptr;
    screen->slot_used = nullptr;
    if (screen_alloc_arrays(screen, new_rows, new_cols) && screen_has_arrays(&old)) {
        int64_t keep_rows = std::min(old.rows, screen->rows);
        int64_t keep_cols = std::min(old.cols, screen->cols);
        for (int64_t r = 0; r < keep_rows; r++) {
            screen_set_row_wrapped(screen, r, screen_row_wrapped(&old, r));
            int64_t used = std::min(screen_row_used(&old, r), keep_cols);
            if (used <= 0) continue;
            // Rows are read through the old map and written to fresh slots, so any rotation left
            // by scrolling is undone here.
            std::memcpy(screen_row(screen, r, used), screen_row_read(&old, r), size_t(used) * sizeof(Fast_Cell));
            std::memcpy(screen_row_protect_dec(screen, r, used), screen_row_protect_dec_read(&old, r), size_t(used));
            std::memcpy(screen_row_protect_iso(screen, r, used), screen_row_protect_iso_read(&old, r), size_t(used));
            // Narrowing can cut a wide character at the new right edge.
            if (keep_cols < old.cols) screen_mend_wide_seam(screen, r, keep_cols, FAST_BLANK_CELL);
        }
    }
    // Cells cut off by the new size, or all of them when the new arrays could
    // not be had, are gone.
    if (screen_has_arrays(&old) && combining_pool_in_use(&screen->combining_pool)) {
        int64_t keep_rows = screen_has_arrays(screen) ? std::min(old.rows, screen->rows) : 0;
        int64_t keep_cols = screen_has_arrays(screen) ? std::min(old.cols, screen->cols) : 0;
        for (int64_t r = 0; r < old.rows; r++) {
            // From 24 x 80 to 20 x 60, rows 0 to 19 release columns 60 to 79 and rows 20 to 23
            // release all 80. With no new arrays both keep counts are 0, and each old cell is
            // released.
            int64_t from = r < keep_rows ? keep_cols : 0;
            combining_pool_release_cells(&screen->combining_pool, screen_row_read(&old, r) + from, old.cols - from);
        }
    }
    // Comes after the release loop, which still reads the old cells. old also holds the previous
    // allocator, which may differ from the one just passed in.
    screen_free_arrays(&old);
    screen_mark_all_dirty(screen);
    // A pending hint names rows of the old layout; with the whole screen dirty it is not needed.
    screen->scroll_hint = Scroll_Hint{};
}
