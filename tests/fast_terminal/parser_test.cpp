// The byte machine, control characters, ESC and CSI sequences and SGR, as
// tables of input and resulting screen, cursor or pen.
#include <gtest/gtest.h>

#include "term_harness.h"

namespace {

const std::string ESC = "\x1b";
std::string csi(const std::string& s) { return "\x1b[" + s; }

TEST(ParserBytes, ParametersSaturateAndExcessIsDropped) {
    Term t;
    t.feed(csi("99999;1234567H"));  // clamped to the screen afterwards; check the stored values
    EXPECT_EQ(t.p().params[0], 65535);
    EXPECT_EQ(t.p().params[1], 12345);
    // Leading zeros use up no digits: the value behind them counts.
    t.feed(csi("00000000004;0000000012H"));
    EXPECT_EQ(t.row(), 3);
    EXPECT_EQ(t.col(), 11);
    t.feed(csi("0000000;0000000000012345678H"));
    EXPECT_EQ(t.p().params[0], 0);
    EXPECT_TRUE(t.p().param_has_value[0]);
    EXPECT_EQ(t.p().params[1], 12345);
    std::string twenty;
    for (int i = 1; i <= 20; i++) twenty += std::to_string(i) + (i < 20 ? ";" : "");
    t.feed(csi(twenty + "x"));
    EXPECT_EQ(t.p().param_count, 16);
    EXPECT_EQ(t.p().params[14], 15);
    // Digits after the 16th parameter are dropped, not appended to it.
    EXPECT_EQ(t.p().params[15], 16);
}

TEST(ParserBytes, StringLengthLimit) {
    Term t;
    t.feed("\x1b]2;" + std::string(251, 'a') + "\x07");  // 255 bytes of body
    EXPECT_EQ(t.p().title_len, 251);
    t.feed("\x1b]2;" + std::string(296, 'b') + "\x07");  // 300 bytes: discarded whole
    EXPECT_EQ(t.p().title_len, 251);
    EXPECT_EQ(t.p().title_buf[0], 'a');
    t.feed("\x1b]2;ok\x1b\\");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(t.p().title_buf), t.p().title_len), "ok");
}

TEST(ParserBytes, Utf8DecodingAndInvalidBytes) {
    struct Case {
        const char* name;
        std::string input;
        std::string line0;
    } cases[] = {
        {"two-byte and three-byte", "\xc3\xa9\xe2\x82\xac", "\xc3\xa9\xe2\x82\xac"},
        {"truncated sequence then ASCII", "\xe2\x82" "A", "\xef\xbf\xbd" "A"},
        {"lone continuation in 7-bit mode", "\x80", "\xef\xbf\xbd"},
        {"C1 byte in 7-bit mode", "\x9b" "1m", "\xef\xbf\xbd" "1m"},
        {"0xF8 and above", "\xf8\xff", "\xef\xbf\xbd\xef\xbf\xbd"},
        {"surrogate becomes U+FFFD", "\xed\xa0\x80", "\xef\xbf\xbd"},
        {"DEL ignored", "a\x7f" "b", "ab"},
        {"CJK is wide", "\xe4\xb8\xad" "x", "\xe4\xb8\xad" "x"},
        {"combining mark joins its base", "e\xcc\x81", "e\xcc\x81"},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed(c.input);
        EXPECT_EQ(t.line(0), c.line0) << c.name;
    }
    Term wide;
    wide.feed("\xe4\xb8\xad");
    EXPECT_EQ(wide.cell(0, 0).width, 2);
    EXPECT_EQ(wide.cell(0, 1).width, 0);
    EXPECT_EQ(wide.col(), 2);
}

TEST(ParserBytes, EightBitControlsOnlyWhenSelected) {
    Term t;
    t.feed("\x80");
    EXPECT_EQ(t.line(0), "\xef\xbf\xbd");
    t.feed(ESC + " G" + "\r\x80" + "\x9b" + "5G*");  // 0x80 ignored as C1, 0x9B introduces CSI
    EXPECT_EQ(t.line(0), "\xef\xbf\xbd   *");
    t.feed(ESC + " F" + "\x9b");
    EXPECT_EQ(t.p().state, Ground);
}

TEST(ParserBytes, ControlsInsideSequences) {
    Term t;
    t.feed(csi("3\x18;5H"));  // CAN does not cancel
    EXPECT_EQ(t.row(), 2);
    EXPECT_EQ(t.col(), 4);
    t.feed(csi("1;1") + ESC + "[10;10H");  // ESC restarts
    EXPECT_EQ(t.row(), 9);
    t.feed(csi("2\r;2H"));  // CR executes inside, then the sequence completes
    EXPECT_EQ(t.row(), 1);
    EXPECT_EQ(t.col(), 1);
    // BEL is data inside DCS: "$q<BEL>m" is an unknown request (not the
    // known "m"), answered as invalid.
    t.feed("\x1bP$q\x07m\x1b\\");
    EXPECT_EQ(t.replies(), "\x1bP0$r\x1b\\");
}

TEST(C0AndEsc, CursorControls) {
    struct Case {
        const char* name;
        std::string input;
        int64_t row, col;
    } cases[] = {
        {"HT from 0", "\t", 0, 8},
        {"HT past 248 goes to the last column", csi("250G") + "\t", 0, 79},
        {"HTS and TBC", csi("4G") + ESC + "H" + "\r\t" + csi("0g") + "\r\t", 0, 8},
        {"TBC 3 clears all", csi("3g") + "\t", 0, 79},
        {"CBT", csi("20G") + csi("2Z"), 0, 8},
        {"BS at column 0 stays", "\b", 0, 0},
        {"CR LF", "abc\r\n", 1, 0},
        {"VT and FF are line feeds", "a\x0b\x0c", 2, 1},
        {"LNM makes LF return", csi("20h") + "abc\n", 1, 0},
        {"LF below region at last row does not scroll", csi("1;10r") + csi("24;5H") + "\n", 23, 4},
        {"RI at top scrolls down", ESC + "M", 0, 0},
        {"NEL", "abc" + ESC + "E", 1, 0},
        {"IND keeps column", "abc" + ESC + "D", 1, 3},
        {"DECSC DECRC", csi("5;6H") + ESC + "7" + csi("H") + ESC + "8", 4, 5},
        {"DECRC unwritten slot homes", csi("5;6H") + ESC + "8", 0, 0},
        {"SCOSC SCORC", csi("3;4H") + csi("s") + csi("H") + csi("u"), 2, 3},
        {"back index moves left", csi("1;5H") + ESC + "6", 0, 3},
        {"forward index moves right", ESC + "9", 0, 1},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed(c.input);
        EXPECT_EQ(t.row(), c.row) << c.name;
        EXPECT_EQ(t.col(), c.col) << c.name;
    }
}

TEST(C0AndEsc, CarriageReturnWithMargins) {
    Term t;
    t.feed(csi("?69h") + csi("11;21s"));
    t.feed(csi("1;5H\r"));
    EXPECT_EQ(t.col(), 0);
    t.feed(csi("1;15H\r"));
    EXPECT_EQ(t.col(), 10);
    t.feed(csi("1;40H\r"));
    EXPECT_EQ(t.col(), 10);
}

// While DECLRMM is on every CSI s sets the margins, missing parameters
// meaning the whole width, as in xterm (after 1;40s a bare CSI s answers
// 1;80s, CSI 5 s answers 5;80s); off, a bare CSI s saves the cursor.
TEST(CsiS, SetsMarginsWhileTheModeIsOnElseSavesTheCursor) {
    struct Case {
        const char* name;
        std::string input, margins;
    } cases[] = {
        {"bare CSI s returns to full width", csi("1;40s") + csi("s"), "1;80s"},
        {"one parameter keeps the right edge at the screen", csi("1;40s") + csi("5s"), "5;80s"},
        {"two parameters", csi("11;21s"), "11;21s"},
        {"right not past left is ignored", csi("11;21s") + csi("30;30s"), "11;21s"},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed(csi("?69h") + c.input + "\x1bP$qs\x1b\\");
        EXPECT_EQ(t.replies(), "\x1bP1$r" + c.margins + "\x1b\\") << c.name;
    }
    // Lines wrap at the full width again after the bare CSI s.
    Term t;
    t.feed(csi("?69h") + csi("1;40s") + csi("s") + std::string(50, 'x'));
    EXPECT_EQ(t.line(0), std::string(50, 'x'));
    // With the mode off it is the cursor save.
    Term u;
    u.feed(csi("?69h") + csi("1;40s") + csi("?69l") + csi("3;4H") + csi("s") + csi("H") + csi("u"));
    EXPECT_EQ(u.row(), 2);
    EXPECT_EQ(u.col(), 3);
}

TEST(C0AndEsc, ReverseWraparound) {
    Term t(5, 10);
    t.feed(csi("?45h") + "0123456789ab" + csi("2;1H") + "\b");
    EXPECT_EQ(t.row(), 0);  // row 0 carries its wrap flag
    EXPECT_EQ(t.col(), 9);
    t.feed(csi("4;1H") + "\b");
    EXPECT_EQ(t.row(), 3);  // row 2 is not wrapped
    EXPECT_EQ(t.col(), 0);
    t.feed(csi("?1045h") + csi("1;1H") + "\b");
    EXPECT_EQ(t.row(), 4);  // extended: wraps from the top to the last row
    EXPECT_EQ(t.col(), 9);
}

TEST(C0AndEsc, BackAndForwardIndexShiftAtTheEdges) {
    Term t(2, 5);
    t.feed("abcde\r\nfghij" + csi("1;1H") + ESC + "6");
    EXPECT_EQ(t.line(0), " abcd");
    EXPECT_EQ(t.line(1), " fghi");
    t.feed(csi("1;5H") + ESC + "9");
    EXPECT_EQ(t.line(0), "abcd");
    EXPECT_EQ(t.line(1), "fghi");
}

TEST(C0AndEsc, CharsetsAndAlignment) {
    Term t;
    t.feed(ESC + "(0lqkxA" + ESC + "(B" + "q" + ESC + ")A\x0e#\x0f#");
    EXPECT_EQ(t.line(0), "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\xe2\x94\x82" "Aq\xc2\xa3#");
    t.feed(csi("5;10r") + csi("?69h") + ESC + "#8");
    EXPECT_EQ(t.line(0), std::string(80, 'E'));
    EXPECT_EQ(t.line(23), std::string(80, 'E'));
    EXPECT_EQ(t.row(), 0);
    EXPECT_EQ(t.p().scroll_bottom, 0);
    EXPECT_FALSE(t.p().modes.left_right_margins);
}

TEST(Csi, CursorAddressing) {
    struct Case {
        const char* name;
        std::string input;
        int64_t row, col;
    } cases[] = {
        {"CUP no params", csi("5;5H") + csi("H"), 0, 0},
        {"CUP 0;0", csi("5;5H") + csi("0;0H"), 0, 0},
        {"CUP clamps", csi("999;999H"), 23, 79},
        {"HVP", csi("3;7f"), 2, 6},
        {"origin mode", csi("5;10r") + csi("?6h") + csi("1;1H"), 4, 0},
        {"origin mode keeps CUP inside the region", csi("5;10r") + csi("?6h") + csi("99;1H"), 9, 0},
        {"origin mode keeps VPA inside the region", csi("5;10r") + csi("?6h") + csi("1;5H") + csi("99d"), 9, 4},
        {"origin mode VPA within the region", csi("5;10r") + csi("?6h") + csi("3d"), 6, 0},
        {"VPA without origin mode ignores the region", csi("5;10r") + csi("99d"), 23, 0},
        {"origin mode keeps CUP inside the margins",
         csi("?69h") + csi("11;21s") + csi("5;10r") + csi("?6h") + csi("99;99H"), 9, 20},
        {"origin mode keeps CHA inside the margins", csi("?69h") + csi("11;21s") + csi("?6h") + csi("99G"), 0, 20},
        {"CHA without origin mode ignores the margins", csi("?69h") + csi("11;21s") + csi("99G"), 0, 79},
        {"DECSTBM homes", csi("10;10H") + csi("5;10r"), 0, 0},
        {"CUU stops at region top", csi("5;10r") + csi("7;1H") + csi("9A"), 4, 0},
        {"CUU outside region to row 0", csi("5;10r") + csi("3;1H") + csi("9A"), 0, 0},
        {"CUD stops at region bottom", csi("5;10r") + csi("6;1H") + csi("20B"), 9, 0},
        {"CUF stops at last column", csi("200C"), 0, 79},
        {"CUB", csi("1;10H") + csi("3D"), 0, 6},
        // After a write into the last column the cursor is still in it (the
        // wrap only pending), so a step left lands one column left of it.
        {"CUB after a write into the last column", std::string(80, 'a') + csi("D"), 0, 78},
        {"CUB 3 after a write into the last column", std::string(80, 'a') + csi("3D"), 0, 76},
        {"CNL", csi("1;10H") + csi("2E"), 2, 0},
        {"CPL", csi("5;10H") + csi("2F"), 2, 0},
        {"CHA", csi("7G"), 0, 6},
        {"HPA", csi("7`"), 0, 6},
        {"HPR", csi("3a") + csi("2a"), 0, 5},
        {"VPA", csi("7d"), 6, 0},
        {"VPR", csi("7e") + csi("100e"), 23, 0},
        {"private marker not first uses the plain table", "\x1b[5$?H", 0, 0},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed(c.input);
        EXPECT_EQ(t.row(), c.row) << c.name;
        EXPECT_EQ(t.col(), c.col) << c.name;
    }
}

TEST(Csi, RegionIgnoredWhenInvalid) {
    for (const char* r : {"12;5r", "5;5r", "30;40r"}) {
        Term t;
        t.feed(csi("3;3H") + csi(r));
        EXPECT_EQ(t.p().scroll_top, 0) << r;
        EXPECT_EQ(t.p().scroll_bottom, 0) << r;
        EXPECT_EQ(t.row(), 2) << r;
    }
}

// A program that assumes more lines than the screen has (24 on a window of
// 20) gets its region up to the last line, and scrolling within it works.
TEST(Csi, RegionBottomPastTheScreenEndsAtTheLastLine) {
    Term t(20, 80);
    t.feed(csi("3;24r"));
    EXPECT_EQ(t.p().scroll_top, 2);
    EXPECT_EQ(t.p().scroll_bottom, 20);
    t.feed("top" + csi("3;1H") + "first" + csi("20;1H") + "\n");
    EXPECT_EQ(t.line(0), "top");  // above the region: stays
    EXPECT_EQ(t.line(2), "");     // the region's first line scrolled away
    t.feed(csi("?6h") + csi("18;1HX"));  // origin mode: row 18 of the region is the last
    EXPECT_EQ(t.row(), 19);
}

TEST(Csi, Erasing) {
    struct Case {
        const char* name;
        std::string seq;
        std::string row1;  // the cursor row after "abcdefgh" on rows 0..2 and cursor at 2;4
        std::string row0, row2;
    } cases[] = {
        {"ED 0", csi("J"), "abc", "abcdefgh", ""},
        {"ED 1", csi("1J"), "    efgh", "", "abcdefgh"},
        {"ED 2", csi("2J"), "", "", ""},
        {"EL 0", csi("K"), "abc", "abcdefgh", "abcdefgh"},
        {"EL 1", csi("1K"), "    efgh", "abcdefgh", "abcdefgh"},
        {"EL 2", csi("2K"), "", "abcdefgh", "abcdefgh"},
        {"ECH", csi("2X"), "abc  fgh", "abcdefgh", "abcdefgh"},
        {"ED 9 does nothing", csi("9J"), "abcdefgh", "abcdefgh", "abcdefgh"},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed("abcdefgh\r\nabcdefgh\r\nabcdefgh" + csi("2;4H") + c.seq);
        EXPECT_EQ(t.line(0), c.row0) << c.name;
        EXPECT_EQ(t.line(1), c.row1) << c.name;
        EXPECT_EQ(t.line(2), c.row2) << c.name;
        EXPECT_EQ(t.row(), 1) << c.name;
        EXPECT_EQ(t.col(), 3) << c.name;
    }
}

TEST(Csi, ProtectedCellsSurviveTheMatchingErase) {
    Term t;
    // DECSCA-protected "bc" survives DECSEL but not EL; SPA-protected "yz" survives EL.
    t.feed("a" + csi("1\"q") + "bc" + csi("0\"q") + "d" + csi("1;1H") + csi("?2K"));
    EXPECT_EQ(t.line(0), " bc");
    t.feed(csi("2K"));
    EXPECT_EQ(t.line(0), "");
    t.feed(csi("2;1H") + "x" + ESC + "V" + "yz" + ESC + "W" + csi("2;1H") + csi("2K"));
    EXPECT_EQ(t.line(1), " yz");
}

TEST(Csi, EraseUsesThePenBackground) {
    Term t;
    t.feed(csi("44m") + csi("2J"));
    EXPECT_EQ(t.cell(5, 5).bg, 0x01000004u);
    EXPECT_EQ(t.cell(5, 5).codepoint, 0u);
}

TEST(Sgr, PenValues) {
    struct Case {
        std::string seq;
        Packed_Color fg, bg;
        uint8_t attrs;
    } cases[] = {
        {csi("1;31m") + csi("m"), PACKED_DEFAULT_FG, 0, 0},
        {csi("1;31m") + csi("0m"), PACKED_DEFAULT_FG, 0, 0},
        {csi("1;31m"), 0x01000001, 0, Attr_Bold},
        {csi("1;2;31m") + csi("22m"), 0x01000001, 0, 0},
        {csi("38;5;196m"), 0x020000C4, 0, 0},
        {csi("38:5:196m"), 0x020000C4, 0, 0},
        {csi("38;2;255;128;0m"), 0x030080FF, 0, 0},
        // The colon form may carry a colour-space field before red, green
        // and blue (empty or a number): with four or more fields after the
        // 2 the first is that field; with three they are the colour.
        {csi("38:2::10:20:30m"), 0x031E140A, 0, 0},
        {csi("48:2:0:1:2:3m"), PACKED_DEFAULT_FG, 0x03030201, 0},
        {csi("38:2::10:20:30:0:0;1m"), 0x031E140A, 0, Attr_Bold},
        {csi("38:2:10:20:30m"), 0x031E140A, 0, 0},
        {csi("38:5:202m"), 0x020000CA, 0, 0},
        {csi("38;2;10;20;30;1m"), 0x031E140A, 0, Attr_Bold},
        {csi("38;2;1;2m"), PACKED_DEFAULT_FG, 0, Attr_Bold | Attr_Dim},
        {csi("48m"), PACKED_DEFAULT_FG, PACKED_DEFAULT_FG, 0},
        {csi("4:3m"), PACKED_DEFAULT_FG, 0, Attr_Double_Underline},
        {csi("4;21m") + csi("4:0m"), PACKED_DEFAULT_FG, 0, 0},
        {csi("4m"), PACKED_DEFAULT_FG, 0, Attr_Underline},
        {csi("97;104m"), 0x0100000F, 0x0100000C, 0},
        {csi("3;5;7;9m") + csi("23;25m"), PACKED_DEFAULT_FG, 0, Attr_Inverse | Attr_Strikethrough},
        {csi("7;9m") + csi("27;29m"), PACKED_DEFAULT_FG, 0, 0},
        {csi("58;2;1;2;3;1m"), PACKED_DEFAULT_FG, 0, Attr_Bold},
        {csi("31;42m") + csi("39;49m"), PACKED_DEFAULT_FG, 0, 0},
        {csi("6;8;53m"), PACKED_DEFAULT_FG, 0, 0},
        // 17 parameters: the 17th (bold) is dropped.
        {csi("0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;0;1m"), PACKED_DEFAULT_FG, 0, 0},
    };
    for (const Case& c : cases) {
        Term t;
        t.feed(c.seq);
        EXPECT_EQ(t.p().pen_fg, c.fg) << c.seq.substr(1);
        EXPECT_EQ(t.p().pen_bg, c.bg) << c.seq.substr(1);
        EXPECT_EQ(t.p().pen_attrs, c.attrs) << c.seq.substr(1);
    }
}

// Concealment and the underline colour are not in the attribute byte: the
// cells written after SGR 8 / 58 carry them, whichever print path wrote
// them (the ASCII fill or one character at a time), and 28 / 59 / 0 end them.
TEST(Sgr, ConcealAndUnderlineColourReachTheCells) {
    const Packed_Color red = packed_color_rgb(255, 0, 0), idx = packed_color_indexed(33);
    struct Case {
        const char* what;
        std::string seq;  // prints "ab" then "\xC3\xA9" (one character the slow path writes)
        uint8_t ext;
        Packed_Color underline;  // 0: none
    } cases[] = {
        {"plain", "", 0, 0},
        {"concealed", csi("8m"), Ext_Invisible, 0},
        {"revealed again", csi("8m") + csi("28m"), 0, 0},
        {"direct underline colour", csi("4;58;2;255;0;0m"), 0, red},
        {"colon form, indexed", csi("58:5:33m"), 0, idx},
        {"colon form with a colour space", csi("4;58:2::255:0:0m"), 0, red},
        {"underline colour reset", csi("58;5;33m") + csi("59m"), 0, 0},
        {"SGR 0 ends both", csi("8;58;5;33m") + csi("0m"), 0, 0},
        {"an underline colour with nothing after it is none", csi("58m"), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Term t;
        t.feed(c.seq + "ab\xC3\xA9");
        const Fast_Screen& s = t.t->screen;
        for (int col : {0, 1, 2}) {
            const Fast_Cell& cell = t.cell(0, col);
            EXPECT_EQ(cell.ext_attrs, c.ext) << col;
            const Packed_Color got = cell.underline == 0 || cell.underline >= s.underline_colors.size()
                                         ? 0
                                         : s.underline_colors[cell.underline];
            EXPECT_EQ(got, c.underline) << col;
        }
    }
    // Cells keep their colour's index when later colours are added.
    Term t;
    t.feed(csi("58;2;255;0;0m") + "a" + csi("58;5;33m") + "b" + csi("58;2;255;0;0m") + "c");
    EXPECT_EQ(t.cell(0, 0).underline, t.cell(0, 2).underline);
    EXPECT_NE(t.cell(0, 0).underline, t.cell(0, 1).underline);
    EXPECT_EQ(t.t->screen.underline_colors[t.cell(0, 1).underline], idx);
}

TEST(Csi, FullAndSoftReset) {
    Term t;
    t.feed(csi("1;31m") + csi("5;10r") + "text" + csi("?1049h") + "alt" + csi("!p"));
    EXPECT_TRUE(t.p().modes.alt_screen);
    EXPECT_EQ(t.line(0), "    alt");  // 1049 keeps the cursor column
    EXPECT_EQ(t.p().pen_fg, PACKED_DEFAULT_FG);
    EXPECT_EQ(t.p().scroll_bottom, 0);
    t.feed(ESC + "c");
    EXPECT_FALSE(t.p().modes.alt_screen);
    EXPECT_EQ(t.text(), std::string(24, '\n'));
    EXPECT_FALSE(t.p().resize_pending);

    Term wide(24, 132);
    wide.feed(ESC + "c");
    EXPECT_TRUE(wide.p().resize_pending || wide.s().cols == 80);
    EXPECT_EQ(wide.s().cols, 80);  // applied after the chunk
}

TEST(Csi, Decscl) {
    Term t;
    t.feed("x" + csi("62;1\"p"));
    EXPECT_EQ(t.p().vt_level, 2);
    EXPECT_FALSE(t.p().c1_controls);
    EXPECT_EQ(t.line(0), "");
    t.feed(csi(";2\"p"));
    EXPECT_EQ(t.p().vt_level, 2);
    EXPECT_TRUE(t.p().c1_controls);
    EXPECT_EQ(t.p().decscl_7bit, 0);
}

TEST(Csi, DecstrKeepsTheAlternateScreen) {
    Term t;
    t.feed(csi("?1049h") + "on alt" + csi("!p"));
    EXPECT_TRUE(t.p().modes.alt_screen);
    EXPECT_EQ(t.line(0), "on alt");
}

TEST(Csi, MouseModesAreRecorded) {
    Term t;
    t.feed(csi("?1006;1000h"));
    EXPECT_EQ(t.p().modes.mouse_encoding, Mouse_Encoding::SGR);
    EXPECT_EQ(t.p().modes.mouse_tracking, Mouse_Mode::Normal);
    t.feed(csi("?1015h") + csi("?1006l"));
    EXPECT_EQ(t.p().modes.mouse_encoding, Mouse_Encoding::URXVT);
}

}  // namespace
