// Printing (wrap, wide and combining characters, REP, insert mode) and the
// editing operations (characters, lines, columns, margins, rectangles).
#include <gtest/gtest.h>

#include "term_harness.h"

namespace {

// The "[" closes the hex escape, so parameters that start with a digit can follow. Where ESC comes
// right before a hex digit, as in ESC 6 or ESC c, the literals below are split, because \x would
// otherwise take that character too.
std::string csi(const std::string& s) { return "\x1b[" + s; }

// Filling the row leaves the cursor in column 79 with the wrap only pending, and the row is not
// yet flagged as wrapped. The 81st character performs the wrap: it sets the flag on row 0, lands
// in column 0 of row 1 and leaves the cursor in column 1.
TEST(Printing, AutoWrap) {
    Term t;
    t.feed(std::string(80, 'a'));
    EXPECT_EQ(t.col(), 79);
    EXPECT_TRUE(t.p().wrap_pending);
    EXPECT_FALSE(screen_row_wrapped(&t.s(), 0));
    t.feed("b");
    EXPECT_TRUE(screen_row_wrapped(&t.s(), 0));
    EXPECT_EQ(t.line(1), "b");
    EXPECT_EQ(t.row(), 1);
    EXPECT_EQ(t.col(), 1);
}

TEST(Printing, NoAutoWrapOverwritesTheLastCell) {
    Term t;
    // The 79 a's fill columns 0 to 78; b, c and d then all go to column 79, each replacing the one
    // before, so only d remains.
    t.feed(csi("?7l") + std::string(79, 'a') + "bcd");
    EXPECT_EQ(t.line(0), std::string(79, 'a') + "d");
    EXPECT_EQ(t.row(), 0);
    t.feed("\xe4\xb8\xad");  // wide character at the last column is dropped
    EXPECT_EQ(t.line(0), std::string(79, 'a') + "d");
    // From column 78 both halves still fit, so the character is accepted even with auto-wrap off.
    t.feed(csi("1;79H") + "\xe4\xb8\xad");
    EXPECT_EQ(t.cell(0, 78).codepoint, 0x4E2Du);
}

TEST(Printing, WideCharacters) {
    Term t;
    // The pair takes columns 78 and 79 exactly. The cursor cannot move on to column 80, so it
    // stays in 79 with the wrap pending, as after a narrow character.
    t.feed(csi("1;79H") + "\xe4\xb8\xad");
    EXPECT_EQ(t.cell(0, 78).width, 2);
    EXPECT_EQ(t.cell(0, 79).width, 0);
    EXPECT_EQ(t.col(), 79);
    EXPECT_TRUE(t.p().wrap_pending);
    t.feed(csi("2;80H") + "\xe4\xb8\xad");  // does not fit: wraps first
    EXPECT_EQ(t.cell(2, 0).codepoint, 0x4E2Du);
    EXPECT_TRUE(screen_row_wrapped(&t.s(), 1));
    // The cell just left of the cursor is the right half, with width 0, so the mark has to go one
    // column further back, to column 0.
    t.feed("\xcc\x81");  // combining mark after a wide character joins its left cell
    EXPECT_NE(t.cell(2, 0).combining, 0);
    EXPECT_EQ(t.line(2), "\xe4\xb8\xad\xcc\x81");
}

TEST(Printing, CombiningMarksAccumulate) {
    Term t;
    t.feed("a\xcc\x81\xcc\x82");
    // A cell stores an index into the pool, not the marks themselves; index 0 means none. The
    // second mark extends the list in order of arrival.
    auto marks = combining_pool_get(&t.s().combining_pool, t.cell(0, 0).combining);
    EXPECT_EQ(marks, (std::vector<uint32_t>{0x301, 0x302}));
    Term lone;
    lone.feed("\xcc\x81");  // no base cell: dropped
    // An untouched screen reads as 24 empty lines, so this shows that the mark created no cell of
    // its own.
    EXPECT_EQ(lone.text(), std::string(24, '\n'));
}

// A cell keeps its first five marks and drops later ones (six marks used
// to drop all of them); marks beyond the first plane stay themselves; the
// row's text carries them for drawing.
TEST(Printing, CombiningMarksPastTheLimitAndAboveTheFirstPlane) {
    Term t;
    // o with U+0300..U+0305, then U+1E000 (Glagolitic, a combining mark) on x.
    t.feed("o\xcc\x80\xcc\x81\xcc\x82\xcc\x83\xcc\x84\xcc\x85" "x\xf0\x9e\x80\x80");
    // Six marks went in; the list stops at U+0304, the fifth, and the first five keep their order.
    EXPECT_EQ(combining_pool_get(&t.s().combining_pool, t.cell(0, 0).combining),
              (std::vector<uint32_t>{0x300, 0x301, 0x302, 0x303, 0x304}));
    EXPECT_EQ(combining_pool_get(&t.s().combining_pool, t.cell(0, 1).combining), std::vector<uint32_t>{0x1E000});
    // Nine code points were fed, but the seven marks take no column, so only o and x advance the
    // cursor.
    EXPECT_EQ(t.col(), 2);
    Row_Cache rc;
    row_cache_init(&rc, fast_allocator_default());
    // The cells carry only mark indices, so the row text can be built only together with the pool
    // they belong to.
    row_cache_build_from_cells(&rc, screen_row_read(&t.s(), 0), t.s().cols, &t.s().combining_pool);
    const std::string text(rc.text_bytes.begin(), rc.text_bytes.end());
    // The 16 bytes are o (1), five marks of 2 bytes each (10), x (1) and U+1E000 (4). The rest of
    // the row is not compared.
    EXPECT_EQ(text.substr(0, 16), "o\xcc\x80\xcc\x81\xcc\x82\xcc\x83\xcc\x84" "x\xf0\x9e\x80\x80");
    // The cache is released by hand. The checks above are EXPECT, which does not leave the test on
    // failure, so this line is still reached.
    row_cache_destroy(&rc);
}

TEST(Printing, WrapOnTheRegionBottomScrollsTheRegion) {
    Term t;
    // Setting the region homes the cursor, so "top" lands on row 0, above the region (rows 2 to
    // 4). The 81st x wraps on row 4, the region's last, which moves the full line up to row 3.
    t.feed(csi("3;5r") + "top" + csi("5;1H") + std::string(81, 'x'));
    EXPECT_EQ(t.line(0), "top");
    EXPECT_EQ(t.line(3), std::string(80, 'x'));
    EXPECT_EQ(t.line(4), "x");
    // The line pushed out of the region's top is lost rather than saved, since the region does not
    // begin at row 0.
    EXPECT_EQ(t.t->scrollback.count, 0);
}

TEST(Printing, RepeatAndInsertMode) {
    Term t;
    // With nothing printed yet there is no character to repeat, so REP writes nothing.
    t.feed(csi("5b"));
    EXPECT_EQ(t.line(0), "");
    // REP repeats the character in the colour it was printed with: the pen is back to default by
    // then, yet the copies are red. The pen itself stays default afterwards.
    t.feed(csi("31m") + "x" + csi("0m") + csi("3b"));
    EXPECT_EQ(t.line(0), "xxxx");
    EXPECT_EQ(t.cell(0, 3).fg, 0x01000001u);
    EXPECT_EQ(t.p().pen_fg, PACKED_DEFAULT_FG);
    t.feed("\r" + csi("4h") + "ab");
    EXPECT_EQ(t.line(0), "abxxxx");
    // Insert mode is still on and the cursor is in column 2. REP repeats the translated
    // line-drawing character, not the letter q, and its copy also pushes the x's right. Without a
    // parameter the count is 1.
    t.feed("\x1b(0q" + csi("b"));
    EXPECT_EQ(t.line(0), "ab\xe2\x94\x80\xe2\x94\x80xxxx");
}

TEST(Editing, CharacterInsertDelete) {
    // Trailing blanks do not show in line0. ICH 3 at column 78 has room for two blanks only, so 78
    // a's remain. With margins 1;5, DCH at column 1 pulls c, d, e left and puts the blank in
    // column 4, inside the right margin; fgh does not move.
    struct Case {
        const char* name;
        std::string input;
        std::string line0;
    } cases[] = {
        {"ICH pushes off the end", std::string(80, 'a') + csi("1;79H") + csi("3@"), std::string(78, 'a')},
        {"ICH in the middle", "abcdef" + csi("1;3H") + csi("2@"), "ab  cdef"},
        {"DCH", "abcdef" + csi("1;2H") + csi("2P"), "adef"},
        {"DCH at the last column", std::string(80, 'a') + csi("1;80H") + csi("P"), std::string(79, 'a')},
        {"DCH with margins", "abcdefgh" + csi("?69h") + csi("1;5s") + csi("1;2H") + csi("P"), "acde fgh"},
        {"ICH outside margins does nothing", "abcdefgh" + csi("?69h") + csi("3;5s") + csi("1;1H") + csi("@"), "abcdefgh"},
        {"DECIC", "abcdef" + csi("1;2H") + csi("2'}"), "a  bcdef"},
        {"DECDC", "abcdef" + csi("1;2H") + csi("2'~"), "adef"},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed(c.input);
        EXPECT_EQ(t.line(0), c.line0) << c.name;
    }
    Term t;
    t.feed("abcdef" + csi("1;4H") + csi("2P"));
    // The columns opened at the end of the row are empty cells (codepoint 0), not written spaces.
    // The line text cannot tell the two apart, so the cell is read directly.
    EXPECT_EQ(t.cell(0, 79).codepoint, 0u);
}

TEST(Editing, LineInsertDelete) {
    Term t;
    t.feed("0\r\n1\r\n2\r\n3\r\n4" + csi("2;4r"));
    t.feed(csi("1;1H") + csi("L"));  // outside the region: nothing
    EXPECT_EQ(t.line(0), "0");
    // The region is rows 1 to 3. Inserting at row 1 pushes "3" out at the bottom, while "4" below
    // the region stays.
    t.feed(csi("2;1H") + csi("L"));
    EXPECT_EQ(t.line(1), "");
    EXPECT_EQ(t.line(2), "1");
    EXPECT_EQ(t.line(3), "2");
    EXPECT_EQ(t.line(4), "4");
    // The cursor is still on row 1, so this removes the inserted blank line. The "3" lost before
    // does not come back: row 3 is left empty.
    t.feed(csi("M"));
    EXPECT_EQ(t.line(1), "1");
    EXPECT_EQ(t.line(3), "");

    // Here the region is the whole screen and the deleted line is the top one. Unlike a scroll, DL
    // must not add it to the scrollback.
    Term d;
    d.feed("top" + csi("1;1H") + csi("M"));
    EXPECT_EQ(d.line(0), "");
    EXPECT_EQ(d.t->scrollback.count, 0);
}

TEST(Editing, ScrollInsideMargins) {
    Term t;
    // Row r holds 30 copies of one letter, A on row 0 to X on row 23, so a shifted part of a row
    // is easy to see.
    for (int r = 0; r < 24; r++) t.feed(csi(std::to_string(r + 1) + ";1H") + std::string(30, char('A' + r)));
    t.feed(csi("?69h") + csi("11;21s") + csi("24;15H"));
    // Cleared so that a hint found pending below can only come from the line feed under test.
    t.s().scroll_hint = Scroll_Hint{};
    t.feed("\n");
    // Margins 11;21 are columns 10 to 20, eleven cells. Only these move up a row; the ten cells to
    // the left and nine to the right keep their letter.
    EXPECT_EQ(t.line(0), std::string(10, 'A') + std::string(11, 'B') + std::string(9, 'A'));
    EXPECT_EQ(t.line(23), std::string(10, 'X') + std::string(11, ' ') + std::string(9, 'X'));
    // Only part of each row moved, so no scroll hint may be left pending.
    EXPECT_FALSE(t.s().scroll_hint.pending);
    EXPECT_EQ(t.t->scrollback.count, 0);
    t.feed(csi("24;40H") + "\n");  // cursor outside the margins: nothing at all
    EXPECT_EQ(t.line(0), std::string(10, 'A') + std::string(11, 'B') + std::string(9, 'A'));
}

TEST(Editing, Rectangles) {
    Term t;
    // 65 is the code of "A"; the rectangle follows as top, left, bottom, right, counted from 1 and
    // inclusive. The fill uses the pen's colour.
    t.feed(csi("31m") + csi("65;1;1;2;2$x"));
    EXPECT_EQ(t.line(0), "AA");
    EXPECT_EQ(t.line(1), "AA");
    EXPECT_EQ(t.line(2), "");
    EXPECT_EQ(t.cell(1, 1).fg, 0x01000001u);

    Term c;
    // Source rows 1 to 3 overlap the destination rows 2 to 4. Each source row must be read before
    // it is overwritten; a plain top-down copy would put "111" on all four rows.
    c.feed("111\r\n222\r\n333\r\n" + csi("1;1;3;3;1;2;1;1$v"));
    EXPECT_EQ(c.line(0), "111");
    EXPECT_EQ(c.line(1), "111");
    EXPECT_EQ(c.line(2), "222");
    EXPECT_EQ(c.line(3), "333");

    Term e;
    e.feed("abcd\r\nefgh" + csi("1;2;2;3$z"));
    EXPECT_EQ(e.line(0), "a  d");
    EXPECT_EQ(e.line(1), "e  h");

    Term s;
    // Only b is written as protected, so the selective erase blanks a and c around it.
    s.feed("a" + csi("1\"q") + "b" + csi("0\"q") + "c" + csi("$}") + csi("1;1;1;3${"));
    EXPECT_EQ(s.line(0), " b");

    Term pages;
    // The fifth parameter is the source page. Page 2 is given here, and nothing is copied.
    pages.feed("abc" + csi("1;1;1;3;2;2;1;1$v"));
    EXPECT_EQ(pages.line(1), "");
}

}  // namespace

namespace {

TEST(Editing, CopiedCombiningMarksSurviveOverwritingTheSource) {
    Term t;
    t.feed("e\xcc\x81" "\x1b[1;1;1;1;1;2;1;1$v");  // copy the accented cell to row 2
    EXPECT_EQ(t.line(1), "e\xcc\x81");
    // The copy refers to the same pool entry as the source. Overwriting the source must give up
    // only the source's hold; were the entry freed, the new mark on "a" could reuse it and change
    // the accent on row 1.
    t.feed("\x1b[1;1Hx" "a\xcc\x88");  // overwrite the source, then allocate a new mark
    EXPECT_EQ(t.line(1), "e\xcc\x81");
    EXPECT_EQ(t.line(0), "xa\xcc\x88");
}

}  // namespace

namespace {

// Writing over one half of a wide character must not leave the other half
// on the screen: it becomes a space. Row 0 starts as 中文字 (columns 0-5)
// unless the input says otherwise.
TEST(WideCharacters, OverwritingOneHalfBlanksTheOther) {
    const std::string w = "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97";  // 中文字
    const std::string zhong = "\xe4\xb8\xad", wen = "\xe6\x96\x87", zi = "\xe5\xad\x97";
    // For example, CUP 1;4 is column 3, the right half of 文. "hello" fills columns 3 to 7,
    // covering 字 completely, and the left half in column 2 becomes a space: "中 hello". Moving
    // cells obeys the same rule: DCH on column 2 removes a left half, and the right half that
    // slides into its place becomes a space.
    struct Case {
        const char* name;
        std::string input;
        std::string line0;
    } cases[] = {
        {"ASCII run starting on a right half", w + csi("1;4H") + "hello", zhong + " hello"},
        {"ASCII run ending on a left half", w + csi("1;1H") + "abc", "abc " + zi},
        {"graphics character on a right half", w + "\x1b(0" + csi("1;4H") + "q", zhong + " \xe2\x94\x80" + zi},
        {"wide character across two pairs", w + csi("1;2H") + zi, " " + zi + " " + zi},
        {"narrow character on a right half", zhong + wen + csi("1;2H") + "\xc3\xa9", " \xc3\xa9" + wen},
        {"last column without auto-wrap", csi("?7l") + csi("1;79H") + zhong + csi("1;80H") + "x", std::string(79, ' ') + "x"},
        {"ECH on a right half", w + csi("1;4H") + csi("X"), zhong + "  " + zi},
        {"EL to the end from a right half", w + csi("1;4H") + csi("K"), zhong},
        {"EL from the start to a left half", w + csi("1;3H") + csi("1K"), "    " + zi},
        {"ED below from a right half", w + csi("1;4H") + csi("J"), zhong},
        {"ED above to a left half", w + csi("1;3H") + csi("1J"), "    " + zi},
        {"ICH on a right half", w + csi("1;4H") + csi("@"), zhong + "   " + zi},
        {"ICH pushes a pair across the edge", csi("1;79H") + zhong + csi("1;1H") + csi("@"), ""},
        {"DCH on a left half", w + csi("1;3H") + csi("P"), zhong + " " + zi},
        {"DECIC on a right half", w + csi("1;4H") + csi("'}"), zhong + "   " + zi},
        {"DECDC on a left half", w + csi("1;3H") + csi("'~"), zhong + " " + zi},
        {"DECFRA on a right half", w + csi("120;1;4;1;4$x"), zhong + " x" + zi},
        {"DECERA on a right half", w + csi("1;4;1;4$z"), zhong + "  " + zi},
        {"DECSERA on a left half", w + csi("1;3;1;3${"), zhong + "  " + zi},
        {"DECCRA copies a lone left half", w + csi("1;1;1;1;1;1;7;1$v"), w},
        {"DECCRA lands on a right half", w + csi("1;7;1;7;1;1;4;1$v"), zhong + "  " + zi},
        {"scroll inside margins cuts a pair", w + "\r\nabcdef" + csi("?69h") + csi("4;6s") + csi("S"), zhong + " def"},
        {"a whole pair overwritten stays as written", w + csi("1;3H") + zi, zhong + zi + zi},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed(c.input);
        EXPECT_EQ(t.line(0), c.line0) << c.name;
        // The text alone misses some broken pairs, since a blank at the row's end is not shown. So
        // each column is checked: a left half must have a right half after it, and a right half a
        // left half before it. A left half in column 79 fails, having no neighbour.
        for (int64_t col = 0; col < 80; col++) {
            const Fast_Cell& cell = t.cell(0, col);
            bool lead = cell.width == 2, continuation = cell.width == 0;
            bool next_continues = col + 1 < 80 && t.cell(0, col + 1).width == 0;
            bool previous_leads = col > 0 && t.cell(0, col - 1).width == 2;
            EXPECT_EQ(lead, next_continues) << c.name << ", column " << col;
            if (continuation) {
                EXPECT_TRUE(previous_leads) << c.name << ", column " << col;
            }
        }
    }
}

TEST(WideCharacters, TheBlankedHalfTakesTheOperationsColours) {
    const std::string w = "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97";
    Term t;
    // The text is written bold red; the pen is then reset with a blue background before the
    // overwrite at column 3. The orphan in column 2 must take the new pen, not keep the old
    // character's bold and red.
    t.feed(csi("1;31m") + w + csi("0;44m") + csi("1;4H") + "h");
    const Fast_Cell& lone = t.cell(0, 2);
    EXPECT_EQ(lone.codepoint, 0x20u);
    EXPECT_EQ(lone.width, 1);
    EXPECT_EQ(lone.combining, 0);
    EXPECT_EQ(lone.fg, PACKED_DEFAULT_FG);
    EXPECT_EQ(lone.bg, packed_color_base(4));
    EXPECT_EQ(lone.attrs, 0);

    // A scroll inside the margins blanks with default colours.
    Term m;
    // The margins are columns 3 to 5, so "def" moves up over the right half of 文 and column 2 is
    // orphaned. The pen still has its blue background, but a scroll does not use it.
    m.feed(csi("44m") + w + "\r\nabcdef" + csi("?69h") + csi("4;6s") + csi("S"));
    EXPECT_EQ(m.cell(0, 2).codepoint, 0x20u);
    EXPECT_EQ(m.cell(0, 2).bg, PACKED_DEFAULT_BG);
}

}  // namespace

namespace {

// Combining entries in use: every cell, copy or scrollback line holding one
// keeps it out of the free list.
int64_t live_marks(Term& t) {
    const Combining_Pool& pool = t.s().combining_pool;
    // Entry 0 stands for "no marks" and is never in use, hence the 1 subtracted. With three
    // entries and one on the free list, one is live. An entry shared by several cells counts once.
    return int64_t(pool.entries.size()) - 1 - int64_t(pool.free_list.size());
}

const std::string MARKED = "e\xcc\x81";  // e with a combining acute accent

// Each operation either drops the accented cell (its entry goes back to the
// pool) or only moves it (the entry stays, once).
TEST(CombiningMarks, OperationsThatDropCellsReleaseTheirEntries) {
    struct Case {
        const char* name;
        std::string input;
        int64_t live;
    };
    // A whole-screen scroll moves the marked line into the scrollback, so it stays live until CSI
    // 3 J; a region below the top row drops it. Mode 47 leaves the alternate screen's cells in
    // place when switched off, so reset and resize must release marks on the screen not shown as
    // well.
    const Case cases[] = {
        {"ICH pushes the cell off the row", csi("1;80H") + MARKED + csi("1;1H") + csi("5@"), 0},
        {"ICH only moves the cell", MARKED + csi("1;1H") + csi("@"), 1},
        {"DCH deletes the cell", MARKED + csi("1;1H") + csi("P"), 0},
        {"DCH only moves the cell", "a" + MARKED + csi("1;1H") + csi("P"), 1},
        {"DECIC pushes the cell off the row", csi("1;80H") + MARKED + csi("1;1H") + csi("2'}"), 0},
        {"DECDC deletes the cell's column", MARKED + csi("1;1H") + csi("'~"), 0},
        {"IL pushes the row out of the region", csi("24;1H") + MARKED + csi("1;1H") + csi("L"), 0},
        {"IL only moves the row", MARKED + csi("1;1H") + csi("L"), 1},
        {"DL deletes the row", MARKED + csi("1;1H") + csi("M"), 0},
        {"SU of a region off the top row", csi("5;10r") + csi("5;1H") + MARKED + csi("S"), 0},
        {"SD pushes the row out", csi("24;1H") + MARKED + csi("T"), 0},
        {"SU inside margins", csi("?69h") + csi("11;21s") + csi("1;11H") + MARKED + csi("S"), 0},
        {"SD inside margins by more than the region", csi("?69h") + csi("11;21s") + csi("1;11H") + MARKED + csi("30T"), 0},
        {"line feed on the alternate screen", csi("?1049h") + MARKED + csi("24;1H") + "\n", 0},
        {"back index at the left edge", csi("1;80H") + MARKED + csi("1;1H") + "\x1b" "6", 0},
        {"forward index at the right edge", MARKED + csi("1;80H") + "\x1b" "9", 0},
        {"DECALN", MARKED + "\x1b#8", 0},
        {"full reset", MARKED + "\x1b" "c", 0},
        {"entering the cleared alternate screen", csi("?1049h") + MARKED + csi("?1049l") + csi("?1049h"), 0},
        {"full reset with the alternate screen saved", csi("?47h") + MARKED + csi("?47l") + "\x1b" "c", 0},
        {"resize cutting the cell off", csi("1;80H") + MARKED + csi("8;24;40t"), 0},
        {"resize keeping the cell", MARKED + csi("8;24;40t"), 1},
        {"resize cutting an alternate screen cell off", csi("?47h") + csi("24;1H") + MARKED + csi("?47l") + csi("8;10;80t"), 0},
        {"scroll into the scrollback keeps the line's mark", MARKED + csi("S"), 1},
        {"erasing the scrollback", MARKED + csi("S") + csi("3J"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new terminal for each case starts the count at zero, so an entry left by one case
        // cannot hide in the next.
        Term t;
        t.feed(c.input);
        EXPECT_EQ(live_marks(t), c.live);
    }
}

// Printing a mark and deleting its cell, over and over, must not use up the
// pool: its 16-bit indices would run out long before this loop ends, and
// later marks would be lost.
TEST(CombiningMarks, DeletingMarkedCellsDoesNotExhaustThePool) {
    Term t;
    std::string s;
    // Each round prints the marked cell at the home position, returns there and deletes it with
    // DCH, taking and releasing one entry.
    for (int i = 0; i < 70000; i++) s += csi("H") + MARKED + csi("H") + csi("P");
    t.feed(s);
    EXPECT_EQ(live_marks(t), 0);
    // A zero live count would also hold with a huge free list. The small table shows that the
    // released entry is reused instead of a new one being added each round.
    EXPECT_LT(t.s().combining_pool.entries.size(), 8u);
    t.feed(csi("H") + "a\xcc\x88");
    EXPECT_EQ(t.line(0), "a\xcc\x88");
}

// The scrollback holds the marks of the lines it keeps, and gives them back
// when a line leaves the ring.
TEST(CombiningMarks, ScrollbackLinesHoldTheirMarksUntilDropped) {
    Term t;
    // CR LF moves to row 1 and 22 line feeds reach row 23; the last one scrolls, sending exactly
    // the marked line to the scrollback.
    t.feed(MARKED + "\r\n" + std::string(23, '\n'));
    ASSERT_EQ(t.t->scrollback.count, 1);
    EXPECT_EQ(live_marks(t), 1);
    const Fast_Cell_Compact* cells = nullptr;
    scrollback_line(&t.t->scrollback, 0, &cells);
    // The saved line keeps an index into the screen's pool, so it reads correctly only while its
    // entry is held.
    EXPECT_EQ(combining_pool_get(&t.s().combining_pool, cells[0].combining), std::vector<uint32_t>{0x301});
    // The cursor is on the last row, so each line feed adds a line to the scrollback. A full
    // ring's worth on top of the one already there pushes out the oldest, the marked line.
    t.feed(std::string(size_t(FAST_TERMINAL_SCROLLBACK_LINES), '\n'));
    EXPECT_EQ(live_marks(t), 0);
}

}  // namespace
