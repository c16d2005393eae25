// The key table through a real pseudo-terminal: the modes a program sets
// reach the keyboard through the parser, the bytes reach the program
// unchanged, Ctrl+\ quits a program with SIGQUIT, and a curses program
// decodes the keys as the keys they are.
#include "fast_terminal.h"
#include "terminal_keys.h"

#include "sdl3.h"
#include "vxui_events.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t SHIFT = VXUI_Mod_Shift;
constexpr uint8_t CTRL = VXUI_Mod_Ctrl;
constexpr uint8_t ALT = VXUI_Mod_Alt;

std::string temp_path(const char* stem) {
    std::string path = std::string("/tmp/") + stem + "XXXXXX";
    close(mkstemp(path.data()));
    return path;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls; the bound only keeps a broken build from hanging.
bool wait_until(const std::function<bool()>& done) {
    for (int i = 0; i < 2000; i++) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

Fast_Terminal* run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Fast_Terminal_Error e;
    Fast_Terminal* t = fast_terminal_create_argv(24, 80, argv.data(), fast_allocator_default(), &e);
    EXPECT_EQ(e, Fast_Terminal_Error::None);
    return t;
}

Terminal_Key_Modes modes_of(Fast_Terminal* t) {
    std::lock_guard lock(t->mutex);
    return {t->parser.modes.app_cursor_keys, t->parser.modes.app_keypad};
}

// What the keyboard sends for the key in the modes the program has set.
std::string press(Fast_Terminal* t, int32_t keycode, uint8_t modifiers) {
    std::string bytes;
    EXPECT_TRUE(terminal_key_bytes(keycode, modifiers, modes_of(t), &bytes)) << keycode;
    pty_write(t->pty, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    return bytes;
}

struct Pty_Key {
    int32_t keycode;
    uint8_t modifiers;
    const char* normal;
    const char* application;
};

// A program in raw mode records every byte it reads; in application mode
// it first asks for application cursor keys and keypad, as curses
// programs do, and the keyboard must follow what the parser saw.
TEST(TerminalKeysPty, ProgramReceivesXtermsBytesInBothModes) {
    const Pty_Key keys[] = {
        {SDLK_UP, 0, "\x1b[A", "\x1bOA"},
        {SDLK_HOME, 0, "\x1b[H", "\x1bOH"},
        {SDLK_END, 0, "\x1b[F", "\x1bOF"},
        {SDLK_LEFT, CTRL, "\x1b[1;5D", "\x1b[1;5D"},
        {SDLK_RIGHT, SHIFT | ALT, "\x1b[1;4C", "\x1b[1;4C"},
        {SDLK_F1, 0, "\x1bOP", "\x1bOP"},
        {SDLK_F5, CTRL, "\x1b[15;5~", "\x1b[15;5~"},
        {SDLK_F12, SHIFT, "\x1b[24;2~", "\x1b[24;2~"},
        {SDLK_DELETE, CTRL, "\x1b[3;5~", "\x1b[3;5~"},
        {SDLK_TAB, SHIFT, "\x1b[Z", "\x1b[Z"},
        {SDLK_KP_ENTER, 0, "\r", "\x1bOM"},
        {SDLK_KP_PLUS, 0, nullptr, "\x1bOk"},
        {'\\', CTRL, "\x1c", "\x1c"},
        {']', CTRL, "\x1d", "\x1d"},
        {'6', CTRL | SHIFT, "\x1e", "\x1e"},
        {'-', CTRL | SHIFT, "\x1f", "\x1f"},
        {'c', CTRL, "\x03", "\x03"},
        {'a', CTRL | ALT, "\x1b\x01", "\x1b\x01"},
        {SDLK_BACKSPACE, ALT, "\x1b\x7f", "\x1b\x7f"},
    };
    for (const bool application : {false, true}) {
        SCOPED_TRACE(application ? "application mode" : "normal mode");
        const std::string out = temp_path("terminal_keys_raw");
        const std::string ready = out + ".ready";
        const std::string script =
            "import os, sys, tty\n"
            "tty.setraw(0)\n"
            "if sys.argv[2] == 'app': os.write(1, b'\\x1b[?1h\\x1b=')\n"
            "open(sys.argv[3], 'w').close()\n"
            "f = open(sys.argv[1], 'wb', buffering=0)\n"
            "while True:\n"
            "    b = os.read(0, 4096)\n"
            "    if not b: break\n"
            "    f.write(b)\n";
        Fast_Terminal* t = run({"/usr/bin/python3", "-c", script, out, application ? "app" : "normal", ready});
        ASSERT_TRUE(wait_until([&] { return access(ready.c_str(), F_OK) == 0; }));
        ASSERT_TRUE(wait_until([&] { return modes_of(t).app_cursor_keys == application; }));
        ASSERT_EQ(modes_of(t).app_keypad, application);
        std::string sent;
        for (const Pty_Key& k : keys) {
            const char* want = application ? k.application : k.normal;
            if (want == nullptr) continue;
            const std::string bytes = press(t, k.keycode, k.modifiers);
            EXPECT_EQ(bytes, want) << k.keycode << " mods " << int(k.modifiers);
            sent += bytes;
        }
        EXPECT_TRUE(wait_until([&] { return read_file(out).size() >= sent.size(); }));
        EXPECT_EQ(read_file(out), sent);
        fast_terminal_destroy(t);
        unlink(out.c_str());
        unlink(ready.c_str());
    }
}

TEST(TerminalKeysPty, CtrlBackslashQuitsTheProgramWithSigquit) {
    Fast_Terminal* t = run({"/bin/sh", "-c", "echo READY; exec sleep 30"});
    ASSERT_TRUE(wait_until([&] {
        std::lock_guard lock(t->mutex);
        return t->screen.cells[0].codepoint == 'R';
    }));
    const pid_t pid = t->pty->child_pid;
    // sleep has replaced the shell once its name shows in /proc.
    ASSERT_TRUE(wait_until([&] { return read_file("/proc/" + std::to_string(pid) + "/comm") == "sleep\n"; }));
    press(t, '\\', CTRL);
    int status = 0;
    ASSERT_TRUE(wait_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    pty_mark_reaped(t->pty);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGQUIT);
    fast_terminal_destroy(t);
}

// A curses program reads the keys through the terminal description TERM
// names; each must decode as the key it is.
TEST(TerminalKeysPty, CursesProgramDecodesTheKeys) {
    const std::string out = temp_path("terminal_keys_curses");
    const std::string script =
        "import curses, sys\n"
        "def main(w):\n"
        "    curses.raw(); curses.noecho(); w.keypad(True)\n"
        "    f = open(sys.argv[1], 'w', buffering=1)\n"
        "    f.write('READY\\n')\n"
        "    while True:\n"
        "        k = w.getch()\n"
        "        name = curses.keyname(k).decode()\n"
        "        f.write(name + '\\n')\n"
        "        if name == 'q': break\n"
        "curses.wrapper(main)\n";
    Fast_Terminal* t = run({"/usr/bin/python3", "-c", script, out});
    ASSERT_TRUE(wait_until([&] { return read_file(out) == "READY\n"; })) << read_file(out);
    // keypad() asks for application cursor keys, so the keyboard sends them.
    ASSERT_TRUE(wait_until([&] { return modes_of(t).app_cursor_keys; }));
    struct Case {
        int32_t keycode;
        uint8_t modifiers;
        const char* name;
    } cases[] = {
        {SDLK_HOME, 0, "KEY_HOME"}, {SDLK_END, 0, "KEY_END"},     {SDLK_F1, 0, "KEY_F(1)"},
        {SDLK_F5, 0, "KEY_F(5)"},   {SDLK_TAB, SHIFT, "KEY_BTAB"}, {SDLK_DELETE, 0, "KEY_DC"},
        {SDLK_INSERT, 0, "KEY_IC"}, {SDLK_LEFT, CTRL, "kLFT5"},    {SDLK_UP, 0, "KEY_UP"},
    };
    std::string want = "READY\n";
    for (const Case& c : cases) {
        press(t, c.keycode, c.modifiers);
        want += std::string(c.name) + "\n";
        // One key at a time, so curses never sees two keys as one sequence.
        EXPECT_TRUE(wait_until([&] { return read_file(out).size() >= want.size(); })) << c.name;
    }
    pty_write(t->pty, reinterpret_cast<const uint8_t*>("q"), 1);
    want += "q\n";
    EXPECT_TRUE(wait_until([&] { return read_file(out).size() >= want.size(); }));
    EXPECT_EQ(read_file(out), want);
    fast_terminal_destroy(t);
    unlink(out.c_str());
}

}  // namespace
