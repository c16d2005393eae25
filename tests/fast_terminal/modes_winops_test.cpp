// Modes with their side effects, the alternate screen, XTSAVE/XTRESTORE,
// window operations with the size request, titles and the title stack.
#include <gtest/gtest.h>

#include "term_harness.h"

namespace {

std::string csi(const std::string& s) { return "\x1b[" + s; }

std::string title(Term& t) { return std::string(reinterpret_cast<char*>(t.p().title_buf), t.p().title_len); }
std::string icon(Term& t) { return std::string(reinterpret_cast<char*>(t.p().icon_buf), t.p().icon_len); }

TEST(Modes, AlternateScreen1049RestoresMainAndClearsAlt) {
    Term t;
    t.feed("main" + csi("3;7H") + csi("?1049h"));
    EXPECT_EQ(t.line(0), "");
    t.feed("alt text" + csi("?1049l"));
    EXPECT_EQ(t.line(0), "main");
    EXPECT_EQ(t.row(), 2);
    EXPECT_EQ(t.col(), 6);
    t.feed(csi("?1049h"));
    EXPECT_EQ(t.text(), std::string(24, '\n'));
    t.feed(csi("?1049l"));
}

// dialog enters the alternate screen, leaves it at once, draws its menu on
// the main screen and ends with a second 1049 reset from the last row:
// xterm then puts the cursor back where it was saved on entering (it
// answers 6;1 to CSI 6 n after this stream), so the shell goes on there.
TEST(Modes, Leaving1049AgainRestoresTheCursorSavedOnEntering) {
    Term t;
    t.feed("line 1\r\nline 2\r\nline 3\r\nline 4\r\nline 5\r\n" + csi("?1049h") + csi("22;0;0t") + csi("1;24r") +
           csi("H") + csi("2J") + csi("?1049l") + csi("23;0;0t") + csi("H") + csi("2J") + csi("5;19Hmenu") +
           csi("24;1H") + csi("?1049l") + csi("23;0;0t") + "\r");
    t.replies();
    t.feed(csi("6n"));
    EXPECT_EQ(t.replies(), "\x1b[6;1R");
    EXPECT_EQ(t.line(4), std::string(18, ' ') + "menu");
}

TEST(Modes, AlternateScreen47And1047) {
    Term t;
    t.feed("main" + csi("?47h") + csi("H") + "alt" + csi("?47l"));
    EXPECT_EQ(t.line(0), "main");
    t.feed(csi("?47h"));
    EXPECT_EQ(t.line(0), "alt");  // 47 keeps what the alternate buffer held
    t.feed(csi("?1047l") + csi("?47h"));
    EXPECT_EQ(t.line(0), "");  // 1047 cleared it when leaving
}

TEST(Modes, Columns132NeedsPermission) {
    Term t;
    t.feed("\x1b" "c" "x" + csi("?3h"));  // after a full reset allow_80_132 is off
    EXPECT_EQ(t.line(0), "x");
    EXPECT_EQ(t.s().cols, 80);
    t.feed(csi("?40h") + csi("5;5H") + csi("?3h"));
    EXPECT_EQ(t.s().cols, 132);
    EXPECT_EQ(t.line(0), "");
    EXPECT_EQ(t.row(), 0);
    EXPECT_EQ(t.p().margin_right, 131);
}

// A size change a program asks for takes effect where it stands in the
// output: what follows in the same chunk (one write of the program) is laid
// out at the new width, or, when a view keeps the size, at the width the
// screen keeps, as it is in the next chunk.
TEST(Modes, TextAfterASizeChangeInTheSameChunkTakesTheNewWidth) {
    const std::string x90(90, 'x');
    struct Case {
        const char* name;
        int64_t cols;
        bool view_sets_size;
        std::string before, chunk;
        int64_t cols_after;
        std::string line0, line1;
    } cases[] = {
        {"80 columns from 132", 80, false, csi("?40h") + csi("?3h"), csi("?3l") + x90, 80, std::string(80, 'x'),
         std::string(10, 'x')},
        {"132 columns from 80", 80, false, "", csi("?40h") + csi("?3h") + x90, 132, x90, ""},
        {"a window of 24 x 100", 80, false, "", csi("8;24;100t") + x90, 100, x90, ""},
        {"80 columns declined by a view of 100", 100, true, "", csi("?40h") + csi("?3l") + x90, 100, x90, ""},
        {"132 columns declined by a view of 80", 80, true, "", csi("?40h") + csi("?3h") + x90, 80,
         std::string(80, 'x'), std::string(10, 'x')},
    };
    for (const Case& c : cases) {
        Term t(24, c.cols);
        t.t->size_set_by_view = c.view_sets_size;
        if (!c.before.empty()) t.feed(c.before);
        t.feed(c.chunk);
        EXPECT_EQ(t.s().cols, c.cols_after) << c.name;
        EXPECT_EQ(t.line(0), c.line0) << c.name;
        EXPECT_EQ(t.line(1), c.line1) << c.name;
    }
}

TEST(Modes, SaveRestoreAndOrigin) {
    Term t;
    t.feed(csi("?7s") + csi("?7l"));
    EXPECT_FALSE(t.p().modes.auto_wrap);
    t.feed(csi("?7r"));
    EXPECT_TRUE(t.p().modes.auto_wrap);
    t.feed(csi("?1000s") + csi("?1000h") + csi("?1000r"));
    EXPECT_EQ(t.p().modes.mouse_tracking, Mouse_Mode::None);
    // More than 32 saved modes spill into the map.
    for (int m = 2000; m < 2040; m++) t.feed(csi("?" + std::to_string(m) + "h"));
    for (int m = 2000; m < 2040; m++) t.feed(csi("?" + std::to_string(m) + "s"));
    for (int m = 2000; m < 2040; m++) t.feed(csi("?" + std::to_string(m) + "l"));
    t.feed(csi("?2039r") + csi("?2039$p"));
    EXPECT_EQ(t.replies(), "\x1b[?2039;1$y");
    t.feed(csi("5;10r") + csi("?6h"));
    EXPECT_EQ(t.row(), 4);
    t.feed(csi("?6l"));
    EXPECT_EQ(t.row(), 0);
}

TEST(Modes, SynchronizedOutputRaisesBurst) {
    Term t;
    t.feed(csi("?2026h"));
    EXPECT_TRUE(t.p().modes.synchronized_output);
    EXPECT_TRUE(t.p().sync_output_burst);
}

TEST(Winops, SizeRequests) {
    struct Case {
        const char* name;
        std::string input;
        int64_t rows, cols;
        int64_t decslpp;
    } cases[] = {
        {"8;30;100", csi("8;30;100t"), 30, 100, 24},
        {"4;480;800", csi("4;480;800t"), 30, 100, 24},
        {"DECSLPP", csi("30t"), 30, 80, 30},
        {"30;1 does nothing", csi("30;1t"), 24, 80, 24},
        {"0 rows ignored", csi("8;0;0t"), 24, 80, 24},
        {"maximise and restore", csi("8;30;100t") + csi("9;1t") + csi("9;0t"), 30, 100, 24},
        {"full screen toggle", csi("8;30;100t") + csi("10;2t") + csi("10;2t"), 30, 100, 24},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed(c.input);
        EXPECT_EQ(t.s().rows, c.rows) << c.name;
        EXPECT_EQ(t.s().cols, c.cols) << c.name;
        EXPECT_EQ(t.t->rows, c.rows) << c.name;
        EXPECT_EQ(t.p().decslpp, c.decslpp) << c.name;
    }
    Term t;
    t.feed(csi("8;30;100t"));
    EXPECT_EQ(t.t->external_resize_pending.load(), 1u);
    t.feed(csi("9;1t") + csi("9;0t") + csi("9;0t") + csi("18t"));
    EXPECT_EQ(t.replies(), "\x1b[8;30;100t");
}

// While a view sets the size, what the application asks for cannot be shown
// by a window that keeps its size: the request is declined, the parser's
// window reports the real size, and a column mode switch keeps its other
// effects (home, cleared screen, full margins) on the screen as it is. Here
// the window is 75 x 20, narrower than an 80-column switch.
TEST(Winops, RequestsAreDeclinedWhileAViewSetsTheSize) {
    struct Case {
        const char* name;
        std::string input;
        std::string line4;  // the fifth row afterwards
    } cases[] = {
        {"80 columns", csi("?40h") + csi("?3l") + csi("5;70H") + csi("42CX"), std::string(74, ' ') + "X"},
        {"132 columns", csi("?40h") + csi("?3h") + csi("5;70H") + csi("42CX"), std::string(74, ' ') + "X"},
        {"8;30;100", csi("5;1HX") + csi("8;30;100t"), "X"},
        {"4;480;800", csi("5;1HX") + csi("4;480;800t"), "X"},
        {"DECSLPP", csi("5;1HX") + csi("30t"), "X"},
        {"maximise", csi("5;1HX") + csi("9;1t"), "X"},
        {"full reset", csi("?40h") + csi("?3h") + "\x1b" "c" + csi("5;1HX"), "X"},
    };
    for (const Case& c : cases) {
        Term t(20, 75);
        {
            std::lock_guard<std::mutex> lock(t.t->mutex);
            t.t->size_set_by_view = true;
        }
        t.feed("old text" + c.input);
        // The rest of the chunk of the switch ran on a 75-column screen too.
        t.feed(csi("?7l") + csi("5;70H") + csi("42C") + csi("2D") + "Y");
        EXPECT_EQ(t.s().rows, 20) << c.name;
        EXPECT_EQ(t.s().cols, 75) << c.name;
        EXPECT_EQ(t.t->rows, 20) << c.name;
        EXPECT_EQ(t.t->cols, 75) << c.name;
        EXPECT_EQ(t.t->external_resize_pending.load(), 0u) << c.name;
        EXPECT_EQ(t.p().margin_right, 74) << c.name;
        std::string want = c.line4;
        want.resize(std::max<size_t>(want.size(), 73), ' ');
        want[72] = 'Y';
        EXPECT_EQ(t.line(4), want) << c.name;
        t.feed(csi("18t") + csi("14t"));
        EXPECT_EQ(t.replies(), "\x1b[8;20;75t\x1b[4;320;600t") << c.name;
    }
    // The column switches cleared the screen; the window operations did not.
    Term t(20, 75);
    t.t->size_set_by_view = true;
    t.feed("old text" + csi("?40h") + csi("?3l"));
    EXPECT_EQ(t.line(0), "");
    EXPECT_EQ(t.row(), 0);
    EXPECT_EQ(t.col(), 0);
}

// Every size change returns the scrolling region and the left and right
// margins to the whole screen, as xterm does (DECRQSS there answers 1;30r
// and 1;80s after 5;10r, 10;40s and a resize to 30 rows); the margin mode
// and the cursor stay.
TEST(Winops, SizeChangeResetsRegionAndMargins) {
    struct Case {
        const char* name;
        std::string size, region, margins;
    } cases[] = {
        {"grown", csi("8;30;80t"), "1;30r", "1;80s"},
        {"shrunk through the region", csi("8;8;80t"), "1;8r", "1;80s"},
        {"narrower", csi("8;24;40t"), "1;24r", "1;40s"},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed(csi("5;10r") + csi("?69h") + csi("10;40s") + csi("7;20H") + c.size);
        t.replies();
        t.feed("\x1bP$qr\x1b\\" "\x1bP$qs\x1b\\" + csi("?69$p") + csi("6n"));
        EXPECT_EQ(t.replies(), "\x1bP1$r" + c.region + "\x1b\\\x1bP1$r" + c.margins + "\x1b\\\x1b[?69;1$y\x1b[7;20R")
            << c.name;
    }
    // The rows the taller screen adds take part in the scroll: after an
    // editor's 1;24 region, a shell's line feeds on a 30-row screen move
    // the whole screen.
    Term t;
    t.feed(csi("1;24r") + csi("8;30;80t") + csi("1;1H") + "top");
    for (int i = 1; i < 30; i++) t.feed("\r\n" + std::to_string(i));
    t.feed("\r\nlast");
    EXPECT_EQ(t.line(0), "1");
    EXPECT_EQ(t.line(28), "29");
    EXPECT_EQ(t.line(29), "last");
}

TEST(Winops, TitleStack) {
    Term t;
    t.feed("\x1b]2;A\x07" + csi("22;2t") + "\x1b]2;B\x07" + csi("23;2t"));
    EXPECT_EQ(title(t), "A");
    t.feed("\x1b]1;icon\x07" + csi("22;2t") + csi("23;1t"));
    EXPECT_EQ(icon(t), "icon");
    EXPECT_TRUE(t.p().title_stack.empty());
    t.feed("\x1b]0;both\x07" + csi("22t") + "\x1b]0;x\x07" + csi("23t"));
    EXPECT_EQ(title(t), "both");
    EXPECT_EQ(icon(t), "both");
}

TEST(Winops, TitleStackDropsTheOldestWhenFull) {
    Term t;
    std::string pushes;
    for (size_t i = 0; i <= PARSER_TITLE_STACK_MAX; i++) pushes += "\x1b]2;t" + std::to_string(i) + "\x07" + csi("22;2t");
    t.feed(pushes);
    EXPECT_EQ(t.p().title_stack.size(), PARSER_TITLE_STACK_MAX);
    t.feed(csi("23;2t"));
    EXPECT_EQ(title(t), "t" + std::to_string(PARSER_TITLE_STACK_MAX));
    std::string pops;
    for (size_t i = 1; i < PARSER_TITLE_STACK_MAX; i++) pops += csi("23;2t");
    t.feed(pops);
    EXPECT_EQ(title(t), "t1");  // t0 was dropped
    EXPECT_TRUE(t.p().title_stack.empty());
    t.feed(csi("23;2t"));
    EXPECT_EQ(title(t), "t1");
}

TEST(Titles, SettingAndHexForms) {
    Term t;
    t.feed("\x1b]0;hello\x07");
    EXPECT_EQ(title(t), "hello");
    EXPECT_EQ(icon(t), "hello");
    t.feed("\x1b]2;x\x1b\\");
    EXPECT_EQ(title(t), "x");
    EXPECT_EQ(icon(t), "hello");
    t.feed(csi(">0t") + "\x1b]2;414243\x07");
    EXPECT_EQ(title(t), "ABC");
    t.feed("\x1b]2;4G\x07");  // not hex: stored as it is
    EXPECT_EQ(title(t), "4G");
    t.feed(csi(">0T") + "\x1b]2;\x07");
    EXPECT_EQ(title(t), "");
}

// Stored titles hold no controls (the view shows them); their report never
// carries them back (it is empty, see the replies' tests).
TEST(Titles, ControlCharactersAreRemovedButUtf8Survives) {
    struct Case {
        const char* name;
        std::string set;
        std::string stored;
    } cases[] = {
        {"CR LF and SOH", "\x1b]2;rm -rf x\r\n\x01\x07", "rm -rf x"},
        {"hex-encoded ESC", "\x1b[>0t\x1b]2;411B5B3342\x07", "A[3B"},
        {"DEL", "\x1b]2;a\x7f" "b\x07", "ab"},
        {"C1 as UTF-8", "\x1b]2;a\xc2\x9b" "b\x07", "ab"},
        {"stray C1 byte", "\x1b]2;a\x9b" "b\x07", "ab"},
        {"UTF-8 title kept whole", "\x1b]2;caf\xc3\xa9 \xe2\x9c\x93 \xe4\xb8\xad\x07", "caf\xc3\xa9 \xe2\x9c\x93 \xe4\xb8\xad"},
        {"hex-decoded controls", "\x1b[>0t\x1b]2;410D0A42\x07", "AB"},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed(c.set);
        EXPECT_EQ(title(t), c.stored) << c.name;
        t.feed(csi("21t"));
        EXPECT_EQ(t.replies(), "\x1b]l\x1b\\") << c.name;
    }
}

}  // namespace

namespace {

TEST(Modes, ResizeWhileOnTheAlternateScreenKeepsTheMainScreen) {
    Term t;
    t.feed("main text" + std::string("\x1b[?1049h") + "alt text" + "\x1b[8;10;40t");
    EXPECT_EQ(t.s().cols, 40);
    EXPECT_EQ(t.line(0), "         alt text");  // 1049 keeps the cursor column
    t.feed("\x1b[?1049l");
    EXPECT_EQ(t.line(0), "main text");
    EXPECT_EQ(t.s().rows, 10);
}

}  // namespace

namespace {

// DECSC saves what decides how the next character is written; DECRC (and
// its other forms) brings all of it back.
TEST(SavedCursor, RestoreBringsBackPenCharacterSetsOriginAndPendingWrap) {
    struct Case {
        const char* name;
        std::string save, restore;
    } cases[] = {
        {"DECSC DECRC", "\x1b" "7", "\x1b" "8"},
        {"SCOSC SCORC", csi("s"), csi("u")},
        {"mode 1048", csi("?1048h"), csi("?1048l")},
    };
    for (const Case& c : cases) {
        Term t;
        // Red bold on blue, concealed with an underline colour, line drawing
        // in G1 invoked by SO, origin mode in a region, cursor on the last
        // column with a wrap pending.
        t.feed(csi("1;31;44;8;58;5;33m") + "\x1b)0\x0e" + csi("3;20r") + csi("?6h") + csi("1;80H") + "x");
        ASSERT_TRUE(t.p().wrap_pending) << c.name;
        t.feed(c.save);
        t.feed(csi("0m") + "\x0f\x1b(B" + csi("?6l") + csi("10;10H"));
        t.feed(c.restore);
        EXPECT_EQ(t.p().pen_fg, 0x01000001u) << c.name;
        EXPECT_EQ(t.p().pen_bg, 0x01000004u) << c.name;
        EXPECT_EQ(t.p().pen_attrs, Attr_Bold) << c.name;
        EXPECT_EQ(t.p().pen_ext_attrs, Ext_Invisible) << c.name;
        EXPECT_NE(t.p().pen_underline, 0) << c.name;
        EXPECT_TRUE(t.p().modes.origin_mode) << c.name;
        EXPECT_TRUE(t.p().wrap_pending) << c.name;
        EXPECT_EQ(t.row(), 2) << c.name;
        EXPECT_EQ(t.col(), 79) << c.name;
        // The pending wrap and G1 line drawing act on what is written next.
        t.feed("lqk");
        EXPECT_EQ(t.cell(3, 0).codepoint, 0x250Cu) << c.name;
        EXPECT_EQ(t.cell(3, 1).codepoint, 0x2500u) << c.name;
        EXPECT_EQ(t.cell(3, 2).codepoint, 0x2510u) << c.name;
        EXPECT_EQ(t.cell(3, 2).fg, 0x01000001u) << c.name;
    }
}

TEST(SavedCursor, AlternateScreenRestoresTheMainScreensPen) {
    Term t;
    t.feed(csi("32m") + "\x1b(0" + csi("?1049h") + csi("0m") + "\x1b(B" + csi("?1049l") + "q");
    EXPECT_EQ(t.cell(0, 0).codepoint, 0x2500u);
    EXPECT_EQ(t.cell(0, 0).fg, 0x01000002u);
}

TEST(SavedCursor, UnwrittenSlotRestoresHomeAndDefaults) {
    Term t;
    t.feed(csi("1;31m") + "\x1b(0" + csi("5;5H") + "\x1b" "8" + "q");
    EXPECT_EQ(t.cell(0, 0).codepoint, uint32_t('q'));
    EXPECT_EQ(t.cell(0, 0).fg, PACKED_DEFAULT_FG);
    EXPECT_EQ(t.cell(0, 0).attrs, 0);
}

}  // namespace
