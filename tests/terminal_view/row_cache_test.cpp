// Row runs of the terminal's row cache and the move of cached rows on a
// scroll, against screens built cell by cell.
#include "fast_row_cache.h"
#include "fast_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The second member is left at 0 here; tests that need a combining mark, an underline colour or
// extended attributes set them on the returned cell.
Fast_Cell cell(uint32_t cp, Packed_Color fg = PACKED_DEFAULT_FG, Packed_Color bg = 0, uint8_t attrs = 0,
               uint8_t width = 1) {
    return {cp, 0, fg, bg, attrs, width};
}

// A run's byte_offset counts from the start of the row's shared text_bytes, not from the previous
// run. The result is a copy, so it stays usable after the cache is rebuilt.
std::string bytes_of(const Row_Cache& rc, const Text_Run& r) {
    return std::string(rc.text_bytes.begin() + r.byte_offset, rc.text_bytes.begin() + r.byte_offset + r.byte_len);
}

// Ties the cache's init and destroy to a scope, so a failed ASSERT, which returns from the test
// early, still frees it.
struct Row_Fixture {
    Row_Cache rc;
    Row_Fixture() { row_cache_init(&rc, fast_allocator_default()); }
    ~Row_Fixture() { row_cache_destroy(&rc); }
};

}  // namespace

TEST(RowRuns, RunsFollowStylesWidthsAndBackgrounds) {
    const Packed_Color red = packed_color_base(1), blue = packed_color_base(4);
    struct Case {
        const char* what;
        std::vector<Fast_Cell> cells;
        std::vector<Text_Run> runs;
        std::vector<std::string> texts;
        std::vector<BG_Run> bgs;
    };
    // Style 0 stands for the default style even in a row without a default cell: the red letter
    // gets 1, and red on blue 2. A style seen before takes its old id again, as the last
    // background run shows. The wide character's run spans 3 columns but 4 bytes: 3 for U+4E2D,
    // none for its continuation, 1 for 'x'. Invalid code points become U+FFFD at 3 bytes each,
    // hence 6 bytes over 2 columns.
    const std::vector<Case> cases = {
        {"blank row", std::vector<Fast_Cell>(80, FAST_BLANK_CELL), {{0, 80, 0, 80, 0}}, {std::string(80, ' ')}, {}},
        {"red letter, then red on blue",
         {cell('a', red), cell('b', red, blue)},
         {{0, 1, 0, 1, 1}, {1, 1, 1, 1, 2}},
         {"a", "b"},
         {{1, 1, blue, 0}}},
        {"wide character and its continuation",
         {cell(0x4E2D, PACKED_DEFAULT_FG, 0, 0, 2), cell(0, PACKED_DEFAULT_FG, 0, 0, 0), cell('x')},
         {{0, 3, 0, 4, 0}},
         {"\xE4\xB8\xAD" "x"},
         {}},
        {"surrogate and out-of-range code points", {cell(0xD800), cell(0x110000)}, {{0, 2, 0, 6, 0}},
         {"\xEF\xBF\xBD\xEF\xBF\xBD"}, {}},
        {"background runs split by colour and default",
         {cell('a', PACKED_DEFAULT_FG, blue), cell('b', PACKED_DEFAULT_FG, blue), cell('c', PACKED_DEFAULT_FG, red),
          cell('d'), cell('e', PACKED_DEFAULT_FG, red)},
         {{0, 2, 0, 2, 1}, {2, 1, 2, 1, 2}, {3, 1, 3, 1, 0}, {4, 1, 4, 1, 2}},
         {"ab", "c", "d", "e"},
         {{0, 2, blue, 0}, {2, 1, red, 0}, {4, 1, red, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new cache per case: the expected style ids count from an empty palette.
        Row_Fixture f;
        row_cache_build_from_cells(&f.rc, c.cells.data(), int64_t(c.cells.size()));
        EXPECT_TRUE(f.rc.valid);
        ASSERT_EQ(f.rc.text_runs.size(), c.runs.size());
        for (size_t i = 0; i < c.runs.size(); ++i) {
            const Text_Run& got = f.rc.text_runs[i];
            const Text_Run& want = c.runs[i];
            EXPECT_EQ(got.start_col, want.start_col) << i;
            EXPECT_EQ(got.col_span, want.col_span) << i;
            EXPECT_EQ(got.byte_offset, want.byte_offset) << i;
            EXPECT_EQ(got.byte_len, want.byte_len) << i;
            EXPECT_EQ(got.style_id, want.style_id) << i;
            EXPECT_EQ(bytes_of(f.rc, got), c.texts[i]) << i;
        }
        // Cells with the default background produce no run, so the blank row expects an empty
        // list. The size check also guards the indexing below.
        ASSERT_EQ(f.rc.bg_runs.size(), c.bgs.size());
        for (size_t i = 0; i < c.bgs.size(); ++i) {
            EXPECT_EQ(f.rc.bg_runs[i].start_col, c.bgs[i].start_col);
            EXPECT_EQ(f.rc.bg_runs[i].col_span, c.bgs[i].col_span);
            EXPECT_EQ(f.rc.bg_runs[i].bg, c.bgs[i].bg);
        }
    }
}

// The view places every character at its own column from the column index,
// and draws combining marks over their base: both come with the text.
TEST(RowRuns, CombiningMarksFollowTheirBaseAndColumnsIndexTheText) {
    Combining_Pool pool;
    combining_pool_init(&pool, fast_allocator_default());
    const uint32_t acute[] = {0x301}, two[] = {0x323, 0x302};
    std::vector<Fast_Cell> cells = {cell('e'), cell(0x4E2D, PACKED_DEFAULT_FG, 0, 0, 2),
                                    cell(0, PACKED_DEFAULT_FG, 0, 0, 0), cell('a'), cell(0)};
    cells[0].combining = combining_pool_alloc(&pool, acute, 1);
    cells[3].combining = combining_pool_alloc(&pool, two, 2);
    Row_Fixture f;
    row_cache_build_from_cells(&f.rc, cells.data(), int64_t(cells.size()), &pool);
    ASSERT_EQ(f.rc.text_runs.size(), 1u);
    EXPECT_EQ(bytes_of(f.rc, f.rc.text_runs[0]), "e\xCC\x81" "\xE4\xB8\xAD" "a\xCC\xA3\xCC\x82" " ");
    // One entry per column plus the end of the text. 'e' and its accent take 1 + 2 bytes, so
    // column 1 starts at 3; the wide character takes 3, so its continuation and 'a' both start at
    // 6; 'a' with two marks takes 1 + 4, giving 11; the zero code point is written as a space and
    // ends at 12.
    EXPECT_EQ(f.rc.col_bytes, (std::vector<uint32_t>{0, 3, 6, 6, 11, 12}));
    // Without the pool (a scrollback line) the marks are left out.
    row_cache_build_from_cells(&f.rc, cells.data(), int64_t(cells.size()));
    // Rebuilding the same cache replaces its earlier text and runs instead of appending to them.
    EXPECT_EQ(bytes_of(f.rc, f.rc.text_runs[0]), "e\xE4\xB8\xAD" "a ");
    combining_pool_destroy(&pool);
}

// Concealment and the underline colour are part of a run's style.
TEST(RowRuns, ConcealmentAndUnderlineColourSplitRuns) {
    std::vector<Fast_Cell> cells = {cell('a', PACKED_DEFAULT_FG, 0, Attr_Underline), cell('b', PACKED_DEFAULT_FG, 0, Attr_Underline),
                                    cell('c', PACKED_DEFAULT_FG, 0, Attr_Underline), cell('d')};
    cells[1].underline = 2;
    cells[3].ext_attrs = Ext_Invisible;
    Row_Fixture f;
    row_cache_build_from_cells(&f.rc, cells.data(), int64_t(cells.size()));
    ASSERT_EQ(f.rc.text_runs.size(), 4u);
    const std::vector<Cell_Style>& styles = f.rc.style_palette.entries;
    EXPECT_EQ(styles[f.rc.text_runs[0].style_id].underline, 0);
    EXPECT_EQ(styles[f.rc.text_runs[1].style_id].underline, 2);
    // 'c' returns to the style of 'a' and must find the same palette entry, not add a second one.
    EXPECT_EQ(f.rc.text_runs[2].style_id, f.rc.text_runs[0].style_id);
    EXPECT_EQ(styles[f.rc.text_runs[3].style_id].ext_attrs, Ext_Invisible);
}

// Run fields are 16 bits wide: a row whose text needs more bytes is cut
// into several runs that still cover every column once, never wrapped.
TEST(RowRuns, RowsPastSixteenBitsAreCutNotWrapped) {
    Row_Fixture f;
    // 30000 columns fit in 16 bits, but their 120000 bytes exceed 65535, so it is the text that
    // forces the cut. Width stays 1, which makes every column exactly 4 bytes.
    std::vector<Fast_Cell> cells(30000, cell(0x1F600, PACKED_DEFAULT_FG, packed_color_base(2)));  // 4 bytes each
    row_cache_build_from_cells(&f.rc, cells.data(), int64_t(cells.size()));
    ASSERT_GE(f.rc.text_runs.size(), 2u);
    int64_t col = 0;
    uint64_t bytes = 0;
    for (const Text_Run& r : f.rc.text_runs) {
        // Each run must begin where the previous one ended, which rules out both gaps and
        // overlaps.
        EXPECT_EQ(r.start_col, col);
        EXPECT_EQ(r.byte_len, 4u * r.col_span);
        col += r.col_span;
        bytes += r.byte_len;
    }
    EXPECT_EQ(col, 30000);
    EXPECT_EQ(bytes, 120000u);
    // Background runs carry no text bytes, so the cut in the text must not split them.
    ASSERT_EQ(f.rc.bg_runs.size(), 1u);
    EXPECT_EQ(f.rc.bg_runs[0].col_span, 30000);
}

namespace {

// A screen whose row r starts with the letter 'A' + r % 26, with every cache built and every dirty
// bit clear. The first letter of a cache then tells which row it was built from.
struct Screen_Fixture {
    Fast_Terminal* t;
    explicit Screen_Fixture(int64_t rows = 24, int64_t cols = 10) {
        Fast_Terminal_Error e;
        t = fast_terminal_create_detached(rows, cols, fast_allocator_default(), &e);
        for (int64_t r = 0; r < rows; ++r) write(r, char('A' + r % 26));
        sync_all();
    }
    ~Screen_Fixture() { fast_terminal_destroy(t); }
    void write(int64_t r, char c) {
        // The cast to uint8_t keeps a negative char from widening into a huge code point. The cell
        // is written directly, so the row has to be marked dirty by hand.
        screen_row(&t->screen, r)[0] = cell(uint8_t(c));
        screen_mark_row_dirty(&t->screen, r);
    }
    void sync_all() {
        for (int64_t r = 0; r < t->screen.rows; ++r) {
            // The cache is brought up to date before the bit is cleared, so a clear bit means that
            // the cache matches the row.
            screen_cache_update_row(&t->cache, &t->screen, r);
            screen_clear_row_dirty(&t->screen, r);
        }
    }
    // Does not look at `valid`, which tests check separately. It reads one byte, so it suits only
    // single-byte characters in column 0.
    char cached(int64_t r) { return char(t->cache.row_caches[r].text_bytes.empty() ? 0 : t->cache.row_caches[r].text_bytes[0]); }
};

}  // namespace

TEST(RowCacheScroll, UpScrollMovesCachesAndLeavesOnlyTheNewRowToBuild) {
    Screen_Fixture s;
    // The arguments are the line count, the first row and the row past the last.
    screen_scroll_up(&s.t->screen, 1, 0, 24);
    Scroll_Hint hint;
    ASSERT_TRUE(screen_cache_apply_scroll(&s.t->cache, &s.t->screen, &hint));
    // Applying the hint uses it up, so the same scroll cannot move the caches twice.
    EXPECT_FALSE(s.t->screen.scroll_hint.pending);
    for (int64_t r = 0; r < 23; ++r) {
        // Row 0 now holds 'B', and its clear dirty bit means the moved cache needs no rebuild.
        EXPECT_EQ(s.cached(r), char('A' + (r + 1) % 26)) << r;
        EXPECT_FALSE(screen_row_dirty(&s.t->screen, r)) << r;
    }
    // No row scrolled into the last one, so it has no cache to inherit; the update below builds it
    // from blank cells.
    EXPECT_FALSE(s.t->cache.row_caches[23].valid);
    EXPECT_TRUE(screen_cache_update_row(&s.t->cache, &s.t->screen, 23));
    EXPECT_EQ(s.cached(23), ' ');
}

TEST(RowCacheScroll, DownScrollOfARegionAndWholeRegionScrolls) {
    Screen_Fixture s;
    screen_scroll_down(&s.t->screen, 2, 5, 10);
    Scroll_Hint hint;
    ASSERT_TRUE(screen_cache_apply_scroll(&s.t->cache, &s.t->screen, &hint));
    EXPECT_FALSE(s.t->cache.row_caches[5].valid);
    EXPECT_FALSE(s.t->cache.row_caches[6].valid);
    // Row 7 takes over row 5's 'F'. Rows 4 and 10 lie just outside the region and must keep their
    // letters.
    for (int64_t r = 7; r < 10; ++r) EXPECT_EQ(s.cached(r), char('A' + r - 2)) << r;
    EXPECT_EQ(s.cached(4), 'E');
    EXPECT_EQ(s.cached(10), 'K');

    // Nine lines in a three-row region: no row has a source inside it, so all three caches are
    // invalidated, yet the scroll still counts as applied.
    screen_scroll_up(&s.t->screen, 9, 0, 3);
    ASSERT_TRUE(screen_cache_apply_scroll(&s.t->cache, &s.t->screen, &hint));
    for (int64_t r = 0; r < 3; ++r) EXPECT_FALSE(s.t->cache.row_caches[r].valid) << r;
    // A conflicting pair of scrolls moves nothing: the dirty bits decide.
    screen_scroll_up(&s.t->screen, 1, 0, 24);
    // Both scrolls are made before the hint is applied, so a single hint would have to describe
    // two different moves.
    screen_scroll_down(&s.t->screen, 1, 0, 12);
    EXPECT_FALSE(screen_cache_apply_scroll(&s.t->cache, &s.t->screen, &hint));
    EXPECT_TRUE(hint.conflict);
}

// A row written before or after the scroll keeps its dirty bit even though
// its cache moved: the hint alone cannot tell the write from the move.
TEST(RowCacheScroll, WritesAroundAScrollAreNotLost) {
    Screen_Fixture s;
    s.write(23, 'x');          // before: ends up on row 22
    screen_scroll_up(&s.t->screen, 1, 0, 24);
    s.write(5, 'y');           // after
    Scroll_Hint hint;
    ASSERT_TRUE(screen_cache_apply_scroll(&s.t->cache, &s.t->screen, &hint));
    // The cache moved to row 22 was built before the write and still holds 'X'; only the dirty
    // bit, which moved along with the row, gets it rebuilt.
    EXPECT_TRUE(screen_row_dirty(&s.t->screen, 22));
    EXPECT_TRUE(screen_row_dirty(&s.t->screen, 5));
    // The write came after the scroll, so its bit stays on row 5 and the neighbouring row remains
    // clean.
    EXPECT_FALSE(screen_row_dirty(&s.t->screen, 6));
    s.sync_all();
    EXPECT_EQ(s.cached(22), 'x');
    EXPECT_EQ(s.cached(5), 'y');
}
