// What the terminal program sends to the shell for a key press, and which
// shell it starts.
#pragma once

#include <cstdint>
#include <string>

// The shell's keyboard modes, which change what some keys send.
struct Terminal_Key_Modes {
    bool app_cursor_keys = false;  // DEC mode 1: cursor keys and Home/End as ESC O x
    bool app_keypad = false;       // DECKPAM: keypad operators and Enter as ESC O x
    bool newline_mode = false;     // LNM (ANSI mode 20): Return sends CR LF
};

// The bytes for a key-down with SDL key code `keycode` and VXUI modifier
// bits, as the xterm-256color description has them: function, cursor and
// editing keys (with the modifier parameter when Shift, Alt or Ctrl is
// held), Shift+Tab, the C0 controls Ctrl makes of printable keys, and ESC
// before a key held with Alt. False, with `out` empty, for a key that sends
// nothing here: a printable key without Ctrl or Alt (its text input carries
// it), a key held with Gui (the frame's shortcuts), or an unknown key.
bool terminal_key_bytes(int32_t keycode, uint8_t modifiers, Terminal_Key_Modes modes, std::string* out);

// True when the key brings the view back to the live screen (when the view
// asks for that on input): an Alt combination, Return, keypad Enter, Ctrl+C
// and Ctrl+D.
bool terminal_key_scrolls_to_live(int32_t keycode, uint8_t modifiers);

// The shell to start from the value of SHELL (nil: unset): its first word,
// or "/bin/sh" when SHELL is unset or empty or its first word is empty.
// Further words are not passed on.
std::string terminal_shell_path(const char* shell_env);
