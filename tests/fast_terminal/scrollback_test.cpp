// Scrollback ring: capacity, which scrolls are captured, clearing and the
// over-long line limit.
#include <gtest/gtest.h>

#include "term_harness.h"

namespace {

TEST(Scrollback, RingOverwritesOldestAfterCapacity) {
    Scrollback_Buffer sb{};
    scrollback_init(&sb, 10000, fast_allocator_default());
    Fast_Cell row[4] = {FAST_BLANK_CELL, FAST_BLANK_CELL, FAST_BLANK_CELL, FAST_BLANK_CELL};
    for (int i = 1; i <= 10001; i++) {
        row[0].codepoint = uint32_t(i);
        scrollback_push(&sb, row, 4, false);
    }
    EXPECT_EQ(sb.count, 10000);
    EXPECT_EQ(sb.head, 1);
    EXPECT_EQ(sb.line_cells[0].data[0].codepoint, 10001u);
    const Fast_Cell_Compact* cells = nullptr;
    ASSERT_NE(scrollback_line(&sb, 0, &cells), nullptr);
    EXPECT_EQ(cells[0].codepoint, 2u);

    // Clearing must send the next push back to slot 0 but keep that slot's cell array. The new row
    // has 2 cells against the earlier 4, so the pointer must not change.
    Fast_Cell_Compact* slot0 = sb.line_cells[0].data;
    scrollback_clear(&sb);
    EXPECT_EQ(sb.count, 0);
    scrollback_push(&sb, row, 2, true);
    EXPECT_EQ(sb.lines[0].cell_offset, 0u);
    EXPECT_EQ(sb.lines[0].cell_count, 2);
    EXPECT_EQ(sb.lines[0].flags, 1);
    EXPECT_EQ(sb.line_cells[0].data, slot0);  // storage reused
    scrollback_destroy(&sb);
}

TEST(Scrollback, StylesAreInternedAndExpandedBack) {
    Term t;
    t.feed("\x1b[1;31mred\x1b[0m plain\r\n");
    // The CRLF above left the cursor on row 1 of 24. Twenty-two line feeds reach the last row and
    // the other two scroll, so the styled row becomes the oldest history line.
    t.feed(std::string(24, '\n'));
    ASSERT_GE(t.t->scrollback.count, 1);
    ASSERT_TRUE(scrollback_expand_line(&t.t->scrollback, 0));
    const Scrollback_Line& line = t.t->scrollback.view_line;
    ASSERT_EQ(line.count, 80);
    EXPECT_EQ(line.cells[0].codepoint, uint32_t('r'));
    EXPECT_EQ(line.cells[0].fg, 0x01000001u);
    EXPECT_EQ(line.cells[0].attrs, Attr_Bold);
    EXPECT_EQ(line.cells[4].fg, PACKED_DEFAULT_FG);
}

// Concealed text stays concealed when it scrolls into the history, and an
// underline colour keeps its colour.
TEST(Scrollback, ConcealmentAndUnderlineColourAreKept) {
    Term t;
    t.feed("\x1b[8mpw\x1b[28m \x1b[4;58;5;1mul\x1b[0m\r\n");
    t.feed(std::string(24, '\n'));
    ASSERT_TRUE(scrollback_expand_line(&t.t->scrollback, 0));
    const Fast_Cell* cells = t.t->scrollback.view_line.cells;
    EXPECT_EQ(cells[0].ext_attrs, Ext_Invisible);
    EXPECT_EQ(cells[1].ext_attrs, Ext_Invisible);
    EXPECT_EQ(cells[2].ext_attrs, 0);
    // The cell holds an index into underline_colors, with 0 for no colour of its own, so it must
    // be non-zero before the lookup below means anything.
    ASSERT_NE(cells[3].underline, 0);
    EXPECT_EQ(t.t->screen.underline_colors[cells[3].underline], packed_color_indexed(1));
    EXPECT_EQ(cells[5].underline, 0);
}

TEST(Scrollback, OnlyScrollsFromTheTopOfTheMainScreenAreCaptured) {
    struct Case {
        const char* name;
        std::string input;
        int64_t lines;
        // A 0 stands for a blank cell. In the case that scrolls by 40 the region has 5 rows, so
        // only 5 lines are captured: the A row and four blanks.
        std::vector<uint32_t> first_chars;  // oldest first
    } cases[] = {
        {"region not at top", "\x1b[5;24r\x1b[24;1H\n\n\n", 0, {}},
        {"scroll whole screen by 3", "A\r\nB\r\nC\r\nD\x1b[3S", 3, {'A', 'B', 'C'}},
        {"alternate screen", "\x1b[?1049h\x1b[24;1H\n\n\n", 0, {}},
        {"scroll by more than the region", "A\x1b[1;5r\x1b[40S", 5, {'A', 0, 0, 0, 0}},
        {"line feed at bottom", "top\x1b[24;1H\n", 1, {'t'}},
        {"delete line never captures", "top\x1b[1;1H\x1b[M", 0, {}},
        {"wrap on last row scrolls", "first\x1b[24;1H" + std::string(81, 'x'), 1, {'f'}},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed(c.input);
        EXPECT_EQ(t.t->scrollback.count, c.lines) << c.name;
        // A failed count check above doesn't stop the test, so the loop is bounded by the real
        // count too and never asks for a line the history doesn't hold.
        for (size_t i = 0; i < c.first_chars.size() && int64_t(i) < t.t->scrollback.count; i++) {
            const Fast_Cell_Compact* cells = nullptr;
            scrollback_line(&t.t->scrollback, int64_t(i), &cells);
            EXPECT_EQ(cells[0].codepoint, c.first_chars[i]) << c.name << " line " << i;
        }
    }
}

TEST(Scrollback, WrapFlagComesFromTheRow) {
    Term t(3, 10);
    // On 10 columns the digits fill row 0 and abc wraps onto row 1. The CRLF after xyz and the
    // three line feeds scroll four times, giving digits, abc, xyz and an empty line. The flag
    // belongs to the row that runs on, not to its continuation.
    t.feed("0123456789abc\r\nxyz \r\n\n\n\n");
    ASSERT_EQ(t.t->scrollback.count, 4);
    const Fast_Cell_Compact* cells = nullptr;
    EXPECT_EQ(scrollback_line(&t.t->scrollback, 0, &cells)->flags, 1);
    EXPECT_EQ(scrollback_line(&t.t->scrollback, 1, &cells)->flags, 0);
    EXPECT_EQ(scrollback_line(&t.t->scrollback, 2, &cells)->flags, 0);  // ends in a space, not wrapped
}

TEST(Scrollback, EraseScrollbackKeepsTheScreen) {
    Term t;
    // Eight of the 30 line feeds scroll, so there is history to erase when the final sequence
    // arrives.
    t.feed("one\r\n" + std::string(30, '\n') + "visible\x1b[3J");
    EXPECT_EQ(t.t->scrollback.count, 0);
    EXPECT_EQ(t.line(23), "visible");
}

TEST(Scrollback, OverlongLinesAreTruncatedWithOneWarning) {
    Scrollback_Buffer sb{};
    scrollback_init(&sb, 4, fast_allocator_default());
    std::vector<Fast_Cell> row(70000, FAST_BLANK_CELL);
    testing::internal::CaptureStderr();
    scrollback_push(&sb, row.data(), 70000, false);
    scrollback_push(&sb, row.data(), 70000, false);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[fast_terminal] Scrollback line cell count 70000 exceeds max 65535; truncating\n");
    EXPECT_EQ(sb.lines[0].cell_count, 65535);
    scrollback_destroy(&sb);
}

}  // namespace

namespace {

// Whole-screen scrolls slide the row arrays; many of them, mixed with the
// alternate screen and a resize, must leave rows and scrollback in order.
TEST(Scrollback, LongScrollsKeepRowsAndHistoryInOrder) {
    Term t;
    std::string s;
    for (int i = 0; i < 100; i++) s += "line " + std::to_string(i) + "\r\n";
    t.feed(s);
    EXPECT_EQ(t.line(0), "line 77");
    EXPECT_EQ(t.line(22), "line 99");
    ASSERT_EQ(t.t->scrollback.count, 77);
    const Fast_Cell_Compact* cells = nullptr;
    scrollback_line(&t.t->scrollback, 76, &cells);
    EXPECT_EQ(cells[5].codepoint, uint32_t('7'));
    EXPECT_EQ(cells[6].codepoint, uint32_t('6'));

    t.feed("\x1b[?1049h");
    for (int i = 0; i < 30; i++) t.feed("alt " + std::to_string(i) + "\r\n");
    EXPECT_EQ(t.line(0), "alt 7");
    t.feed("\x1b[?1049l");
    EXPECT_EQ(t.line(0), "line 77");
    EXPECT_EQ(t.t->scrollback.count, 77);

    t.feed("more\r\n\x1b[8;10;40t");
    EXPECT_EQ(t.line(0), "line 78");
    EXPECT_EQ(t.line(9), "line 87");
    for (int i = 0; i < 15; i++) t.feed("after " + std::to_string(i) + "\r\n");
    EXPECT_EQ(t.line(8), "after 14");
    EXPECT_EQ(t.line(9), "");
}

}  // namespace
