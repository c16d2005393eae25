// What the terminal program sends to the shell for a key press, and which
// shell it starts.
#pragma once

#include <cstdint>
#include <string>

// The bytes for a key-down with SDL key code `keycode` and VXUI modifier
// bits. Alt (without Ctrl) with a printable ASCII key sends ESC and the
// key; Ctrl with a letter sends its control byte; the editing and cursor
// keys send their escape sequences, the arrows and Home/End in the
// application form (ESC O) while the shell has asked for application cursor
// keys. False, with `out` empty, for a key that sends nothing.
bool terminal_key_bytes(int32_t keycode, uint8_t modifiers, bool app_cursor_keys, std::string* out);

// True when the key brings the view back to the live screen (when the view
// asks for that on input): an Alt combination, Return, keypad Enter, Ctrl+C
// and Ctrl+D.
bool terminal_key_scrolls_to_live(int32_t keycode, uint8_t modifiers);

// The shell to start from the value of SHELL (nil: unset): its first word,
// or "/bin/sh" when SHELL is unset or empty or its first word is empty.
// Further words are not passed on.
std::string terminal_shell_path(const char* shell_env);
