/*
 * Turns rows of cells into runs ready for drawing and keeps one such record per screen row. A
 * rebuild hashes the cells, then derives text runs, column offsets and background runs from them.
 * When the screen has scrolled, screen_cache_apply_scroll must run before screen_cache_update_row:
 * it moves records to their new rows and clears the dirty bits of those that still match, so the
 * update rebuilds only what is left. In the other order, freshly built records would be shifted
 * away from their rows.
 */
#include "fast_row_cache.h"

#include <algorithm>
#include <new>

void row_cache_init(Row_Cache* rc, Fast_Allocator allocator) {
    rc->text_runs.clear();
    rc->text_bytes.clear();
    rc->col_bytes.clear();
    rc->bg_runs.clear();
    rc->allocator = allocator;
    cell_style_palette_init(&rc->style_palette, allocator);
    rc->row_hash = 0;
    rc->dirty_start = rc->dirty_end = -1;
    rc->valid = false;
}

void row_cache_destroy(Row_Cache* rc) {
    if (!rc) return;
    // Swapping with an empty temporary gives the storage back; clear() would keep the capacity.
    std::vector<Text_Run>().swap(rc->text_runs);
    std::vector<uint8_t>().swap(rc->text_bytes);
    std::vector<uint32_t>().swap(rc->col_bytes);
    std::vector<BG_Run>().swap(rc->bg_runs);
    cell_style_palette_destroy(&rc->style_palette);
    rc->row_hash = 0;
    rc->dirty_start = rc->dirty_end = 0;
    rc->valid = false;
}

// Row_Cache holds containers, so the array is built with placement new and
// torn down with explicit destructor calls around the terminal's allocator.
static Row_Cache* row_cache_array_new(Fast_Allocator a, int64_t n) {
    if (n <= 0) return nullptr;
    Row_Cache* arr = fast_alloc_array<Row_Cache>(a, size_t(n));
    if (!arr) return nullptr;
    // The empty parentheses zero the plain fields, so valid starts false and row_hash starts 0
    // before row_cache_init runs.
    for (int64_t i = 0; i < n; i++) new (&arr[i]) Row_Cache();
    return arr;
}

static void row_cache_array_delete(Fast_Allocator a, Row_Cache* arr, int64_t n) {
    if (!arr) return;
    // n must be the count the array was built with, since a destructor runs for exactly that many
    // records.
    for (int64_t i = 0; i < n; i++) arr[i].~Row_Cache();
    fast_free(a, arr);
}

void screen_cache_init(Screen_Cache* cache, int64_t rows, int64_t cols, Fast_Allocator allocator) {
    cache->allocator = allocator;
    cache->row_caches = row_cache_array_new(allocator, rows);
    // rows stays equal to the number of constructed records; after a failed allocation it is 0,
    // and the loops over the cache do nothing.
    cache->rows = cache->row_caches ? rows : 0;
    cache->cols = cols;
    for (int64_t i = 0; i < cache->rows; i++) row_cache_init(&cache->row_caches[i], allocator);
    cache->scroll_scratch.clear();
}

void screen_cache_destroy(Screen_Cache* cache) {
    if (!cache) return;
    for (int64_t i = 0; i < cache->rows; i++) row_cache_destroy(&cache->row_caches[i]);
    row_cache_array_delete(cache->allocator, cache->row_caches, cache->rows);
    cache->row_caches = nullptr;
    std::vector<Row_Cache>().swap(cache->scroll_scratch);
    cache->rows = cache->cols = 0;
}

// Carries over the records both sizes share and marks the lot invalid, so their storage is reused
// but their content is rebuilt. Going from 24 to 30 rows moves 24 records and initializes 6; going
// from 24 to 10 moves 10 and destroys 14. If the new array cannot be had, the old records are
// released as well and the cache is left with no rows.
void screen_cache_resize(Screen_Cache* cache, int64_t new_rows, int64_t new_cols) {
    if (!cache) return;
    if (new_rows == cache->rows && new_cols == cache->cols) return;
    if (new_rows != cache->rows) {
        Row_Cache* arr = row_cache_array_new(cache->allocator, new_rows);
        int64_t keep = arr ? (new_rows < cache->rows ? new_rows : cache->rows) : 0;
        for (int64_t i = keep; i < cache->rows; i++) row_cache_destroy(&cache->row_caches[i]);
        for (int64_t i = 0; i < keep; i++) arr[i] = std::move(cache->row_caches[i]);
        for (int64_t i = keep; i < (arr ? new_rows : 0); i++) row_cache_init(&arr[i], cache->allocator);
        row_cache_array_delete(cache->allocator, cache->row_caches, cache->rows);
        cache->row_caches = arr;
        // Zero here keeps rows in step with the null array, and lets a later call with the wanted
        // size get past the equality test and try again.
        new_rows = arr ? new_rows : 0;
    }
    cache->rows = new_rows;
    cache->cols = new_cols;
    // Needed even when only the width changed, because runs and column offsets were built for the
    // old column count.
    for (int64_t i = 0; i < cache->rows; i++) cache->row_caches[i].valid = false;
    cache->scroll_scratch.clear();
}

// ---- Row runs ----------------------------------------------------------------

int row_cache_append_utf8(std::vector<uint8_t>* out, uint32_t cp) {
    // Replacing first lets the length tests below see the substitute, which then takes the
    // three-byte branch.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out->push_back(uint8_t(cp));
        return 1;
    }
    if (cp < 0x800) {
        out->push_back(uint8_t(0xC0 | (cp >> 6)));
        out->push_back(uint8_t(0x80 | (cp & 0x3F)));
        return 2;
    }
    // U+20AC, for example, splits into 0x2, 0x02 and 0x2C and comes out as E2 82 AC.
    if (cp < 0x10000) {
        out->push_back(uint8_t(0xE0 | (cp >> 12)));
        out->push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(uint8_t(0x80 | (cp & 0x3F)));
        return 3;
    }
    out->push_back(uint8_t(0xF0 | (cp >> 18)));
    out->push_back(uint8_t(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(uint8_t(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(uint8_t(0x80 | (cp & 0x3F)));
    return 4;
}

// A style the palette does not take falls back to id 0, so the text still gets a run and the
// invalid marker stays out of Text_Run.
static uint16_t intern_or_default(Cell_Style_Palette* palette, const Fast_Cell& c) {
    uint16_t id = cell_style_palette_intern(palette, c.fg, c.bg, c.attrs, c.ext_attrs, c.underline);
    return id == CELL_STYLE_INVALID ? 0 : id;
}

// Codepoint, width and combining marks are left out, so different characters that look alike in
// style share a run.
static bool same_style(const Fast_Cell& a, const Fast_Cell& b) {
    return a.fg == b.fg && a.bg == b.bg && a.attrs == b.attrs && a.ext_attrs == b.ext_attrs &&
           a.underline == b.underline;
}

// The most bytes one cell adds: a character and its marks, 4 bytes each
// at most.
constexpr size_t CELL_MAX_BYTES = 4 + COMBINING_MAX * 4;

// Walks the cells once with one run open, starting at run_col and run_byte, and closes it when the
// style changes or the byte count nears its limit. Only col_bytes is cleared here; text_runs and
// text_bytes are appended to, so the caller empties them first. For "A", a wide character of three
// bytes, its continuation and "b" in one style, col_bytes becomes 0, 1, 4, 4, 5 and a single run
// covers 4 columns and 5 bytes.
void row_cache_build_text_runs(Row_Cache* rc, const Fast_Cell* cells, int64_t count, const Combining_Pool* pool) {
    rc->col_bytes.clear();
    if (count <= 0 || !cells) return;
    count = count < ROW_CACHE_MAX_SPAN ? count : ROW_CACHE_MAX_SPAN;
    Fast_Cell style = cells[0];
    uint16_t style_id = intern_or_default(&rc->style_palette, style);
    int64_t run_col = 0;
    size_t run_byte = rc->text_bytes.size();
    auto flush = [&](int64_t end_col) {
        size_t len = rc->text_bytes.size() - run_byte;
        if (end_col > run_col)
            rc->text_runs.push_back({uint16_t(run_col), uint16_t(end_col - run_col), uint32_t(run_byte),
                                     uint16_t(len), style_id});
    };
    rc->col_bytes.reserve(size_t(count) + 1);
    for (int64_t k = 0; k < count; k++) {
        const Fast_Cell& c = cells[k];
        // A continuation column stays in the open run whatever its own style, so a wide character
        // is not split between two runs. Its offset equals the next column's, which makes its text
        // empty.
        if (c.width == 0) {
            rc->col_bytes.push_back(uint32_t(rc->text_bytes.size()));
            continue;
        }
        bool restyle = !same_style(c, style);
        // A run's byte count is 16 bits wide: a longer run is cut here, in
        // the same style, rather than let the count wrap.
        bool full = rc->text_bytes.size() - run_byte + CELL_MAX_BYTES > size_t(ROW_CACHE_MAX_SPAN);
        if (restyle || full) {
            // flush reads run_col and run_byte by reference, so it has to run before they move on
            // to the new run. The style id must also still be the old one.
            flush(k);
            if (restyle) {
                style = c;
                style_id = intern_or_default(&rc->style_palette, c);
            }
            run_col = k;
            run_byte = rc->text_bytes.size();
        }
        rc->col_bytes.push_back(uint32_t(rc->text_bytes.size()));
        // A cell without a character still needs a byte to fill its column, hence the space below
        // for width 1; other widths without a codepoint add nothing.
        if (c.codepoint != 0) row_cache_append_utf8(&rc->text_bytes, c.codepoint);
        else if (c.width == 1) rc->text_bytes.push_back(' ');
        // Index 0 means no marks, and an index past the end of the pool is ignored rather than
        // read.
        if (c.combining && c.codepoint != 0 && pool && c.combining < pool->entries.size()) {
            const Combining_Entry& e = pool->entries[c.combining];
            for (uint8_t m = 0; m < e.count && m < COMBINING_MAX; m++) row_cache_append_utf8(&rc->text_bytes, e.codepoints[m]);
        }
    }
    rc->col_bytes.push_back(uint32_t(rc->text_bytes.size()));
    // The last run is emitted only if it added bytes.
    if (rc->text_bytes.size() > run_byte) flush(count);
}

// Appends one run per stretch of equal, nonzero background; colour 0 gets none. Backgrounds 0, 5,
// 5, 7 give column 1 span 2 in 5, then column 3 span 1 in 7.
void row_cache_build_bg_runs(Row_Cache* rc, const Fast_Cell* cells, int64_t count) {
    if (count <= 0 || !cells) return;
    count = count < ROW_CACHE_MAX_SPAN ? count : ROW_CACHE_MAX_SPAN;
    int64_t open = -1;
    Packed_Color bg = 0;
    // The extra step at k == count reads as colour 0 and so closes a run that reaches the right
    // edge.
    for (int64_t k = 0; k <= count; k++) {
        Packed_Color b = k < count ? cells[k].bg : 0;
        if (open >= 0 && b != bg) {
            rc->bg_runs.push_back({uint16_t(open), uint16_t(k - open), bg, 0});
            open = -1;
        }
        // Tested after the close above, so two colours side by side end one run and start the next
        // in the same step.
        if (b != 0 && open < 0) {
            open = k;
            bg = b;
        }
    }
}

// Must cover whatever affects how a cell is drawn: clear_dirty_if_current trusts an equal hash to
// mean that the cached runs still fit.
static uint64_t row_cells_hash(const Fast_Cell* cells, int64_t count) {
    if (count <= 0 || !cells) return 0;
    uint64_t h = 0xcbf29ce484222325ull;
    for (int64_t k = 0; k < count; k++) {
        const Fast_Cell& c = cells[k];
        const uint64_t words[3] = {uint64_t(c.codepoint) | (uint64_t(c.combining) << 32) | (uint64_t(c.attrs) << 48) |
                                       (uint64_t(c.width) << 56),
                                   c.fg | (uint64_t(c.ext_attrs) << 32) | (uint64_t(c.underline) << 40), c.bg};
        for (uint64_t w : words) {
            h ^= w;
            h *= 0x100000001b3ull;
            // Multiplying carries differences only upwards, so the high bits are folded back down
            // to reach the low ones too.
            h ^= h >> 29;
        }
    }
    return h;
}

void row_cache_reset(Row_Cache* rc) {
    rc->text_runs.clear();
    rc->text_bytes.clear();
    rc->col_bytes.clear();
    rc->bg_runs.clear();
    cell_style_palette_reset(&rc->style_palette);
    rc->row_hash = 0;
    rc->dirty_start = rc->dirty_end = -1;
    rc->valid = false;
}

void row_cache_build_from_cells(Row_Cache* rc, const Fast_Cell* cells, int64_t count, const Combining_Pool* pool) {
    rc->text_runs.clear();
    rc->text_bytes.clear();
    rc->bg_runs.clear();
    // The reset has to precede the text runs, whose style ids index this row's palette. col_bytes
    // is not cleared above because row_cache_build_text_runs does that itself, even for an empty
    // row.
    cell_style_palette_reset(&rc->style_palette);
    rc->row_hash = row_cells_hash(cells, count);
    row_cache_build_text_runs(rc, cells, count, pool);
    row_cache_build_bg_runs(rc, cells, count);
    rc->dirty_start = rc->dirty_end = -1;
    rc->valid = true;
}

// ---- Screen cache updates ------------------------------------------------------

void screen_clear_row_dirty(Fast_Screen* screen, int64_t row) {
    if (!screen || !screen->dirty_rows || row < 0 || row >= screen->rows) return;
    // Row 70 is bit 6 of word 1.
    screen->dirty_rows[row >> 6] &= ~(uint64_t(1) << (row & 63));
}

// The dirty bit stays set, as the screen is const here; until the caller uses
// screen_clear_row_dirty, each further call rebuilds the row.
bool screen_cache_update_row(Screen_Cache* cache, const Fast_Screen* screen, int64_t row) {
    if (!cache || !screen || row < 0 || row >= cache->rows || row >= screen->rows) return false;
    Row_Cache* rc = &cache->row_caches[row];
    if (!screen_row_dirty(screen, row) && rc->valid) return false;
    const Fast_Cell* cells = screen_row_read(screen, row);
    // A row that cannot be read is built from no cells: it has no runs, hash 0, and still counts
    // as valid.
    row_cache_build_from_cells(rc, cells, cells ? screen->cols : 0, &screen->combining_pool);
    return true;
}

// A moved row's dirty bit may also stand for a write made before or after
// the scroll (the hint does not tell which), so it is cleared only when the
// moved cache still describes the row's cells.
static void clear_dirty_if_current(const Row_Cache* rc, Fast_Screen* screen, int64_t row) {
    if (!rc->valid) return;
    const Fast_Cell* cells = screen_row_read(screen, row);
    if (rc->row_hash == row_cells_hash(cells, cells ? screen->cols : 0)) screen_clear_row_dirty(screen, row);
}

bool screen_cache_apply_scroll(Screen_Cache* cache, Fast_Screen* screen, Scroll_Hint* out) {
    *out = Scroll_Hint{};
    if (!cache || !screen || !screen->scroll_hint.pending) return false;
    *out = screen->scroll_hint;
    // The hint is consumed before it is judged, so a conflicting or empty one is not met again on
    // the next call.
    screen->scroll_hint = Scroll_Hint{};
    if (out->conflict) return false;
    int64_t top = out->top > 0 ? out->top : 0;
    // The cache and the screen may differ in height, so the region is cut to the smaller.
    int64_t end = std::min({cache->rows, screen->rows, out->bottom});
    int64_t lines = out->lines;
    if (top >= end || lines <= 0) return false;
    Row_Cache* rows = cache->row_caches;
    // Nothing in the region survives such a scroll, so there is no record worth moving.
    if (lines >= end - top) {
        for (int64_t r = top; r < end; r++) row_cache_reset(&rows[r]);
    } else if (out->dir == Scroll_Dir::Up) {
        // Whole records move; the set-aside ones keep their storage.
        for (int64_t r = top; r < top + lines; r++) cache->scroll_scratch.push_back(std::move(rows[r]));
        // With rows 0 to 4 and 2 lines, records 2, 3, 4 land on 0, 1, 2, and the two set aside
        // return as 3 and 4. Ascending order reads each source before it is overwritten.
        for (int64_t r = top; r < end - lines; r++) rows[r] = std::move(rows[r + lines]);
        for (int64_t i = 0; i < lines; i++) {
            rows[end - lines + i] = std::move(cache->scroll_scratch[size_t(i)]);
            // The recycled record still describes the row that left, so it is emptied and marked
            // invalid.
            row_cache_reset(&rows[end - lines + i]);
        }
        for (int64_t r = top; r < end - lines; r++) clear_dirty_if_current(&rows[r], screen, r);
    } else {
        for (int64_t r = end - lines; r < end; r++) cache->scroll_scratch.push_back(std::move(rows[r]));
        // Descending here for the same reason: rows[r - lines] must be read before the loop
        // reaches and replaces it.
        for (int64_t r = end - 1; r >= top + lines; r--) rows[r] = std::move(rows[r - lines]);
        for (int64_t i = 0; i < lines; i++) {
            rows[top + i] = std::move(cache->scroll_scratch[size_t(i)]);
            row_cache_reset(&rows[top + i]);
        }
        for (int64_t r = top + lines; r < end; r++) clear_dirty_if_current(&rows[r], screen, r);
    }
    // Both branches index the scratch from 0, so it has to be empty when the next scroll begins.
    cache->scroll_scratch.clear();
    out->conflict = false;
    return true;
}
