// Scrolling moves rows, not cells: what a scroll costs, that it gives the
// same screens as moving every cell, and that rows the screen takes for
// blank really are.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "term_harness.h"

namespace {

// ---- Cost ----------------------------------------------------------------------

// Rows keep their storage when they move, so a scroll by one line moves no
// cell however wide the screen is; only the row that comes back blank at the
// far end is written, and only when it held something.
TEST(ScrollCost, RowsKeepTheirStorageWhenTheyMove) {
    struct Case {
        const char* name;
        int64_t top, bottom;
        bool up;
    } cases[] = {
        {"whole screen up", 0, 64, true},
        {"region up", 5, 40, true},
        {"whole screen down", 0, 64, false},
        {"region down", 5, 40, false},
    };
    for (const Case& c : cases) {
        Fast_Screen s{};
        screen_init(&s, 64, 1024, fast_allocator_default());
        std::vector<const Fast_Cell*> before(64);
        for (int64_t r = 0; r < 64; r++) {
            screen_row(&s, r, 1)[0].codepoint = uint32_t('A' + r % 26);
            before[size_t(r)] = screen_row_read(&s, r);
        }
        uint64_t blanked = s.cells_blanked;
        if (c.up)
            screen_scroll_up(&s, 1, c.top, c.bottom);
        else
            screen_scroll_down(&s, 1, c.top, c.bottom);
        for (int64_t r = c.top; r < c.bottom - 1; r++) {
            int64_t to = c.up ? r : r + 1, from = c.up ? r + 1 : r;
            EXPECT_EQ(screen_row_read(&s, to), before[size_t(from)]) << c.name << " row " << to;
        }
        EXPECT_EQ(s.cells_blanked - blanked, 1u) << c.name;  // the one cell in use of the row that left
        screen_destroy(&s);
    }
}

// A stream of line feeds writes cells only where rows held text when they
// leave: the work follows what changes, not the number of line feeds times
// the size of the region or the width of the screen.
TEST(ScrollCost, LineFeedsWriteOnlyTheRowsThatHeldText) {
    struct Case {
        const char* name;
        int64_t rows, cols;
        std::string setup;
    } cases[] = {
        {"region 80x24", 24, 80, "\x1b[2;23r\x1b[23;1H"},
        {"region 1024x1024", 1024, 1024, "\x1b[2;1023r\x1b[1023;1H"},
        {"whole screen 80x24", 24, 80, "\x1b[24;1H"},
        {"whole screen 1024x1024", 1024, 1024, "\x1b[1024;1H"},
    };
    for (const Case& c : cases) {
        Term t(c.rows, c.cols);
        std::string stream = c.setup;
        for (int i = 0; i < 50; i++) stream += "x\r\n";
        stream += std::string(size_t(3 * c.rows), '\n');
        t.feed(stream);
        EXPECT_EQ(t.s().cells_blanked, 50u) << c.name;
        EXPECT_EQ(t.text(), std::string(size_t(c.rows), '\n')) << c.name;
    }
}

// ---- Same screens as moving every cell -----------------------------------------

// The screen as a plain grid, scrolled by copying cells row by row.
struct Model {
    int64_t rows, cols;
    std::vector<Fast_Cell> cells;
    std::vector<uint8_t> pd, pi;
    std::vector<bool> wrapped;
    Model(int64_t r, int64_t c)
        : rows(r), cols(c), cells(size_t(r * c), FAST_BLANK_CELL), pd(size_t(r * c)), pi(size_t(r * c)), wrapped(size_t(r)) {}
    void copy_row(int64_t to, int64_t from) {
        for (int64_t c = 0; c < cols; c++) {
            cells[size_t(to * cols + c)] = cells[size_t(from * cols + c)];
            pd[size_t(to * cols + c)] = pd[size_t(from * cols + c)];
            pi[size_t(to * cols + c)] = pi[size_t(from * cols + c)];
        }
        wrapped[size_t(to)] = wrapped[size_t(from)];
    }
    void blank_row(int64_t r) {
        for (int64_t c = 0; c < cols; c++) {
            cells[size_t(r * cols + c)] = FAST_BLANK_CELL;
            pd[size_t(r * cols + c)] = pi[size_t(r * cols + c)] = 0;
        }
        wrapped[size_t(r)] = false;
    }
    void scroll(int64_t n, int64_t top, int64_t bottom, bool up) {
        if (n <= 0) return;
        top = std::max<int64_t>(top, 0);
        bottom = std::min(bottom, rows);
        if (top >= bottom) return;
        int64_t h = bottom - top;
        if (n >= h) {
            for (int64_t r = top; r < bottom; r++) blank_row(r);
            return;
        }
        if (up) {
            for (int64_t r = top; r < bottom - n; r++) copy_row(r, r + n);
            for (int64_t r = bottom - n; r < bottom; r++) blank_row(r);
        } else {
            for (int64_t r = bottom - 1; r >= top + n; r--) copy_row(r, r - n);
            for (int64_t r = top; r < top + n; r++) blank_row(r);
        }
    }
};

void expect_same(const Fast_Screen& s, const Model& m, const std::string& where) {
    for (int64_t r = 0; r < m.rows; r++) {
        const Fast_Cell* row = screen_row_read(&s, r);
        const uint8_t* pd = screen_row_protect_dec_read(&s, r);
        const uint8_t* pi = screen_row_protect_iso_read(&s, r);
        ASSERT_EQ(screen_row_wrapped(&s, r), bool(m.wrapped[size_t(r)])) << where << " row " << r;
        for (int64_t c = 0; c < m.cols; c++) {
            size_t i = size_t(r * m.cols + c);
            ASSERT_TRUE(fast_cell_equal(row[c], m.cells[i])) << where << " cell " << r << "," << c;
            ASSERT_EQ(pd[c], m.pd[i]) << where << " cell " << r << "," << c;
            ASSERT_EQ(pi[c], m.pi[i]) << where << " cell " << r << "," << c;
        }
    }
}

// Columns past those a row has in use must be blank cells without
// protection, and a row taken for blank has no wrap flag: a row wrongly
// taken for blank would keep its old text when it comes back after a scroll.
void expect_unused_columns_blank(const Fast_Cell* cells, const uint8_t* pd, const uint8_t* pi, int64_t used, int64_t cols,
                                 const std::string& where) {
    for (int64_t c = std::max<int64_t>(used, 0); c < cols; c++) {
        ASSERT_TRUE(fast_cell_equal(cells[c], FAST_BLANK_CELL)) << where << " col " << c << " of " << used << " in use";
        ASSERT_EQ(pd[c] | pi[c], 0) << where << " col " << c;
    }
}

void expect_blank_rows_are_blank(const Fast_Screen& s, const std::string& where) {
    for (int64_t r = 0; r < s.rows; r++) {
        expect_unused_columns_blank(screen_row_read(&s, r), screen_row_protect_dec_read(&s, r), screen_row_protect_iso_read(&s, r),
                                    screen_row_used(&s, r), s.cols, where + " row " + std::to_string(r));
        if (screen_row_blank(&s, r)) {
            ASSERT_FALSE(screen_row_wrapped(&s, r)) << where << " row " << r;
        }
    }
}

TEST(ScrollModel, RandomScrollsGiveTheScreenOfCellCopies) {
    uint32_t seed = 2024;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const int64_t rows = 13, cols = 7;
    Fast_Screen s{};
    screen_init(&s, rows, cols, fast_allocator_default());
    Model m(rows, cols);
    for (int step = 0; step < 4000; step++) {
        uint32_t what = next(10);
        if (what < 4) {
            int64_t r = next(rows), c = next(cols);
            Fast_Cell cell = {uint32_t('a' + next(26)), 0, packed_color_base(next(16)), PACKED_DEFAULT_BG, uint8_t(next(4)), 1};
            uint8_t d = uint8_t(next(2)), i = uint8_t(next(2));
            bool w = next(3) == 0;
            screen_row(&s, r, c + 1)[c] = cell;
            screen_row_protect_dec(&s, r, c + 1)[c] = d;
            screen_row_protect_iso(&s, r, c + 1)[c] = i;
            screen_set_row_wrapped(&s, r, w);
            m.cells[size_t(r * cols + c)] = cell;
            m.pd[size_t(r * cols + c)] = d;
            m.pi[size_t(r * cols + c)] = i;
            m.wrapped[size_t(r)] = w;
        } else if (what < 9) {
            // Ranges reach past both ends of the screen and past the region.
            int64_t top = int64_t(next(rows + 2)) - 1, bottom = int64_t(next(rows + 3)), n = int64_t(next(rows + 2)) - 1;
            bool up = next(2) == 0;
            if (up)
                screen_scroll_up(&s, n, top, bottom);
            else
                screen_scroll_down(&s, n, top, bottom);
            m.scroll(n, top, bottom, up);
        } else if (next(4) == 0) {
            screen_clear(&s);
            for (int64_t r = 0; r < rows; r++) m.blank_row(r);
        } else {
            int64_t r = next(rows);
            screen_blank_row(&s, r);
            m.blank_row(r);
        }
        std::string where = "step " + std::to_string(step);
        expect_same(s, m, where);
        expect_blank_rows_are_blank(s, where);
        if (HasFatalFailure()) break;
    }
    screen_destroy(&s);
}

// The inactive buffer's rows, read through its own map.
void expect_alt_blank_rows_are_blank(const Fast_Parser& p, int64_t cols, const std::string& where) {
    if (!p.alt_screen_slot_used) return;
    for (int64_t r = 0; r < p.alt_screen_line_wrapped_len; r++) {
        int64_t slot = p.alt_screen_row_slot[r];
        expect_unused_columns_blank(p.alt_screen_cells + slot * cols, p.alt_screen_protect_dec + slot * cols,
                                    p.alt_screen_protect_iso + slot * cols, p.alt_screen_slot_used[slot], cols,
                                    where + " alternate row " + std::to_string(r));
    }
}

// Every kind of write the parser makes, mixed with scrolls, erases and the
// alternate screen: rows taken for blank stay truly blank, and the text that
// scrolls into the scrollback is the text that was on the screen.
TEST(ScrollModel, ParserWritesNeverLeaveARowTakenForBlank) {
    uint32_t seed = 99;
    auto next = [&](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    const char* ops[] = {
        "\n", "\r\n", "\x1bM", "\x1b" "D", "\x1b" "E", "\x1b[3S", "\x1b[2T", "\x1b[2L", "\x1b[3M", "\x1b[4@", "\x1b[2P",
        "\x1b[5X", "\x1b[J", "\x1b[1J", "\x1b[2J", "\x1b[K", "\x1b[1K", "\x1b[2K", "\x1b[?2J", "\x1b[?K", "\x1b[41m", "\x1b[m",
        "\x1b[1\"q", "\x1b[0\"q", "\x1b" "V", "\x1b" "W", "\x1b[3;9r", "\x1b[r", "\x1b[?69h", "\x1b[2;6s", "\x1b[?69l",
        "\x1b[?6h", "\x1b[?6l", "\x1b[?47h", "\x1b[?47l", "\x1b[?1049h", "\x1b[?1049l", "\x1b[?1047l", "\x1b#8",
        "\x1b[65;2;2;4;5$x", "\x1b[1;1;3;3$z", "\x1b[1;1;3;3${", "\x1b[1;1;3;4;1;5;2;1$v", "\x1b[2'}", "\x1b[1'~", "\x1b" "6",
        "\x1b" "9", "\x1b[3b", "e\xcc\x81", "\xe4\xb8\xad", "\x1b[?7l", "\x1b[?7h", "\x1b" "c", "\x1b[4h", "\x1b[4l", "\x1b[!p",
        "\x1b[8;14;9t", "\x1b[8;12;10t",
    };
    const size_t op_count = sizeof(ops) / sizeof(ops[0]);
    for (int round = 0; round < 30; round++) {
        Term t(12, 10);
        for (int k = 0; k < 200; k++) {
            std::string chunk;
            uint32_t what = next(10);
            if (what < 4) {
                int len = int(next(25));
                for (int i = 0; i < len; i++) chunk += char('!' + next(90));
            } else if (what < 9) {
                chunk = ops[next(uint32_t(op_count))];
            } else {
                chunk = "\x1b[" + std::to_string(next(14) + 1) + ";" + std::to_string(next(12) + 1) + "H";
            }
            t.feed(chunk);
            fast_terminal_apply_pending_resize_locked(t.t);
            std::string where = "round " + std::to_string(round) + " op " + std::to_string(k);
            expect_blank_rows_are_blank(t.s(), where);
            expect_alt_blank_rows_are_blank(t.p(), t.s().cols, where);
            if (HasFatalFailure()) return;
        }
    }
}

// Scrolled-off rows reach the scrollback with their text, blank rows as
// blank lines of the screen's width.
TEST(ScrollModel, ScrollbackGetsTheRowsThatLeft) {
    Term t(4, 6);
    t.feed("one\r\n\r\nthree\r\nfour\n\n\n");
    ASSERT_EQ(t.t->scrollback.count, 3);
    const char* expected[] = {"one", "", "three"};
    for (int64_t age = 0; age < 3; age++) {
        const Fast_Cell_Compact* cells = nullptr;
        const Scrollback_Line_Compact* line = scrollback_line(&t.t->scrollback, age, &cells);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->cell_count, 6);
        std::string text;
        for (int c = 0; c < 6; c++) {
            EXPECT_EQ(cells[c].width, 1);
            if (cells[c].codepoint) text += char(cells[c].codepoint);
        }
        EXPECT_EQ(text, expected[age]) << age;
    }
}

// Slots are reused round the ring: a line stored where a longer or shorter
// one was must read back exactly, its blank tail included.
TEST(ScrollModel, ScrollbackSlotsReusedForLinesOfOtherLengths) {
    Scrollback_Buffer sb{};
    scrollback_init(&sb, 2, fast_allocator_default());
    auto row = [](const std::string& text, int64_t cols) {
        std::vector<Fast_Cell> cells(size_t(cols), FAST_BLANK_CELL);
        for (size_t i = 0; i < text.size(); i++) cells[i].codepoint = uint8_t(text[i]);
        return cells;
    };
    struct Step {
        std::string text;  // its length is the columns in use
        int64_t cols;
    } steps[] = {
        {"abcdefgh", 8}, {"", 8}, {"xy", 8}, {"", 8}, {"pqrstuvw", 8}, {"k", 8}, {"", 12}, {"lmnopqrstuvw", 12}, {"z", 6}, {"", 12},
        // A short line over a long one, then a blank line of the long width.
        {"lmnopqrstuvw", 12}, {"", 12}, {"z", 6}, {"", 12}, {"", 12},
    };
    int index = 0;
    for (const Step& st : steps) {
        std::vector<Fast_Cell> cells = row(st.text, st.cols);
        if (st.text.empty())
            scrollback_push_blank(&sb, st.cols);
        else
            scrollback_push(&sb, cells.data(), st.cols, false, int64_t(st.text.size()));
        const Fast_Cell_Compact* stored = nullptr;
        const Scrollback_Line_Compact* line = scrollback_line(&sb, sb.count - 1, &stored);
        ASSERT_NE(line, nullptr);
        ASSERT_EQ(line->cell_count, st.cols) << "step " << index;
        for (int64_t c = 0; c < st.cols; c++) {
            uint32_t want = c < int64_t(st.text.size()) ? uint8_t(st.text[size_t(c)]) : 0;
            EXPECT_EQ(stored[c].codepoint, want) << "step " << index << " col " << c;
            EXPECT_EQ(stored[c].style_id, 0) << "step " << index << " col " << c;
            EXPECT_EQ(stored[c].width, 1) << "step " << index << " col " << c;
        }
        index++;
    }
    scrollback_destroy(&sb);
}

}  // namespace
