// Screen storage: scroll hints, resize, dirty bits, combining pool, style
// palette, colour resolution and the row cache's resize.
#include <gtest/gtest.h>

#include "fast_row_cache.h"
#include "fast_screen.h"

#include <algorithm>
#include <random>
#include <vector>

namespace {

// The fixture owns one Fast_Screen from construction to destruction, so screens in these tests are
// released even when an assertion returns early. Writes go through screen_row and reads through
// screen_row_read, both taking logical rows, so a test sees where a row ended up after a scroll or
// resize. The tests call the storage functions directly, then check cell contents together with
// the bookkeeping kept beside them, such as dirty bits and the scroll hint. The combining pool,
// style palette and row cache have no fixture: each test pairs init with destroy by hand.
struct Screen {
    Fast_Screen s{};
    Screen(int64_t r, int64_t c) { screen_init(&s, r, c, fast_allocator_default()); }
    ~Screen() { screen_destroy(&s); }
    void put(int64_t r, int64_t c, uint32_t cp) { screen_row(&s, r)[c].codepoint = cp; }
    uint32_t at(int64_t r, int64_t c) { return screen_row_read(&s, r)[c].codepoint; }
    Fast_Cell& cell(int64_t r, int64_t c) { return screen_row(&s, r)[c]; }
    // Zeroes only the dirty bitmap; a pending scroll hint survives, which lets a test tell dirty
    // bits set by a later call from earlier ones.
    void clear_dirty() {
        for (int64_t w = 0; w < s.dirty_words; w++) s.dirty_rows[w] = 0;
    }
};

TEST(Screen, ScrollUpMovesRowsBlanksVacatedAndRecordsHint) {
    Screen sc(24, 80);
    for (int r = 0; r < 24; r++) sc.put(r, 0, 'A' + r);
    // The wrap flag has to travel with its row: set on row 7, it is expected on row 5 after the
    // scroll by two.
    screen_set_row_wrapped(&sc.s, 7, true);
    // The bottom bound is exclusive, so the region is rows 5 to 9. Rows 7 to 9 land on 5 to 7,
    // rows 8 and 9 come back blank, and rows 4 and 10 stay put.
    screen_scroll_up(&sc.s, 2, 5, 10);
    EXPECT_EQ(sc.at(4, 0), uint32_t('A' + 4));
    EXPECT_EQ(sc.at(5, 0), uint32_t('A' + 7));
    EXPECT_TRUE(screen_row_wrapped(&sc.s, 5));
    EXPECT_EQ(sc.at(7, 0), uint32_t('A' + 9));
    EXPECT_EQ(sc.at(8, 0), 0u);
    EXPECT_EQ(sc.at(9, 0), 0u);
    EXPECT_EQ(sc.at(10, 0), uint32_t('A' + 10));
    const Scroll_Hint& h = sc.s.scroll_hint;
    EXPECT_TRUE(h.pending);
    EXPECT_FALSE(h.conflict);
    EXPECT_EQ(h.dir, Scroll_Dir::Up);
    EXPECT_EQ(h.top, 5);
    EXPECT_EQ(h.bottom, 10);
    EXPECT_EQ(h.lines, 2);
    // Each row of the region must be repainted, the vacated ones included, while the row just
    // above it stays clean.
    for (int r = 5; r < 10; r++) EXPECT_TRUE(screen_row_dirty(&sc.s, r)) << r;
    EXPECT_FALSE(screen_row_dirty(&sc.s, 4));
}

TEST(Screen, ScrollDownMirrorsScrollUp) {
    Screen sc(10, 4);
    for (int r = 0; r < 10; r++) sc.put(r, 0, 'a' + r);
    // Old rows 2 to 4 ('c' to 'e') move to 5 to 7, rows 2 to 4 turn blank, and old rows 5 to 7 are
    // lost. Row 8 is outside the region and keeps 'i'.
    screen_scroll_down(&sc.s, 3, 2, 8);
    EXPECT_EQ(sc.at(2, 0), 0u);
    EXPECT_EQ(sc.at(4, 0), 0u);
    EXPECT_EQ(sc.at(5, 0), uint32_t('c'));
    EXPECT_EQ(sc.at(7, 0), uint32_t('e'));
    EXPECT_EQ(sc.at(8, 0), uint32_t('i'));
    EXPECT_EQ(sc.s.scroll_hint.dir, Scroll_Dir::Down);
}

TEST(Screen, ScrollHintAmountsMergeAndConflict) {
    {
        Screen sc(24, 80);
        screen_scroll_up(&sc.s, 30, 5, 10);  // more than the region: blanks it, amount = height
        EXPECT_EQ(sc.s.scroll_hint.lines, 5);
    }
    {
        Screen sc(24, 80);
        screen_scroll_up(&sc.s, 1, 0, 24);
        // Same region and direction, so the amounts add up: 1 + 2 gives 3.
        screen_scroll_up(&sc.s, 2, 0, 24);
        EXPECT_TRUE(sc.s.scroll_hint.pending);
        EXPECT_FALSE(sc.s.scroll_hint.conflict);
        EXPECT_EQ(sc.s.scroll_hint.lines, 3);
    }
    {
        Screen sc(24, 80);
        screen_scroll_up(&sc.s, 1, 0, 24);
        // Opposite directions do not cancel out to zero; the hint is flagged as a conflict
        // instead.
        screen_scroll_down(&sc.s, 1, 0, 24);
        EXPECT_TRUE(sc.s.scroll_hint.conflict);
    }
    {
        Screen sc(24, 80);
        screen_scroll_up(&sc.s, 1, 0, 24);
        // The direction matches but the bottom is 23 instead of 24, and a single hint describes
        // just one region.
        screen_scroll_up(&sc.s, 1, 0, 23);
        EXPECT_TRUE(sc.s.scroll_hint.conflict);
    }
}

TEST(Screen, ResizeKeepsTopLeftAndMarksAllDirty) {
    Screen sc(24, 80);
    // Each cell gets a distinct non-zero value that encodes its original row and column, so a
    // later read shows where the cell came from and 0 can only mean blank.
    for (int r = 0; r < 24; r++)
        for (int c = 0; c < 80; c++) sc.put(r, c, 0x100 + r * 80 + c);
    // Shifts the content by one row and leaves a hint pending, so the resize must copy rows in
    // logical order and also drop the hint.
    screen_scroll_up(&sc.s, 1, 0, 24);
    sc.clear_dirty();
    screen_resize(&sc.s, 30, 100, fast_allocator_default());
    EXPECT_EQ(sc.s.rows, 30);
    EXPECT_EQ(sc.s.cols, 100);
    // Row 0 now holds original row 1, so column 79 reads 256 + 80 + 79 = 415. Column 80 is new and
    // blank.
    EXPECT_EQ(sc.at(0, 79), uint32_t(0x100 + 1 * 80 + 79));
    EXPECT_EQ(sc.at(0, 80), 0u);
    EXPECT_EQ(sc.at(25, 0), 0u);
    EXPECT_FALSE(sc.s.scroll_hint.pending);
    for (int r = 0; r < 30; r++) EXPECT_TRUE(screen_row_dirty(&sc.s, r));

    screen_resize(&sc.s, 10, 40, fast_allocator_default());
    // After the scroll, row 9 is original row 10: 256 + 800 + 39 = 1095.
    EXPECT_EQ(sc.at(9, 39), uint32_t(0x100 + 10 * 80 + 39));

    sc.clear_dirty();
    // Resizing to the current size must do nothing, so the cleared dirty bits stay clear.
    screen_resize(&sc.s, 10, 40, fast_allocator_default());
    for (int r = 0; r < 10; r++) EXPECT_FALSE(screen_row_dirty(&sc.s, r));
}

TEST(Screen, NarrowingBlanksAWideCharacterCutAtTheEdge) {
    Screen sc(2, 6);
    // A wide character takes two cells: a lead of width 2 followed by an empty cell of width 0.
    sc.cell(0, 4) = Fast_Cell{0x4E2D, 0, PACKED_DEFAULT_FG, PACKED_DEFAULT_BG, 0, 2};
    sc.cell(0, 5) = Fast_Cell{0, 0, PACKED_DEFAULT_FG, PACKED_DEFAULT_BG, 0, 0};
    sc.cell(1, 2) = Fast_Cell{0x6587, 0, PACKED_DEFAULT_FG, PACKED_DEFAULT_BG, 0, 2};
    sc.cell(1, 3) = Fast_Cell{0, 0, PACKED_DEFAULT_FG, PACKED_DEFAULT_BG, 0, 0};
    // Five columns keep 0 to 4, which would leave the lead at column 4 without its second half. It
    // becomes a space of width 1.
    screen_resize(&sc.s, 2, 5, fast_allocator_default());
    EXPECT_EQ(sc.at(0, 4), 0x20u);
    EXPECT_EQ(sc.cell(0, 4).width, 1);
    EXPECT_EQ(sc.at(1, 2), 0x6587u);  // a pair inside the new width stays
    EXPECT_EQ(sc.cell(1, 2).width, 2);
}

TEST(Screen, MarkAllDirtySetsOnlyExistingRows) {
    // 64 rows fill one bitmap word exactly; 65 rows need a second word in which only bit 0 may be
    // set.
    Screen a(64, 4);
    screen_mark_all_dirty(&a.s);
    EXPECT_EQ(a.s.dirty_rows[0], ~uint64_t(0));
    Screen b(65, 4);
    screen_mark_all_dirty(&b.s);
    EXPECT_EQ(b.s.dirty_rows[0], ~uint64_t(0));
    EXPECT_EQ(b.s.dirty_rows[1], 1u);
}

TEST(Screen, FailedAllocationLeavesAnEmptyScreen) {
    Fast_Allocator failing{[](void*, size_t) -> void* { return nullptr; }, [](void*, void*) {}, nullptr};
    Fast_Screen s{};
    screen_init(&s, 24, 80, failing);
    EXPECT_EQ(s.rows, 0);
    EXPECT_EQ(s.cells, nullptr);
    // Once init has failed, these calls must cope with null cells and zero rows, even when given a
    // region of 24 rows.
    screen_scroll_up(&s, 1, 0, 24);
    screen_clear(&s);
    screen_mark_all_dirty(&s);
    screen_destroy(&s);
}

TEST(CombiningPool, LimitsReplacementAndReuse) {
    Combining_Pool pool;
    combining_pool_init(&pool, fast_allocator_default());
    uint32_t six[6] = {0x301, 0x302, 0x303, 0x304, 0x305, 0x306};
    // More marks than a cell keeps: the first five stay.
    uint16_t over = combining_pool_alloc(&pool, six, 6);
    EXPECT_EQ(combining_pool_get(&pool, over), std::vector<uint32_t>(six, six + 5));
    combining_pool_unref(&pool, over);
    // No marks yields id 0, which is why a real allocation below must differ from 0.
    EXPECT_EQ(combining_pool_alloc(&pool, six, 0), 0);
    // Marks above the first plane are kept as they are.
    uint32_t astral = 0x1E000;
    uint16_t a = combining_pool_alloc(&pool, &astral, 1);
    ASSERT_NE(a, 0);
    EXPECT_EQ(combining_pool_get(&pool, a), std::vector<uint32_t>{0x1E000});
    uint16_t b = combining_pool_alloc(&pool, six, 5);
    EXPECT_EQ(combining_pool_get(&pool, b).size(), 5u);
    // After its unref the id reads as empty, and the next allocation hands out the same id while b
    // is still held.
    combining_pool_unref(&pool, a);
    EXPECT_TRUE(combining_pool_get(&pool, a).empty());
    EXPECT_EQ(combining_pool_alloc(&pool, six, 1), a);
    // An id that was not handed out reads as empty instead of indexing past the pool.
    EXPECT_TRUE(combining_pool_get(&pool, 999).empty());
    combining_pool_destroy(&pool);
}

TEST(CellStylePalette, OverflowWarnsOnceAndResetRecovers) {
    Cell_Style_Palette pal;
    cell_style_palette_init(&pal, fast_allocator_default());
    // The default style holds id 0 from init on, so the first new style gets 1.
    EXPECT_EQ(cell_style_palette_intern(&pal, PACKED_DEFAULT_FG, 0, 0), 0);
    EXPECT_EQ(cell_style_palette_intern(&pal, 0x03000001, 0, 0), 1);
    EXPECT_EQ(cell_style_palette_intern(&pal, 0x03000001, 0, 0), 1);
    // Fills the remaining ids in order; 0x03000001 already took 1, so each i matches its id.
    for (uint32_t i = 2; i <= 65534; i++) ASSERT_EQ(cell_style_palette_intern(&pal, 0x03000000 | i, 0, 0), i);
    testing::internal::CaptureStderr();
    // Both colours are new to the full palette. Two failed calls must produce exactly one warning
    // line, as the comparison below covers the whole captured text.
    EXPECT_EQ(cell_style_palette_intern(&pal, 0x03FFFFFF, 0, 0), CELL_STYLE_INVALID);
    EXPECT_EQ(cell_style_palette_intern(&pal, 0x03FFFFFE, 0, 0), CELL_STYLE_INVALID);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[fast_terminal] Cell_Style_Palette overflow (>65534 styles); returning invalid style id\n");
    EXPECT_EQ(cell_style_palette_intern(nullptr, 0, 0, 0), CELL_STYLE_INVALID);
    // Reset forgets the interned styles but keeps the default, so numbering resumes at 1.
    cell_style_palette_reset(&pal);
    EXPECT_EQ(cell_style_palette_intern(&pal, 0x03FFFFFF, 0, 0), 1);
    cell_style_palette_destroy(&pal);
}

// Far more styles than the palette remembers in front of its map, many of
// them differing from another in one field only, looked up again in other
// orders: every id still stands for its own style.
TEST(CellStylePalette, EveryStyleKeepsItsIdInAnyOrder) {
    Cell_Style_Palette pal;
    cell_style_palette_init(&pal, fast_allocator_default());
    std::vector<Cell_Style> styles;
    // Builds 101 * 2 * 2 * 2 * 2 = 1616 distinct styles, the first of them all defaults.
    for (uint32_t fg = 0; fg <= 100; fg++)
        for (Packed_Color bg : {PACKED_DEFAULT_BG, Packed_Color(0x01000004)})
            for (Cell_Attrs attrs : {Cell_Attrs(0), Cell_Attrs(Attr_Bold)})
                for (uint8_t ext : {uint8_t(0), uint8_t(Ext_Invisible)})
                    for (uint8_t underline : {uint8_t(0), uint8_t(2)})
                        styles.push_back({fg == 0 ? PACKED_DEFAULT_FG : 0x02000000 | fg, bg, attrs, 0, ext, underline});
    auto intern = [&](const Cell_Style& c) {
        return cell_style_palette_intern(&pal, c.fg, c.bg, c.attrs, c.ext_attrs, c.underline);
    };
    std::vector<uint16_t> ids;
    for (const Cell_Style& c : styles) ids.push_back(intern(c));
    std::vector<size_t> order(styles.size());
    for (size_t i = 0; i < order.size(); i++) order[i] = i;
    // Looks up in insertion order, then reversed, then shuffled from a fixed seed so that a
    // failure can be repeated.
    for (int pass = 0; pass < 3; pass++) {
        if (pass == 1) std::reverse(order.begin(), order.end());
        if (pass == 2) std::shuffle(order.begin(), order.end(), std::mt19937(7));
        for (size_t i : order) {
            const uint16_t id = intern(styles[i]);
            ASSERT_EQ(id, ids[i]) << "pass " << pass << " style " << i;
            // Checked before indexing; the next assertion then proves the id leads to the right
            // style, not merely to the same one as before.
            ASSERT_LT(id, pal.entries.size());
            ASSERT_TRUE(pal.entries[id] == styles[i]) << "pass " << pass << " style " << i;
        }
    }
    // Repeated lookups must not add entries.
    EXPECT_EQ(pal.entries.size(), styles.size());  // the default style is among them
    cell_style_palette_destroy(&pal);
}

TEST(PackedColor, ResolvesEveryKind) {
    // The top byte selects the kind and an unknown one, 0x05, gives black. Index 0xC4 is 196 = 16
    // + 36 * 5, pure red in the colour cube; greys run from 8 at 0xE8 to 8 + 23 * 10 = 238 at
    // 0xFF. Direct colours keep red in the lowest byte, so 0x030080FF is 255, 128, 0.
    struct Case {
        Packed_Color c;
        Fast_RGB8 want;
    } cases[] = {
        {PACKED_DEFAULT_FG, {229, 229, 229}}, {PACKED_DEFAULT_BG, {0, 0, 0}},     {0x01000001, {205, 49, 49}},
        {0x0100000F, {255, 255, 255}},        {0x02000010, {0, 0, 0}},            {0x020000E7, {255, 255, 255}},
        {0x020000E8, {8, 8, 8}},              {0x020000FF, {238, 238, 238}},      {0x02000009, {241, 76, 76}},
        {0x020000C4, {255, 0, 0}},            {0x030080FF, {255, 128, 0}},        {0x05123456, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        Fast_RGB8 got = packed_color_to_rgb(k.c);
        EXPECT_EQ(got.r, k.want.r) << std::hex << k.c;
        EXPECT_EQ(got.g, k.want.g) << std::hex << k.c;
        EXPECT_EQ(got.b, k.want.b) << std::hex << k.c;
    }
}

TEST(ScreenCache, ResizeKeepsEntriesInvalidatesAndSkipsSameSize) {
    Screen_Cache cache;
    screen_cache_init(&cache, 24, 80, fast_allocator_default());
    EXPECT_FALSE(cache.row_caches[0].valid);
    // -1 at both ends stands for no dirty span, since 0 is a real column.
    EXPECT_EQ(cache.row_caches[0].dirty_start, -1);
    EXPECT_EQ(cache.row_caches[0].dirty_end, -1);
    for (int i = 0; i < 24; i++) {
        cache.row_caches[i].valid = true;
        // Hashes start at 1, so a 0 after growing identifies a fresh entry.
        cache.row_caches[i].row_hash = uint64_t(i + 1);
    }
    screen_cache_resize(&cache, 24, 80);
    EXPECT_TRUE(cache.row_caches[3].valid);
    // Growing keeps the hash of row 23 but clears its valid flag, so old entries are not taken as
    // current at the new size.
    screen_cache_resize(&cache, 30, 80);
    ASSERT_EQ(cache.rows, 30);
    EXPECT_EQ(cache.row_caches[23].row_hash, 24u);
    EXPECT_FALSE(cache.row_caches[23].valid);
    EXPECT_EQ(cache.row_caches[29].row_hash, 0u);
    screen_cache_resize(&cache, 10, 40);
    EXPECT_EQ(cache.rows, 10);
    EXPECT_EQ(cache.cols, 40);
    EXPECT_EQ(cache.row_caches[9].row_hash, 10u);
    screen_cache_destroy(&cache);
}

}  // namespace
