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

constexpr uint8_t CTRL = VXUI_Mod_Ctrl;
constexpr uint8_t ALT = VXUI_Mod_Alt;
constexpr uint8_t SHIFT = VXUI_Mod_Shift;

TEST(TerminalKeys, BytesForKeys) {
    struct Case {
        int32_t keycode;
        uint8_t modifiers;
        bool app_cursor_keys;
        const char* bytes;  // nullptr: the key sends nothing
    };
    const Case cases[] = {
        {SDLK_BACKSPACE, 0, false, "\x7f"},
        {SDLK_TAB, 0, false, "\t"},
        {SDLK_RETURN, 0, false, "\r"},
        {SDLK_KP_ENTER, 0, false, "\r"},
        {SDLK_ESCAPE, 0, false, "\x1b"},
        {SDLK_DELETE, 0, false, "\x1b[3~"},
        {SDLK_INSERT, 0, false, "\x1b[2~"},
        {SDLK_PAGEUP, 0, true, "\x1b[5~"},
        {SDLK_PAGEDOWN, 0, true, "\x1b[6~"},
        // Cursor keys and Home/End follow the shell's cursor-key mode.
        {SDLK_UP, 0, false, "\x1b[A"},
        {SDLK_DOWN, 0, false, "\x1b[B"},
        {SDLK_RIGHT, SHIFT, false, "\x1b[C"},
        {SDLK_LEFT, 0, false, "\x1b[D"},
        {SDLK_HOME, 0, false, "\x1b[H"},
        {SDLK_END, 0, false, "\x1b[F"},
        {SDLK_UP, 0, true, "\x1bOA"},
        {SDLK_DOWN, 0, true, "\x1bOB"},
        {SDLK_RIGHT, 0, true, "\x1bOC"},
        {SDLK_LEFT, 0, true, "\x1bOD"},
        {SDLK_HOME, 0, true, "\x1bOH"},
        {SDLK_END, 0, true, "\x1bOF"},
        // Control letters in either case.
        {'a', CTRL, false, "\x01"},
        {'c', CTRL, false, "\x03"},
        {'z', CTRL, false, "\x1a"},
        {'D', CTRL, false, "\x04"},
        // Alt with a printable key sends ESC and the key; Ctrl wins over Alt.
        {'x', ALT, false, "\x1bx"},
        {' ', ALT, false, "\x1b "},
        {'~', ALT, false, "\x1b~"},
        {'c', CTRL | ALT, false, "\x03"},
        // Printable keys alone travel as text input, not key bytes.
        {'a', 0, false, nullptr},
        {'a', SHIFT, false, nullptr},
        {SDLK_F1, 0, false, nullptr},
        {'1', CTRL, false, nullptr},
    };
    for (const Case& c : cases) {
        std::string bytes = "stale";
        const bool sends = terminal_key_bytes(c.keycode, c.modifiers, c.app_cursor_keys, &bytes);
        EXPECT_EQ(sends, c.bytes != nullptr) << c.keycode << " mods " << int(c.modifiers);
        EXPECT_EQ(bytes, c.bytes ? c.bytes : "") << c.keycode << " mods " << int(c.modifiers);
    }
}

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

TEST(TerminalShell, FirstWordOfShellOrThePortableShell) {
    struct Case {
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
        std::vector<std::string> storage = c.args;
        std::vector<char*> argv{const_cast<char*>("quorin_terminal")};
        for (std::string& a : storage) argv.push_back(a.data());
        const Terminal_Options o = terminal_parse_options(int(argv.size()), argv.data());
        std::string label;
        for (const std::string& a : c.args) label += a + " ";
        EXPECT_EQ(o.run_command, c.run) << label;
        EXPECT_EQ(o.exit_on_pty_exit, c.exit_on_pty_exit) << label;
        EXPECT_EQ(o.no_escape_close, c.no_escape_close) << label;
    }
}

TEST(TerminalStatus, Texts) {
    EXPECT_EQ(terminal_fps_text(59.94), "FPS: 59.9");
    EXPECT_EQ(terminal_throughput_text(0), "0 lines/s");
    EXPECT_EQ(terminal_throughput_text(999.4), "999 lines/s");
    // 60 frames of output in one second on a 24-row terminal.
    EXPECT_EQ(terminal_throughput_text(60 * 24), "1.4K lines/s");
}

}  // namespace
