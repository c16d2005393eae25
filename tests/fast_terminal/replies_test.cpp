// Reply bytes: device attributes, status and cursor reports, mode reports,
// setting and capability queries, colour queries, window reports.
#include <gtest/gtest.h>

#include "term_harness.h"

namespace {

// Prefixes the two-byte 7-bit introducer, so csi("5n") feeds ESC [ 5 n. The parameters and the
// final byte are taken as given, which lets a case append any sequence and lets calls be joined
// with + to run in order.
std::string csi(const std::string& s) { return "\x1b[" + s; }
// The 7-bit string terminator. The expected OSC replies end with it even where the request ended
// with BEL (\x07), so a reply does not copy the terminator of its request.
const std::string ST = "\x1b\\";

// One exchange with a new terminal: input is fed in a single call, and reply is the exact
// concatenation of everything sent back. An empty reply asserts that the terminal stays silent,
// which is a different result from an error reply such as ESC P 0 $ r.
struct Reply_Case {
    const char* name;
    std::string input;
    std::string reply;
};

// Gives each case its own Term, so a conformance level, mode, pen or palette entry changed by one
// case cannot alter the next. Any set-up a case needs therefore has to be part of its own input.
// EXPECT_EQ rather than ASSERT_EQ lets the remaining cases run after a mismatch, and the name
// tells which one failed.
void run_cases(const std::vector<Reply_Case>& cases) {
    for (const Reply_Case& c : cases) {
        Term t;
        t.feed(c.input);
        EXPECT_EQ(t.replies(), c.reply) << c.name;
    }
}

// Cases that begin with CSI 6x " p lower the conformance level first, because the level changes
// both the attribute list and the shape of some reports: the extended cursor report ends in a page
// number by default, but not at level 3. In origin mode rows count from the top margin and stop at
// the bottom one: with region 5 to 10, a move to row 99 lands on screen row 10, reported as row 6.
TEST(Replies, DeviceAttributesAndStatus) {
    run_cases({
        {"DA1", csi("c"), "\x1b[?65;1;2;6;9;15;16;17;18;21;22;28;29c"},
        {"DA1 ignores Ps", csi("1c"), "\x1b[?65;1;2;6;9;15;16;17;18;21;22;28;29c"},
        {"DECID", "\x1bZ", "\x1b[?65;1;2;6;9;15;16;17;18;21;22;28;29c"},
        {"DA1 level 2", csi("62\"p") + csi("c"), "\x1b[?62;1;2;6;9;15;22;29c"},
        {"DA1 level 1", csi("61\"p") + csi("c"), "\x1b[?1;2c"},
        {"DA2", csi(">c"), "\x1b[>64;314;0c"},
        {"DA2 level 3", csi("63\"p") + csi(">c"), "\x1b[>24;314;0c"},
        {"DSR 5", csi("5n"), "\x1b[0n"},
        {"DSR other", csi("7n"), ""},
        {"CPR", csi("5;10H") + csi("6n"), "\x1b[5;10R"},
        {"CPR with origin mode", csi("5;10r") + csi("?6h") + csi("1;1H") + csi("6n"), "\x1b[1;1R"},
        {"CPR after CUP past the region in origin mode", csi("5;10r") + csi("?6h") + csi("99;1H") + csi("6n"), "\x1b[6;1R"},
        {"DECXCPR after VPA past the region in origin mode", csi("5;10r") + csi("?6h") + csi("99d") + csi("?6n"),
         "\x1b[?6;1;1R"},
        {"DECXCPR", csi("3;4H") + csi("?6n"), "\x1b[?3;4;1R"},
        {"DECXCPR level 3", csi("63\"p") + csi("3;4H") + csi("?6n"), "\x1b[?3;4R"},
        {"printer status", csi("?15n"), "\x1b[?13n"},
        {"UDK status", csi("?25n"), "\x1b[?20n"},
        {"keyboard status", csi("?26n"), "\x1b[?27;1;0;1n"},
        {"keyboard status level 3", csi("63\"p") + csi("?26n"), "\x1b[?27;1;0n"},
        {"locator status", csi("?55n"), "\x1b[?50n"},
        {"locator type", csi("?56n"), "\x1b[?57;1n"},
        {"macro space", csi("?62n"), "\x1b[0*{"},
        {"memory checksum", csi("?63;7n"), "\x1bP7!~0000" + ST},
        {"data integrity", csi("?75n"), "\x1b[?70n"},
        {"multi-session", csi("?85n"), "\x1b[?83n"},
        {"CSI ? p", csi("?12p"), "\x1b[?12;2$y"},
    });
}

// In a mode report the number after the semicolon is the state: 1 set, 2 reset, 4 permanently
// reset. A mode that needs a higher level than the current one answers 4, as does a number the
// terminal does not know. At level 2 the query itself gets no answer.
TEST(Replies, ModeReports) {
    run_cases({
        {"2004 never used", csi("?2004$p"), "\x1b[?2004;2$y"},
        {"2004 set", csi("?2004h") + csi("?2004$p"), "\x1b[?2004;1$y"},
        {"auto wrap from field", csi("?7$p"), "\x1b[?7;1$y"},
        {"cursor keys reset", csi("?1$p"), "\x1b[?1;2$y"},
        {"known reset mode never used", csi("?5$p"), "\x1b[?5;2$y"},
        {"mode 60 permanently reset", csi("?60$p"), "\x1b[?60;4$y"},
        {"mode 69 at level 3", csi("63\"p") + csi("?69$p"), "\x1b[?69;4$y"},
        {"mode 95 below level 5", csi("64\"p") + csi("?95$p"), "\x1b[?95;4$y"},
        {"ANSI insert mode", csi("4h") + csi("4$p"), "\x1b[4;1$y"},
        {"ANSI unknown", csi("3$p"), "\x1b[3;4$y"},
        {"no report below level 3", csi("62\"p") + csi("?7$p"), ""},
        {"soft reset resets the mode", csi("?2004h") + csi("!p") + csi("?2004$p"), "\x1b[?2004;2$y"},
        {"unknown mode never used", csi("?9999$p"), "\x1b[?9999;4$y"},
    });
    // Every mode the parser acts on or records answers 2 before a program
    // sets it (xterm answers 2 for each of these), then follows the mode.
    const int modes[] = {41, 45, 47, 1000, 1001, 1002, 1003, 1004, 1005, 1006, 1015, 1045, 1047, 1048, 1049, 2004, 2026};
    for (int mode : modes) {
        const std::string m = std::to_string(mode);
        // The three queries share one Term because each depends on the state the step before left.
        // A new Term for each mode keeps them apart: mouse modes replace one another and the
        // alternate-screen modes report a common screen, so a shared terminal would not start at
        // 2.
        Term t;
        t.feed(csi("?" + m + "$p"));
        EXPECT_EQ(t.replies(), "\x1b[?" + m + ";2$y") << mode;
        t.feed(csi("?" + m + "h") + csi("?" + m + "$p"));
        // Expecting just the second report here relies on replies() handing over what has arrived
        // since the last call; if it kept older replies, the first report would still be in front.
        EXPECT_EQ(t.replies(), "\x1b[?" + m + ";1$y") << mode;
        t.feed(csi("?" + m + "l") + csi("?" + m + "$p"));
        EXPECT_EQ(t.replies(), "\x1b[?" + m + ";2$y") << mode;
    }
    // A mode another one replaced reports reset; the three alternate-screen
    // modes report whether that screen is shown. Mode 40 starts set.
    run_cases({
        {"1000 replaced by 1002", csi("?1000h") + csi("?1002h") + csi("?1000$p"), "\x1b[?1000;2$y"},
        {"alternate screen entered by 47", csi("?47h") + csi("?1049$p"), "\x1b[?1049;1$y"},
        {"80/132 allowed from the start", csi("?40$p"), "\x1b[?40;1$y"},
    });
}

// A query is ESC P $ q, the setting's final characters, then ST. A known setting answers 1 $ r
// with its value in front of those same characters, so the result could be sent back as a control
// sequence: after CSI 5;10r the query for r returns 5;10r. An unknown one answers 0 $ r and
// nothing more. The space in the cursor style query is part of the setting's name. The default
// values come from the 24 by 80 screen.
TEST(Replies, SettingQueries) {
    run_cases({
        {"region default", "\x1bP$qr" + ST, "\x1bP1$r1;24r" + ST},
        {"region set", csi("5;10r") + "\x1bP$qr" + ST, "\x1bP1$r5;10r" + ST},
        {"SGR plain", "\x1bP$qm" + ST, "\x1bP1$r0m" + ST},
        {"SGR bold", csi("1m") + "\x1bP$qm" + ST, "\x1bP1$r0;1m" + ST},
        {"margins", "\x1bP$qs" + ST, "\x1bP1$r1;80s" + ST},
        {"lines per page", "\x1bP$qt" + ST, "\x1bP1$r24t" + ST},
        {"cursor style", csi("4 q") + "\x1bP$q q" + ST, "\x1bP1$r4 q" + ST},
        {"protection", csi("1\"q") + "\x1bP$q\"q" + ST, "\x1bP1$r1\"q" + ST},
        {"conformance", "\x1bP$q\"p" + ST, "\x1bP1$r65;1\"p" + ST},
        {"DECSACE", csi("2*x") + "\x1bP$q*x" + ST, "\x1bP1$r2*x" + ST},
        {"DECSASD", csi("1$}") + "\x1bP$q$}" + ST, "\x1bP1$r1$}" + ST},
        {"DECSNLS", csi("36*|") + "\x1bP$q*|" + ST, "\x1bP1$r36*|" + ST},
        {"DECSSDT", csi("2$~") + "\x1bP$q$~" + ST, "\x1bP1$r2$~" + ST},
        {"DECELF", csi("3+q") + "\x1bP$q+q" + ST, "\x1bP1$r3+q" + ST},
        {"DECLFKC", csi("1*}") + "\x1bP$q*}" + ST, "\x1bP1$r1*}" + ST},
        {"DECSMKR", csi("5+r") + "\x1bP$q+r" + ST, "\x1bP1$r5+r" + ST},
        {"unknown", "\x1bP$qz" + ST, "\x1bP0$r" + ST},
        {"one-byte string ignored", "\x1bPx" + ST, ""},
    });
}

// Names and values travel as hexadecimal, and each name in a list gets its own reply, found or
// not. A name made of hex digits is echoed in upper case, even when its odd length means it cannot
// be decoded (544). One with any other character (5G) is refused without an echo. A flag has no =
// part.
TEST(Replies, CapabilityQueries) {
    run_cases({
        {"TN", "\x1bP+q544E" + ST, "\x1bP1+r544E=787465726D2D323536636F6C6F72" + ST},
        {"unknown name, lower-case hex turned upper", "\x1bP+q6e6f6e65" + ST, "\x1bP0+r6E6F6E65" + ST},
        {"flag has no value", "\x1bP+q616D" + ST, "\x1bP1+r616D" + ST},
        {"colors", "\x1bP+q636F6C6F7273" + ST, "\x1bP1+r636F6C6F7273=323536" + ST},
        {"two names, empty item skipped", "\x1bP+q616D;;6E6F" + ST, "\x1bP1+r616D" + ST + "\x1bP0+r6E6F" + ST},
        {"odd length", "\x1bP+q544" + ST, "\x1bP0+r544" + ST},
        {"not hex", "\x1bP+q5G" + ST, "\x1bP0+r" + ST},
        {"kbs", "\x1bP+q6B6273" + ST, "\x1bP1+r6B6273=7F" + ST},
    });
}

// Colours set with 8 bits a component are reported with 16 by repeating the byte, so #102030 reads
// back as 1010/2020/3030. Palette indices from 256 reach the special colours: 256 is OSC 5 entry
// 0, while 264 is past the end and is neither stored nor answered. A bad index skips just its own
// pair. With no host colour, the first value set for a dynamic colour becomes its default, so
// setting #102030, then #405060, then resetting gives #102030.
TEST(Replies, ColourQueries) {
    run_cases({
        {"palette entry", "\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/3131/3131" + ST},
        {"palette cube", "\x1b]4;196;?\x07", "\x1b]4;196;rgb:ffff/0000/0000" + ST},
        {"palette set then query", "\x1b]4;3;#102030\x07\x1b]4;3;?\x07", "\x1b]4;3;rgb:1010/2020/3030" + ST},
        {"special through palette index", "\x1b]4;256;#ff0000\x07\x1b]5;0;?\x07", "\x1b]5;0;rgb:ffff/0000/0000" + ST},
        {"index 264 ignored", "\x1b]4;264;#ff0000\x07\x1b]4;264;?\x07", ""},
        {"negative index skipped", "\x1b]4;-1;?;2;?\x07", "\x1b]4;2;rgb:0d0d/bcbc/7979" + ST},
        {"dynamic pair", "\x1b]10;?;?\x07", "\x1b]10;rgb:e5e5/e5e5/e5e5" + ST + "\x1b]11;rgb:0000/0000/0000" + ST},
        {"dynamic default follows first set", "\x1b]11;#102030\x07\x1b]111\x07\x1b]11;?\x07",
         "\x1b]11;rgb:1010/2020/3030" + ST},
        {"dynamic reset to default", "\x1b]11;#102030\x07\x1b]11;#405060\x07\x1b]111\x07\x1b]11;?\x07",
         "\x1b]11;rgb:1010/2020/3030" + ST},
        {"palette reset", "\x1b]4;1;#000000\x07\x1b]104;1\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/3131/3131" + ST},
        {"special reset", "\x1b]5;1;#ffffff\x07\x1b]105\x07\x1b]5;1;?\x07", "\x1b]5;1;rgb:0000/0000/0000" + ST},
        {"unparsable colour leaves the entry", "\x1b]4;1;nonsense\x07\x1b]4;1;?\x07", "\x1b]4;1;rgb:cdcd/3131/3131" + ST},
    });
}

// A host (the view, from its theme) gives the terminal its own colours:
// every reset goes back to those, never to the built-in ones underneath.
TEST(Replies, ColourResetsReturnToTheHostsColours) {
    // Components are 16 bits wide and need not repeat a byte, as ink shows with 1111/2222/3333 and
    // blue with 1a1a/4141/8080; the replies must carry them unchanged.
    const Xcms_RGB16 blue = {0x1a1a, 0x4141, 0x8080}, red = {0xefef, 0x4444, 0x4444};
    const Xcms_RGB16 ink = {0x1111, 0x2222, 0x3333}, paper = {0xfafa, 0xf9f9, 0xf8f8};
    const std::string blue_reply = "\x1b]4;4;rgb:1a1a/4141/8080" + ST, red_reply = "\x1b]4;1;rgb:efef/4444/4444" + ST;
    const std::string black = "rgb:0000/0000/0000";
    // Each case overwrites a colour, resets it and queries it, so a reset that did nothing would
    // show the overwritten value. Entry 2 is left out of the host's set to show that such entries
    // fall back to the built-in colour.
    const std::vector<Reply_Case> cases = {
        {"at start", "\x1b]4;4;?\x07", blue_reply},
        {"OSC 104", "\x1b]4;4;#000000\x07\x1b]104\x07\x1b]4;4;?\x07", blue_reply},
        {"OSC 104 with an index", "\x1b]4;4;#000000\x07\x1b]104;4\x07\x1b]4;4;?\x07", blue_reply},
        {"OSC 104 with an index leaves the others", "\x1b]4;1;#000000;4;#000000\x07\x1b]104;4\x07\x1b]4;1;?;4;?\x07",
         "\x1b]4;1;" + black + ST + blue_reply},
        {"OSC 104 with two indices", "\x1b]4;1;#000000;4;#000000\x07\x1b]104;1;4\x07\x1b]4;1;?;4;?\x07",
         red_reply + blue_reply},
        {"entries the host left keep the built-in colour", "\x1b]4;2;#000000\x07\x1b]104\x07\x1b]4;2;?\x07",
         "\x1b]4;2;rgb:0d0d/bcbc/7979" + ST},
        {"full reset", "\x1b]4;4;#000000\x07\x1b" "c\x1b]4;4;?\x07", blue_reply},
        {"OSC 105", "\x1b]5;0;#000000\x07\x1b]105\x07\x1b]5;0;?\x07", "\x1b]5;0;rgb:1111/2222/3333" + ST},
        {"OSC 105 with an index", "\x1b]5;0;#000000\x07\x1b]105;0\x07\x1b]5;0;?\x07", "\x1b]5;0;rgb:1111/2222/3333" + ST},
        {"OSC 111", "\x1b]11;#102030\x07\x1b]111\x07\x1b]11;?\x07", "\x1b]11;rgb:fafa/f9f9/f8f8" + ST},
        {"full reset of a dynamic colour", "\x1b]10;#102030\x07\x1b" "c\x1b]10;?\x07", "\x1b]10;rgb:1111/2222/3333" + ST},
        {"soft reset of a dynamic colour", "\x1b]11;#102030\x07" + csi("!p") + "\x1b]11;?\x07",
         "\x1b]11;rgb:fafa/f9f9/f8f8" + ST},
    };
    // run_cases cannot be used here, because the host's colours have to be in place before the
    // input is fed and it creates its own Term.
    for (const Reply_Case& c : cases) {
        Term t;
        parser_set_host_color(&t.p(), 1, red);
        parser_set_host_color(&t.p(), 4, blue);
        // Index 256 is special colour 0, the one that the OSC 5;0 queries read.
        parser_set_host_color(&t.p(), 256, ink);
        // Dynamic colours are numbered from 0 here: 0 is the one OSC 10 sets and 1 the one OSC 11
        // sets. Once the host has given a value, the first colour a program sets no longer becomes
        // the default, so OSC 111 after #102030 returns paper.
        parser_set_host_dynamic_color(&t.p(), 0, ink);
        parser_set_host_dynamic_color(&t.p(), 1, paper);
        t.feed(c.input);
        EXPECT_EQ(t.replies(), c.reply) << c.name;
    }
}

// A query for an empty store still gets a reply, with no data after the last semicolon. An empty
// selection is reported as s0. Characters outside the base64 alphabet are dropped on storing, so
// the space, ! and # disappear while the = padding stays. OSC 52 with a selection but no data
// field clears the store.
TEST(Replies, ClipboardStore) {
    run_cases({
        {"empty store", "\x1b]52;c;?\x07", "\x1b]52;c;" + ST},
        {"default selection", "\x1b]52;;?\x07", "\x1b]52;s0;" + ST},
        {"stored data filtered", "\x1b]52;c;aGVs bG8=!#\x07\x1b]52;c;?\x07", "\x1b]52;c;aGVsbG8=" + ST},
        {"cleared", "\x1b]52;c;abc\x07\x1b]52;c\x07\x1b]52;c;?\x07", "\x1b]52;c;" + ST},
    });
}

// Replies go to the shell as typed input: no reply may carry text that the
// output stream chose, or a planted word followed by the user's Return
// would run. Only names from a fixed alphabet come back.
TEST(Replies, NoReplyRepeatsTextTheStreamChose) {
    // Selections are filtered letter by letter rather than refused: from "touch D" only c is a
    // selection letter, so the reply names c, and text with none left falls back to s0. Title and
    // label queries are answered with empty text, so a program waiting for a report still gets its
    // terminator. Refused settings and capability names are not echoed.
    run_cases({
        {"unknown setting", "\x1bP$q;touch B;" + ST, "\x1bP0$r" + ST},
        {"unknown setting with controls", "\x1bP$q\rtouch pwned\r\n" + ST, "\x1bP0$r" + ST},
        {"unknown setting with C1", "\x1bP$q\xc2\x9bz\x9b" + ST, "\x1bP0$r" + ST},
        {"undecodable name", "\x1bP+q\r6e\n" + ST, "\x1bP0+r" + ST},
        {"capability name that is a command", "\x1bP+qtouch C" + ST, "\x1bP0+r" + ST},
        {"clipboard selection keeps only selection letters", "\x1b]52;c\r\nls\x7f;?\x07", "\x1b]52;cs;" + ST},
        {"clipboard selection that is a command", "\x1b]52;touch D;?\x07", "\x1b]52;c;" + ST},
        {"clipboard selection of other text", "\x1b]52;\xc3\xa9\x9b;?\x07", "\x1b]52;s0;" + ST},
        {"title", "\x1b]0;;touch A;\x07" + csi("21t"), "\x1b]l" + ST},
        {"icon label", "\x1b]1;;touch A;\x07" + csi("20t"), "\x1b]L" + ST},
        {"title in hexadecimal", "\x1b]2;AB\x07" + csi(">1t") + csi("21t"), "\x1b]l" + ST},
    });
}

// Sizes are reported with height before width. With 8 x 16 cells, 24 rows give 384 pixels and 80
// columns give 640. The state and position reports need a preceding request in the same input,
// since they return what CSI 2t and CSI 3;10;20t recorded.
TEST(Replies, WindowReports) {
    run_cases({
        {"18t", csi("18t"), "\x1b[8;24;80t"},
        {"14t", csi("14t"), "\x1b[4;384;640t"},
        {"16t", csi("16t"), "\x1b[6;16;8t"},
        {"19t", csi("19t"), "\x1b[9;24;80t"},
        {"11t", csi("2t") + csi("11t"), "\x1b[2t"},
        {"13t", csi("3;10;20t") + csi("13t"), "\x1b[3;10;20t"},
        {"15t", csi("15t"), "\x1b[5;384;640t"},
        {"resize then 18t", csi("8;30;100t") + csi("18t"), "\x1b[8;30;100t"},
        {"title report", "\x1b]2;AB\x07" + csi("21t"), "\x1b]l" + ST},
        {"icon report", "\x1b]1;ic\x07" + csi("20t"), "\x1b]L" + ST},
    });
}

// Once a view draws the cells, the pixel reports give its cell size (here
// 11.5 x 24, the code face at the default size), so image tools place
// images on the cells; a full reset keeps it. Without a view the simulated
// window keeps 8 x 16 cells (above).
TEST(Replies, WindowPixelReportsFollowTheViewsCells) {
    Term t;
    {
        // The cell size is set under the terminal's mutex, and the block releases the lock before
        // any input is fed.
        std::lock_guard<std::mutex> lock(t.t->mutex);
        parser_winops_set_cell_size(&t.p(), 11.5, 24);
    }
    t.feed(csi("14t") + csi("16t") + csi("15t"));
    // The text area is computed from the exact cell width and only the cell report is rounded: 80
    // columns of 11.5 make 920, whereas the reported 12 would make 960. Height is 24 rows of 24,
    // or 576.
    EXPECT_EQ(t.replies(), "\x1b[4;576;920t\x1b[6;24;12t\x1b[5;576;920t");
    // The literal is split after \x1b because c is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    t.feed("\x1b" "c" + csi("14t") + csi("16t"));
    EXPECT_EQ(t.replies(), "\x1b[4;576;920t\x1b[6;24;12t");
    // A size asked for in pixels is a number of those cells.
    t.feed(csi("4;480;805t") + csi("18t"));
    // 480 / 24 gives 20 rows and 805 / 11.5 gives 70 columns; dividing by the rounded width of 12
    // would give 67.
    EXPECT_EQ(t.replies(), "\x1b[8;20;70t");
}

// XTVERSION names the program (the capability table's XR asks for it);
// only parameter 0 or none is a request.
TEST(Replies, VersionReport) {
    // The expected text is built from FAST_TERMINAL_NAME_VERSION, so a new version needs no change
    // here. ESC space G switches replies to 8-bit controls, which changes the terminator to the
    // single byte 0x9c and leaves the ESC P introducer as it is.
    run_cases({
        {"XTVERSION", csi(">0q"), "\x1bP>|" + std::string(FAST_TERMINAL_NAME_VERSION) + ST},
        {"XTVERSION without parameter", csi(">q"), "\x1bP>|" + std::string(FAST_TERMINAL_NAME_VERSION) + ST},
        {"other parameter", csi(">1q"), ""},
        {"8-bit terminator", "\x1b G" + csi(">q"), "\x1bP>|" + std::string(FAST_TERMINAL_NAME_VERSION) + "\x9c"},
    });
}

// DECRQSS reports the whole pen as xterm does (each reply read from
// xterm 379 with bold colours off): attributes in its order, base and low
// palette colours as 30-37/90-97, other palette entries and direct colours
// in the colon forms.
TEST(Replies, SgrSettingQueryReportsTheWholePen) {
    // Each report starts with 0, so replaying it first clears the pen. Attributes follow in a
    // fixed order, not the order they were set: dim, italic and strike-out (2, 3, 9) come after 8.
    // The notation depends on the colour and not on how it was set: 38;5;3 comes back as 33 and
    // 48;5;12 as 104, while 196 keeps the colon form. The empty field in 38:2::1:2:3 is the colour
    // space.
    run_cases({
        {"bold red", csi("1;31m") + "\x1bP$qm" + ST, "\x1bP1$r0;1;31m" + ST},
        {"attributes", csi("1;2;3;4;5;7;8;9m") + "\x1bP$qm" + ST, "\x1bP1$r0;1;4;5;7;8;2;3;9m" + ST},
        {"underline and double underline", csi("4;21m") + "\x1bP$qm" + ST, "\x1bP1$r0;4;21m" + ST},
        {"bright colours", csi("91;102m") + "\x1bP$qm" + ST, "\x1bP1$r0;91;102m" + ST},
        {"palette above 15", csi("38;5;196;48;5;21m") + "\x1bP$qm" + ST, "\x1bP1$r0;38:5:196;48:5:21m" + ST},
        {"palette below 16", csi("38;5;3;48;5;12m") + "\x1bP$qm" + ST, "\x1bP1$r0;33;104m" + ST},
        {"direct colours", csi("38;2;1;2;3;48;2;4;5;6m") + "\x1bP$qm" + ST, "\x1bP1$r0;38:2::1:2:3;48:2::4:5:6m" + ST},
        {"default colour again", csi("31;39m") + "\x1bP$qm" + ST, "\x1bP1$r0m" + ST},
    });
}

// DECRQCRA as xterm answers it (each reply read from xterm 379 after the
// same input): the negated sum of the cells' low 8 bits with attribute
// weights, never-written cells counting only as the first cell.
TEST(Replies, Checksum) {
    // Parameters are request id, page, top, left, bottom, right; the id is echoed. "A" is 0x41,
    // and its negation in 16 bits is FFBF. Bold adds 0x80, blink 0x40, inverse 0x20 and underline
    // 0x10, so all four give 0x131, hence FECF. Erased cells count as 0x20 and ignore a bold pen:
    // A, two erased cells and z sum to 0xFB, hence FF05. For a screen of 1920 E's the sum is
    // 0x20580; the low 16 bits, 0x0580, negate to FA80. An inverted or off-screen rectangle still
    // gets a reply, with 0000.
    run_cases({
        {"one cell", "A" + csi("7;1;1;1;1;1*y"), "\x1bP7!~FFBF" + ST},
        {"two cells", "AB" + csi("7;1;1;1;1;2*y"), "\x1bP7!~FF7D" + ST},
        {"five parameters give nothing", "A" + csi("7;1;1;1;1*y"), ""},
        {"blank counts as one space", csi("1;1;1;1;2;2*y"), "\x1bP1!~FFE0" + ST},
        {"unwritten cells after a character count nothing", "A" + csi("1;10HB") + csi("7;1;1;1;1;80*y"),
         "\x1bP7!~FF7D" + ST},
        {"a leading unwritten cell counts once", csi("1;3HA") + csi("7;1;1;1;1;3*y"), "\x1bP7!~FF9F" + ST},
        {"written spaces count", "  A" + csi("7;1;1;1;1;80*y"), "\x1bP7!~FF7F" + ST},
        {"bold", csi("1mA") + csi("7;1;1;1;1;1*y"), "\x1bP7!~FF3F" + ST},
        {"underline inverse blink bold", csi("1;4;5;7mA") + csi("7;1;1;1;1;1*y"), "\x1bP7!~FECF" + ST},
        {"colour, italic and dim do not count", csi("31;3;2mA") + csi("7;1;1;1;1;1*y"), "\x1bP7!~FFBF" + ST},
        {"low 8 bits of a character", "\xe2\x82\xac" + csi("7;1;1;1;1;1*y"), "\x1bP7!~FF54" + ST},
        {"bold wide character and its right half", csi("1m") + "\xe4\xb8\xad" + csi("7;1;1;1;1;2*y"),
         "\x1bP7!~FDD4" + ST},
        {"erased with a bold pen", "A" + csi("1;1H") + csi("1m") + csi("K") + csi("7;1;1;1;1;1*y"), "\x1bP7!~FFE0" + ST},
        {"cells erased between characters count as spaces", "Axyz" + csi("1;2H") + csi("2X") + csi("7;1;1;1;1;4*y"),
         "\x1bP7!~FF05" + ST},
        {"an erased rectangle counts as spaces", "Axyz" + csi("1;2;1;3$z") + csi("7;1;1;1;1;4*y"), "\x1bP7!~FF05" + ST},
        {"deleted characters leave blanks that count nothing", "Axyz" + csi("1;2H") + csi("2P") + csi("7;1;1;1;1;4*y"),
         "\x1bP7!~FF45" + ST},
        {"inserted blanks count as spaces", "Axyz" + csi("1;2H") + csi("2@") + csi("7;1;1;1;1;4*y"), "\x1bP7!~FF07" + ST},
        {"wraps at 16 bits", "\x1b#8" + csi("7;1;1;1;24;80*y"), "\x1bP7!~FA80" + ST},
        {"empty rectangle", csi("1;1;5;5;1;1*y"), "\x1bP1!~0000" + ST},
        {"rectangle past the screen", csi("24;80HA") + csi("1;1;99;99;99;99*y"), "\x1bP1!~0000" + ST},
        {"origin mode", csi("5;10r") + csi("?6h") + csi("1;1HA") + csi("7;1;1;1;1;1*y"), "\x1bP7!~FFBF" + ST},
    });
}

// One Term is kept throughout, since the switch to 8-bit controls made by the first input must
// still hold for the later requests.
TEST(Replies, EightBitTerminatorWithSevenBitIntroducers) {
    Term t;
    t.feed("\x1b G\x1bP$qm\x1b\\");
    EXPECT_EQ(t.replies(), "\x1bP1$r0m\x9c");
    // The request itself ends with the raw byte 0x9c, so the parser has to accept the 8-bit
    // terminator on input too.
    t.feed("\x1b]4;0;?\x9c");
    EXPECT_EQ(t.replies(), "\x1b]4;0;rgb:0000/0000/0000\x9c");
    // 0x9b is the one-byte form of ESC [. The literal is split because 6 is a hexadecimal digit.
    // The cursor is still at 1;1, as the earlier queries print nothing.
    t.feed("\x9b" "6n");
    EXPECT_EQ(t.replies(), "\x1b[1;1R");
}

// Checks reply_list rather than the joined text, to show that three requests fed in one call
// produce three separate entries in the order asked.
TEST(Replies, RepliesKeepRequestOrderAcrossOneChunk) {
    Term t;
    t.feed("\x1b[5n\x1b[6n\x1b[>c");
    // ASSERT stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(t.reply_list.size(), 3u);
    EXPECT_EQ(std::string(t.reply_list[0].begin(), t.reply_list[0].end()), "\x1b[0n");
    EXPECT_EQ(std::string(t.reply_list[2].begin(), t.reply_list[2].end()), "\x1b[>64;314;0c");
}

}  // namespace
