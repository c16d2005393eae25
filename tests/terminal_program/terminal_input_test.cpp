// What keys send to the shell, which shell is started, the program's own
// options and the status-bar texts.
#include "terminal_app.h"
#include "terminal_keys.h"

#include "sdl3.h"
#include "vxui_events.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Being constants, these can be joined with | inside the table: the result is an int, which brace
// initialization accepts for a uint8_t only when its value is known at compile time and fits.
constexpr uint8_t CTRL = VXUI_Mod_Ctrl;
constexpr uint8_t ALT = VXUI_Mod_Alt;
constexpr uint8_t SHIFT = VXUI_Mod_Shift;

// The bytes xterm sends for these keys (recorded from xterm with Alt
// sending ESC), in normal and application modes.
struct Key_Case {
    // An SDL key constant or a plain character; the table also has an upper-case letter, 'D',
    // which must give the same control byte as a lower-case one would.
    int32_t keycode;
    uint8_t modifiers;
    const char* normal;       // nullptr: the key sends nothing
    const char* application;  // cursor keys and keypad in application mode
};

constexpr uint8_t GUI = VXUI_Mod_Gui;
// The NUL byte: a C string cannot hold it, so the table's empty string
// stands for it.
constexpr const char* NUL = "";

// In the modified sequences the number before the final character is 1 plus 1 for Shift, 2 for Alt
// and 4 for Ctrl: Ctrl+Shift gives 6 and Ctrl+Alt gives 7. Cursor keys switch to ESC O in
// application mode only when unmodified, so their modified rows have the same bytes in both
// columns.
const Key_Case XTERM_KEYS[] = {
    {SDLK_F1, 0, "\x1bOP", "\x1bOP"},
    {SDLK_F2, 0, "\x1bOQ", "\x1bOQ"},
    {SDLK_F3, 0, "\x1bOR", "\x1bOR"},
    {SDLK_F4, 0, "\x1bOS", "\x1bOS"},
    {SDLK_F5, 0, "\x1b[15~", "\x1b[15~"},
    {SDLK_F6, 0, "\x1b[17~", "\x1b[17~"},
    {SDLK_F7, 0, "\x1b[18~", "\x1b[18~"},
    {SDLK_F8, 0, "\x1b[19~", "\x1b[19~"},
    {SDLK_F9, 0, "\x1b[20~", "\x1b[20~"},
    {SDLK_F10, 0, "\x1b[21~", "\x1b[21~"},
    {SDLK_F11, 0, "\x1b[23~", "\x1b[23~"},
    {SDLK_F12, 0, "\x1b[24~", "\x1b[24~"},
    {SDLK_F1, SHIFT, "\x1b[1;2P", "\x1b[1;2P"},
    {SDLK_F1, CTRL, "\x1b[1;5P", "\x1b[1;5P"},
    {SDLK_F1, ALT, "\x1b[1;3P", "\x1b[1;3P"},
    {SDLK_F1, CTRL | SHIFT, "\x1b[1;6P", "\x1b[1;6P"},
    {SDLK_F5, SHIFT, "\x1b[15;2~", "\x1b[15;2~"},
    {SDLK_F5, CTRL, "\x1b[15;5~", "\x1b[15;5~"},
    {SDLK_F5, ALT | SHIFT, "\x1b[15;4~", "\x1b[15;4~"},
    {SDLK_F12, ALT, "\x1b[24;3~", "\x1b[24;3~"},
    {SDLK_F12, CTRL | SHIFT, "\x1b[24;6~", "\x1b[24;6~"},
    {SDLK_UP, 0, "\x1b[A", "\x1bOA"},
    {SDLK_DOWN, 0, "\x1b[B", "\x1bOB"},
    {SDLK_RIGHT, 0, "\x1b[C", "\x1bOC"},
    {SDLK_LEFT, 0, "\x1b[D", "\x1bOD"},
    {SDLK_HOME, 0, "\x1b[H", "\x1bOH"},
    {SDLK_END, 0, "\x1b[F", "\x1bOF"},
    {SDLK_UP, SHIFT, "\x1b[1;2A", "\x1b[1;2A"},
    {SDLK_LEFT, ALT, "\x1b[1;3D", "\x1b[1;3D"},
    {SDLK_RIGHT, CTRL, "\x1b[1;5C", "\x1b[1;5C"},
    {SDLK_LEFT, CTRL | ALT, "\x1b[1;7D", "\x1b[1;7D"},
    {SDLK_DOWN, CTRL | SHIFT, "\x1b[1;6B", "\x1b[1;6B"},
    {SDLK_HOME, SHIFT, "\x1b[1;2H", "\x1b[1;2H"},
    {SDLK_END, CTRL, "\x1b[1;5F", "\x1b[1;5F"},
    {SDLK_INSERT, 0, "\x1b[2~", "\x1b[2~"},
    {SDLK_DELETE, 0, "\x1b[3~", "\x1b[3~"},
    {SDLK_PAGEUP, 0, "\x1b[5~", "\x1b[5~"},
    {SDLK_PAGEDOWN, 0, "\x1b[6~", "\x1b[6~"},
    {SDLK_DELETE, CTRL, "\x1b[3;5~", "\x1b[3;5~"},
    {SDLK_PAGEUP, ALT, "\x1b[5;3~", "\x1b[5;3~"},
    {SDLK_TAB, SHIFT, "\x1b[Z", "\x1b[Z"},
    {SDLK_TAB, CTRL | SHIFT, "\x1b[Z", "\x1b[Z"},
    {SDLK_TAB, 0, "\t", "\t"},
    {SDLK_TAB, ALT, "\x1b\t", "\x1b\t"},
    {SDLK_TAB, CTRL, "\t", "\t"},
    {SDLK_BACKSPACE, 0, "\x7f", "\x7f"},
    {SDLK_BACKSPACE, SHIFT, "\x7f", "\x7f"},
    {SDLK_BACKSPACE, ALT, "\x1b\x7f", "\x1b\x7f"},
    {SDLK_BACKSPACE, CTRL, "\x08", "\x08"},
    {SDLK_BACKSPACE, CTRL | ALT, "\x1b\x08", "\x1b\x08"},
    {SDLK_RETURN, 0, "\r", "\r"},
    {SDLK_RETURN, CTRL, "\r", "\r"},
    {SDLK_ESCAPE, 0, "\x1b", "\x1b"},
    {SDLK_ESCAPE, ALT, "\x1b\x1b", "\x1b\x1b"},
    // The C0 controls from the keyboard.
    {' ', CTRL, NUL, NUL},
    {'2', CTRL | SHIFT, NUL, NUL},
    {'`', CTRL, NUL, NUL},
    {'[', CTRL, "\x1b", "\x1b"},
    {'\\', CTRL, "\x1c", "\x1c"},
    {']', CTRL, "\x1d", "\x1d"},
    {'6', CTRL | SHIFT, "\x1e", "\x1e"},
    {'-', CTRL | SHIFT, "\x1f", "\x1f"},
    {'3', CTRL, "\x1b", "\x1b"},
    {'7', CTRL, "\x1f", "\x1f"},
    {'8', CTRL, "\x7f", "\x7f"},
    {'/', CTRL, "\x1f", "\x1f"},
    {'/', CTRL | SHIFT, "\x7f", "\x7f"},
    {'?', CTRL, "\x7f", "\x7f"},
    {'a', CTRL, "\x01", "\x01"},
    {'a', CTRL | SHIFT, "\x01", "\x01"},
    {'s', CTRL, "\x13", "\x13"},
    {'z', CTRL, "\x1a", "\x1a"},
    {'D', CTRL, "\x04", "\x04"},
    // Ctrl leaves keys without a control form as they are.
    {'=', CTRL, "=", "="},
    {'-', CTRL, "-", "-"},
    {'1', CTRL, "1", "1"},
    {'=', CTRL | SHIFT, "+", "+"},
    // Alt sends ESC before the key, with Ctrl and Shift applied.
    {'x', ALT, "\x1bx", "\x1bx"},
    {'x', ALT | SHIFT, "\x1bX", "\x1bX"},
    {'1', ALT | SHIFT, "\x1b!", "\x1b!"},
    {'a', CTRL | ALT, "\x1b\x01", "\x1b\x01"},
    {' ', ALT, "\x1b ", "\x1b "},
    // The keypad's operators and Enter in application-keypad mode.
    {SDLK_KP_ENTER, 0, "\r", "\x1bOM"},
    {SDLK_KP_PLUS, 0, nullptr, "\x1bOk"},
    {SDLK_KP_MINUS, 0, nullptr, "\x1bOm"},
    {SDLK_KP_MULTIPLY, 0, nullptr, "\x1bOj"},
    {SDLK_KP_DIVIDE, 0, nullptr, "\x1bOo"},
    // Printable keys alone travel as text input; Gui belongs to the frame.
    {'a', 0, nullptr, nullptr},
    {'a', SHIFT, nullptr, nullptr},
    {'s', GUI, nullptr, nullptr},
    {SDLK_F12, GUI, nullptr, nullptr},
    {SDLK_LEFT, CTRL | GUI, nullptr, nullptr},
};

// Turns a table entry into the bytes to compare with. nullptr becomes an empty string, while the
// empty literal becomes a string of length 1 holding a NUL; building it straight from the literal
// would lose that byte and make the two cases look alike.
std::string expected_bytes(const char* bytes) {
    if (bytes == nullptr) return "";
    return bytes[0] == '\0' ? std::string(1, '\0') : std::string(bytes);
}

// Each row runs twice, with the cursor-key and keypad modes both off and then both on, so the
// table does not tell which of the two modes changed a sequence.
TEST(TerminalKeys, BytesForKeysAsXtermSendsThem) {
    for (const Key_Case& c : XTERM_KEYS)
        for (bool application : {false, true}) {
            const char* want = application ? c.application : c.normal;
            // Starts with leftover text so that a key that sends nothing must also empty the
            // string, not just return false.
            std::string bytes = "stale";
            const bool sends = terminal_key_bytes(c.keycode, c.modifiers, {application, application}, &bytes);
            // The return value is checked apart from the bytes: Ctrl+Space must return true with a
            // single NUL, and a plain 'a' must return false with none.
            EXPECT_EQ(sends, want != nullptr) << c.keycode << " mods " << int(c.modifiers) << " app " << application;
            EXPECT_EQ(bytes, expected_bytes(want)) << c.keycode << " mods " << int(c.modifiers) << " app " << application;
        }
}

// With LNM set (CSI 20 h) xterm sends CR LF for Return and the numeric
// keypad's Enter; the application keypad's Enter stays ESC O M.
TEST(TerminalKeys, ReturnSendsCrLfUnderNewlineMode) {
    // The Tab row is the control: newline mode must leave keys other than Return and Enter alone.
    // The Alt row shows that ESC goes once before the whole CR LF pair.
    struct Case {
        int32_t keycode;
        uint8_t modifiers;
        bool app_keypad;
        const char* want;
    } cases[] = {
        {SDLK_RETURN, 0, false, "\r\n"},
        {SDLK_RETURN, ALT, false, "\x1b\r\n"},
        {SDLK_KP_ENTER, 0, false, "\r\n"},
        {SDLK_KP_ENTER, 0, true, "\x1bOM"},
        {SDLK_TAB, 0, false, "\t"},
    };
    for (const Case& c : cases) {
        std::string bytes;
        // The members are set by name here, and the cursor-key mode is left at its default, since
        // no key in these cases depends on it.
        Terminal_Key_Modes modes;
        modes.app_keypad = c.app_keypad;
        modes.newline_mode = true;
        EXPECT_TRUE(terminal_key_bytes(c.keycode, c.modifiers, modes, &bytes)) << c.keycode;
        EXPECT_EQ(bytes, c.want) << c.keycode << " app keypad " << c.app_keypad;
    }
}

// Return, keypad Enter, an Alt combination, Ctrl+C and Ctrl+D bring the view back, and 'D' shows
// that letter case does not matter for Ctrl. Sending bytes is not enough by itself: Ctrl+A and Up
// both send some, yet leave the view where it is.
TEST(TerminalKeys, WhichKeysReturnTheViewToTheLiveScreen) {
    EXPECT_TRUE(terminal_key_scrolls_to_live('x', ALT));
    EXPECT_TRUE(terminal_key_scrolls_to_live(SDLK_RETURN, 0));
    EXPECT_TRUE(terminal_key_scrolls_to_live(SDLK_KP_ENTER, 0));
    EXPECT_TRUE(terminal_key_scrolls_to_live('c', CTRL));
    EXPECT_TRUE(terminal_key_scrolls_to_live('D', CTRL));
    EXPECT_FALSE(terminal_key_scrolls_to_live('a', CTRL));
    EXPECT_FALSE(terminal_key_scrolls_to_live(SDLK_UP, 0));
    EXPECT_FALSE(terminal_key_scrolls_to_live('c', 0));
}

// The value is cut at its first space, so "/usr/bin/zsh -f --extra" gives "/usr/bin/zsh". A
// leading space makes the first word empty, and that falls back to /bin/sh just as an unset or
// empty value does, even when a path follows.
TEST(TerminalShell, FirstWordOfShellOrThePortableShell) {
    struct Case {
        // nullptr stands for an unset variable, which is why the failure message below tests it
        // before printing.
        const char* env;
        const char* shell;
    };
    const Case cases[] = {
        {nullptr, "/bin/sh"},
        {"", "/bin/sh"},
        {"/bin/bash", "/bin/bash"},
        {"/usr/bin/zsh -f --extra", "/usr/bin/zsh"},
        {" /bin/bash", "/bin/sh"},
        {"  ", "/bin/sh"},
    };
    for (const Case& c : cases) EXPECT_EQ(terminal_shell_path(c.env), c.shell) << (c.env ? c.env : "(unset)");
}

// Options take one or two dashes, but not three, and must match in full: "--exit-on-pty" switches
// nothing on. The command may follow as the next argument or after "=", where only the first "="
// separates, so "-run=echo a=b" keeps "echo a=b". When --run is repeated the last one wins, and
// one without a value leaves the command empty.
TEST(TerminalOptions, RunCommandAndSwitches) {
    struct Case {
        std::vector<std::string> args;
        std::string run;
        bool exit_on_pty_exit;
        bool no_escape_close;
    };
    const Case cases[] = {
        {{}, "", false, false},
        {{"--run", "ls -l"}, "ls -l", false, false},
        {{"-run=echo a=b"}, "echo a=b", false, false},
        {{"--run="}, "", false, false},
        {{"--run"}, "", false, false},
        {{"--run", "a", "-run", "b"}, "b", false, false},
        // A value of --run is not an option to the --run scan, but the
        // switch scan still sees it.
        {{"--run", "--run", "x"}, "--run", false, false},
        {{"--run", "--exit-on-pty-exit"}, "--exit-on-pty-exit", true, false},
        {{"-exit-on-pty-exit", "--no-escape-close"}, "", true, true},
        {{"--exit-on-pty", "---run", "x"}, "", false, false},
    };
    for (const Case& c : cases) {
        // argv needs writable char pointers, and the case is const, so the arguments are copied.
        // The copies must be complete before their addresses are taken and must outlive the parse,
        // because argv only points into them.
        std::vector<std::string> storage = c.args;
        std::vector<char*> argv{const_cast<char*>("quorin_terminal")};
        for (std::string& a : storage) argv.push_back(a.data());
        // The count includes the program name in argv[0], so a case with no arguments passes 1.
        const Terminal_Options o = terminal_parse_options(int(argv.size()), argv.data());
        // Joins the arguments so that a failed check names its case.
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        EXPECT_EQ(o.run_command, c.run) << label;
        EXPECT_EQ(o.exit_on_pty_exit, c.exit_on_pty_exit) << label;
        EXPECT_EQ(o.no_escape_close, c.no_escape_close) << label;
    }
}

// The rate is shown with one decimal, and throughput as a whole number below a thousand, then in
// thousands with one decimal: 60 * 24 is 1440, shown as 1.4K. The 999.4 case sits just under the
// change of unit.
TEST(TerminalStatus, Texts) {
    EXPECT_EQ(terminal_fps_text(59.94), "FPS: 59.9");
    EXPECT_EQ(terminal_throughput_text(0), "0 lines/s");
    EXPECT_EQ(terminal_throughput_text(999.4), "999 lines/s");
    // 60 frames of output in one second on a 24-row terminal.
    EXPECT_EQ(terminal_throughput_text(60 * 24), "1.4K lines/s");
}

}  // namespace
